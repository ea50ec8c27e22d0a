// Test driver of the real engine: loads one page in a web view of the wx
// platform, evaluates scripts in it once it has loaded, and prints every
// tl-cmd:// address that the navigation filter caught, one per line, in
// order. Ends after --seconds, or at once on tl-cmd://done.
//
//   page_runner (--app PAGE | --url URL) [--label L] [--script FILE]...
//               [--eval JS]... [--seconds N] [--after-load-ms N] [--own-world]
//               [--no-acceleration] [--no-scrollbars] [--no-animations]
//               [--reply NAME=FILE]...
//               [--toast-script FILE]... [--when-ready] [--menu ITEMS]...
//
// --own-world evaluates the scripts in the program's own script world, as
// the watcher does, instead of the page's. --reply gives the page two test
// commands over the real bridge: test_reply {name} answers with the JSON
// text of FILE, and test_emit {event, name} answers null and then sends
// that JSON as the event to the page. With --program, --toast-script is
// evaluated in the popup's page, every quarter second once the watcher has
// made it (such a script must run once only, guarding itself); with
// --when-ready the scripts for "chrome" run once its page has loaded
// instead of --after-load-ms after it began to. --menu hands the loaded
// view's "context-menu" signal a menu of the engine's stock items (names
// joined by ",", "-" a separator) and prints "menu:" with the items left
// and "shown", or "menu:none" when the view asked for no menu; each --menu
// in turn, then the runner ends.
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "app/app.h"
#include "commands/dispatcher.h"
#include "platform/wx/wx_shell.h"
#include "program/setup.h"

namespace {

struct Options {
  bool program = false;     // the whole program: setup, then scripts in "chrome"
  bool when_ready = false;  // scripts once "chrome" has loaded, not after a time
  std::string app_page, url, label = "watch";
  std::vector<std::string> scripts, toast_scripts, menus;
  double seconds = 10;
  int after_load_ms = 0;
  bool own_world = false;
  bool accelerated = true;
  bool scrollbars = true;
  bool animations = true;
  std::map<std::string, std::string> replies;  // test_reply's answers by name
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--program")
      o.program = true;
    else if (a == "--when-ready")
      o.when_ready = true;
    else if (a == "--app")
      o.app_page = next();
    else if (a == "--url")
      o.url = next();
    else if (a == "--label")
      o.label = next();
    else if (a == "--eval")
      o.scripts.push_back(next());
    else if (a == "--seconds")
      o.seconds = std::stod(next());
    else if (a == "--after-load-ms")
      o.after_load_ms = std::stoi(next());
    else if (a == "--own-world")
      o.own_world = true;
    else if (a == "--no-acceleration")
      o.accelerated = false;
    else if (a == "--no-scrollbars")
      o.scrollbars = false;
    else if (a == "--no-animations")
      o.animations = false;
    else if (a == "--script")
      o.scripts.push_back(read_file(next()));
    else if (a == "--menu")
      o.menus.push_back(next());
    else if (a == "--toast-script")
      o.toast_scripts.push_back(read_file(next()));
    else if (a == "--reply") {
      const std::string v = next();
      const auto eq = v.find('=');
      if (eq == std::string::npos) return false;
      o.replies[v.substr(0, eq)] = read_file(v.substr(eq + 1));
    } else {
      return false;
    }
  }
  return o.program || !o.app_page.empty() || !o.url.empty();
}

