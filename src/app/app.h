// The one application object of a process: the shell it runs on and every
// piece of process-wide state. Tests make their own, each with a fake shell.
#pragma once

#include <filesystem>
#include <optional>

#include "shell/shell.h"
#include "state/app_state.h"
#include "store/store.h"

namespace pallimo {

struct App {
  explicit App(Shell& s) : shell(s) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Shell& shell;
  Store store;
  AppState state;

  // The per-user application folder, or none when it can't be resolved.
  std::optional<std::filesystem::path> app_folder() { return shell.app_data_dir(); }
};

}  // namespace pallimo
