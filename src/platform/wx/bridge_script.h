// The page bridge object that our own pages find as window.__PALLIMO__.
#pragma once

namespace pallimo {

const char* bridge_script();

}  // namespace pallimo