// The stock items a menu check can name.
const std::map<std::string, WebKitContextMenuAction>& menu_actions() {
  static const std::map<std::string, WebKitContextMenuAction> actions = {
      {"back", WEBKIT_CONTEXT_MENU_ACTION_GO_BACK},
      {"forward", WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD},
      {"stop", WEBKIT_CONTEXT_MENU_ACTION_STOP},
      {"reload", WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
      {"open-link", WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK},
      {"copy-image", WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
      {"inspect", WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
      {"cut", WEBKIT_CONTEXT_MENU_ACTION_CUT},
      {"copy", WEBKIT_CONTEXT_MENU_ACTION_COPY},
      {"paste", WEBKIT_CONTEXT_MENU_ACTION_PASTE},
      {"delete", WEBKIT_CONTEXT_MENU_ACTION_DELETE},
      {"select-all", WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
      {"input-methods", WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
      {"unicode", WEBKIT_CONTEXT_MENU_ACTION_UNICODE},
      {"emoji", WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI},
      {"guess", WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS},
      {"learn-spelling", WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING},
  };
  return actions;
}

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// One menu check on the runner's only web view; its result line.
std::string check_menu(const std::string& names) {
  WebKitWebView* view = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !view; t = t->next) view = find_web_view(GTK_WIDGET(t->data));
  g_list_free(tops);
  if (!view) return "menu:no view";
  WebKitContextMenu* menu = webkit_context_menu_new();
  std::stringstream list(names);
  for (std::string name; std::getline(list, name, ',');) {
    if (name == "-") {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    auto it = menu_actions().find(name);
    if (it == menu_actions().end()) return "menu:unknown item " + name;
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(it->second));
  }
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.button = 3;
  WebKitHitTestResult* hit = WEBKIT_HIT_TEST_RESULT(g_object_new(
      WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "context-menu", menu, event, hit, &handled);
  std::string left;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    std::string name = "?";
    if (webkit_context_menu_item_is_separator(item)) name = "-";
    for (const auto& [n, action] : menu_actions())
      if (action == webkit_context_menu_item_get_stock_action(item)) name = n;
    left += (left.empty() ? "" : ",") + name;
  }
  g_object_unref(hit);
  gdk_event_free(event);
  g_object_unref(menu);
  return handled ? "menu:none" + (left.empty() ? "" : " but " + left) : "menu:" + left + " shown";
}

class RunnerApp : public wxApp {
 public:
  explicit RunnerApp(Options o) : options_(std::move(o)) {}

  bool OnInit() override {
    shell_ = std::make_unique<pallimo::WxShell>(std::vector<std::string>{});
    pallimo::WxShell::register_app_scheme();
    if (options_.program) return start_program();
    shell_->set_navigation_filter([this](const std::string&, const std::string& url) {
      if (url.rfind("tl-cmd:", 0) != 0) return true;
      print(url);
      return false;
    });
    // What our own scripts send through their channel, printed alike.
    shell_->set_report_handler(
        [this](const std::string&, const std::string& message) { print(message); });
    shell_->set_invoke_handler([this](pallimo::Invoke& call) { return test_command(call); });
    shell_->set_load_handler([this](const std::string& label, const pallimo::LoadEvent& event) {
      // The view starts on an empty page before it loads the one asked for.
      const std::string& url = event.url;
      if (event.stage != pallimo::LoadStage::Finished) return;
      if (label != options_.label || evaluated_ || url.empty() || url == "about:blank") return;
      evaluated_ = true;
      auto run = [this] {
        for (const auto& s : options_.scripts) {
          if (options_.own_world)
            shell_->eval_isolated(options_.label, s);
          else
            shell_->eval(options_.label, s);
        }
        if (options_.menus.empty()) return;
        for (const auto& m : options_.menus) print(check_menu(m));
        print("tl-cmd://done");
      };
      if (options_.after_load_ms > 0)
        timer_.StartOnce(options_.after_load_ms),
            timer_.Bind(wxEVT_TIMER, [run](wxTimerEvent&) { run(); });
      else
        run();
    });
    if (auto made = shell_->create_window({"main", "page_runner", 1280, 900}); !made.ok()) {
      std::cerr << made.error().message() << std::endl;
      return false;
    }
    pallimo::WebViewSpec spec;
    spec.label = options_.label;
    spec.app_page = options_.app_page;
    spec.url = options_.url;
    spec.width = 1280;
    spec.height = 900;
    spec.report_channel = true;
    spec.hardware_acceleration = options_.accelerated;
    spec.scrollbars = options_.scrollbars;
    spec.animations = options_.animations;
    if (auto made = shell_->add_webview("main", spec); !made.ok()) {
      std::cerr << made.error().message() << std::endl;
      return false;
    }
    deadline_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { finish(); });
    deadline_.StartOnce(static_cast<int>(options_.seconds * 1000));
    return true;
  }

 private:
  bool test_command(pallimo::Invoke& call) {
    if (call.command != "test_reply" && call.command != "test_emit") return false;
    const auto args = nlohmann::json::parse(call.payload_json, nullptr, false);
    const std::string name = args.is_object() ? args.value("name", "") : "";
    auto it = options_.replies.find(name);
    if (it == options_.replies.end()) {
      call.reply(false, nlohmann::json("no reply named " + name).dump());
      return true;
    }
    if (call.command == "test_reply") {
      call.reply(true, it->second);
      return true;
    }
    call.reply(true, "null");
    shell_->emit_to(options_.label, args.value("event", ""), it->second);
    return true;
  }

  // Runs the real program and, once its page had time to start, drives it
  // through the page bridge from "chrome".
  bool start_program() {
    app_ = std::make_unique<pallimo::App>(*shell_);
    if (auto status = pallimo::setup(*app_); !status.ok()) {
      std::cerr << status.error().message() << std::endl;
      return false;
    }
    // The page's start ends with its front_ready call: the scripts go in
    // once it has come (a loaded machine may take seconds to get there), or
    // after a minute on our page without it, for the drivers to report.
    shell_->set_invoke_handler([this](pallimo::Invoke& call) {
      if (call.webview_label == "chrome" && call.command == "front_ready") page_started_ = true;
      return pallimo::invoke_handler(*app_, call);
    });
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      auto own = [this](const char* label) {
        auto url = shell_->webview_url(label);
        return url && url->rfind("pallimo://app/", 0) == 0;
      };
      // The popup's page may still be loading when its address shows: the
      // toast scripts are given at every tick and run once (they guard
      // themselves).
      if (own("toast"))
        for (const auto& s : options_.toast_scripts) shell_->eval("toast", s);
      if (options_.when_ready) {
        // Given at every tick until the page has loaded and taken them:
        // a loaded machine may take long to get there.
        if (!chrome_done_ && own("chrome")) {
          std::string guarded =
              "if (!window.__RUNNER_RAN__ && document.readyState === 'complete' && "
              "window.__PALLIMO__) {\nwindow.__RUNNER_RAN__ = true;\n";
          for (const auto& s : options_.scripts) guarded += s + "\n";
          shell_->eval("chrome", guarded + "}");
        }
      } else if (!chrome_done_ && own("chrome")) {
        ++ticks_on_page_;
        const bool started = page_started_ || ticks_on_page_ * 250 >= 60000;
        // --after-load-ms: at least that long on the page, too.
        if (started && ticks_on_page_ * 250 >= options_.after_load_ms) {
          chrome_done_ = true;
          for (const auto& s : options_.scripts) shell_->eval("chrome", s);
        }
      }
      if (chrome_done_ && options_.toast_scripts.empty() && !options_.when_ready) timer_.Stop();
    });
    timer_.Start(250);
    deadline_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { finish(); });
    deadline_.StartOnce(static_cast<int>(options_.seconds * 1000));
    return true;
  }

  void print(const std::string& url) {
    std::cout << url << std::endl;
    if (url.rfind("tl-cmd://done", 0) == 0) finish();
  }

  void finish() {
    std::cout.flush();
    // The engine's processes go with ours; no orderly teardown is needed.
    std::_Exit(0);
  }

  Options options_;
  std::unique_ptr<pallimo::WxShell> shell_;
  std::unique_ptr<pallimo::App> app_;
  bool evaluated_ = false;
  bool chrome_done_ = false;
  int ticks_on_page_ = 0;
  bool page_started_ = false;
  wxTimer timer_;
  wxTimer deadline_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::cerr << "usage: page_runner (--app PAGE | --url URL) [--label L] [--script FILE]... "
                 "[--eval JS]... [--seconds N]\n";
    return 2;
  }
  // The engine as the program sets it up.
  pallimo::WxShell::draw_on_cpu_without_gpu();
  wxApp::SetInstance(new RunnerApp(o));
  int one = 1;
  char name[] = "page_runner";
  char* args[] = {name, nullptr};
  return wxEntry(one, args);
}
