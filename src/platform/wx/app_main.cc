#include "platform/wx/app_main.h"

#include <wx/app.h>
#include <wx/image.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "platform/wx/start_display.h"
#include "platform/wx/wx_shell.h"
#include "program/setup.h"
#include "shell_logic/tray.h"
#include "util/single_instance.h"

namespace pallimo {

namespace {

constexpr const char* kStartFailed = "팔리모 실행 실패: ";

std::string start_failure;

class PallimoApp : public wxApp {
 public:
  PallimoApp(std::vector<std::string> args, std::unique_ptr<InstanceListener> listener)
      : args_(std::move(args)), listener_(std::move(listener)) {}

  bool OnInit() override {
    watch_display();
    wxInitAllImageHandlers();
    shell_ = std::make_unique<WxShell>(args_);
    WxShell::register_app_scheme();
    app_ = std::make_unique<App>(*shell_);
    if (auto status = setup(*app_); !status.ok()) {
      start_failure = status.error().message();
      return false;
    }
    // Later launches reach on_second_instance on the event loop; those
    // that came while this one was starting are handed over now, with
    // the main window there to receive them.
    if (listener_) {
      App* app = app_.get();
      listener_->deliver_to([app](std::vector<std::string> args, std::string cwd) {
        app->shell.run_on_loop([app, args, cwd] { on_second_instance(*app, args, cwd); });
      });
    }
    start_done();
    return true;
  }

  int OnExit() override {
    listener_.reset();
    app_.reset();
    shell_.reset();
    return wxApp::OnExit();
  }

 private:
  std::vector<std::string> args_;
  std::unique_ptr<WxShell> shell_;
  std::unique_ptr<App> app_;
  // Last, so it goes first: no hand-over reaches an app already gone.
  std::unique_ptr<InstanceListener> listener_;
};

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Decided before the toolkit starts, so a later launch never gets as far
  // as a window or a store of its own.
  std::unique_ptr<InstanceListener> listener;
  if (auto socket = instance_socket_path()) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    InstanceDecision decision = decide_instance(*socket, args, cwd);
    switch (decision.role) {
      case InstanceDecision::Role::First: listener = std::move(decision.listener); break;
      case InstanceDecision::Role::HandedOver: return 0;
      case InstanceDecision::Role::NoAnswer:
      case InstanceDecision::Role::Unusable: std::cerr << decision.message << std::endl; return 1;
    }
  }
  WxShell::draw_on_cpu_without_gpu();
  if (auto display = reach_display(); !display.ok()) {
    std::cerr << kStartFailed << display.error().message() << std::endl;
    return 1;
  }
  try {
    wxApp::SetInstance(new PallimoApp(args, std::move(listener)));
    const int code = wxEntry(argc, argv);
    if (!still_starting()) return code;
    std::cerr << kStartFailed << (start_failure.empty() ? "창을 만들기 전에 멈춤" : start_failure)
              << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << kStartFailed << e.what() << std::endl;
    return 1;
  }
}

}  // namespace pallimo
