#include "platform/wx/app_main.h"

#include <wx/app.h>
#include <wx/image.h>

#include <iostream>
#include <memory>

#include "app/app.h"
#include "platform/wx/wx_shell.h"
#include "shell_logic/setup.h"
#include "shell_logic/tray.h"
#include "util/single_instance.h"

namespace pallimo {

namespace {

class PallimoApp : public wxApp {
 public:
  PallimoApp(std::vector<std::string> args) : args_(std::move(args)) {}

  bool OnInit() override {
    wxInitAllImageHandlers();
    shell_ = std::make_unique<WxShell>(args_);
    WxShell::register_app_scheme();
    app_ = std::make_unique<App>(*shell_);
    // Later launches reach on_second_instance on the event loop.
    if (auto socket = instance_socket_path()) {
      App* app = app_.get();
      listen_for_later_instances(*socket, [app](std::vector<std::string> args, std::string cwd) {
        app->shell.run_on_loop([app, args, cwd] { on_second_instance(*app, args, cwd); });
      });
    }
    if (auto error = setup(*app_)) {
      std::cerr << "[시작] 설정 실패: " << *error << std::endl;
      return false;
    }
    return true;
  }

  int OnExit() override {
    app_.reset();
    shell_.reset();
    return wxApp::OnExit();
  }

 private:
  std::vector<std::string> args_;
  std::unique_ptr<WxShell> shell_;
  std::unique_ptr<App> app_;
};

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (auto socket = instance_socket_path()) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (hand_over_to_running_instance(*socket, args, cwd)) return 0;
  }
  try {
    wxApp::SetInstance(new PallimoApp(args));
    return wxEntry(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "팔리모 실행 실패: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace pallimo
