// The program's entry on the wx platform.
#pragma once

namespace pallimo {

int run(int argc, char** argv);

}  // namespace pallimo
