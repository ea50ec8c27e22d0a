// The shell's web views: our own scheme, the page bridge and report
// channel, the engine's load and new-window signals, scripts and events.
#include <simdjson.h>
#include <webkit2/webkit2.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/webview.h>

#include <cstdlib>
#include <utility>

#include "config/assets.h"
#include "config/config.h"
#include "platform/wx/bridge_script.h"
#include "platform/wx/wx_shell.h"
#include "platform/wx/wx_shell_internal.h"
#include "shell/labels.h"
#include "store/record_reader.h"
#include "util/json_writer.h"

#include <gdk/gdkx.h>

namespace pallimo {

namespace {

constexpr const char* kBridgeHandler = "pallimo";
// The script world of our own scripts in pages from the web, and the
// channel through which they report: it exists in that world only.
constexpr const char* kOwnWorld = "pallimo";
constexpr const char* kReportHandler = "pallimoReport";

bool is_own_origin(const std::string& url) {
  const std::string origin = std::string(config::kAppOrigin) + "/";
  return url.rfind(origin, 0) == 0;
}

void serve_own_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(g_quark_from_static_string("pallimo"), 404, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  if (!asset->csp.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", asset->csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The text a page posted, or none when it posted no string.
std::optional<std::string> message_text(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return std::nullopt;
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The engine's reply to one call of the page bridge. The reply travels as
// data: one string, "1" or "0" (resolved or rejected) and the JSON text,
// which the page parses once. Dropped unanswered, the page's call fails.
class BridgeReply {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;
  ~BridgeReply() {
    if (!answered_) webkit_script_message_reply_return_error_message(reply_, "no reply");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  void answer(bool ok, const std::string& json) {
    if (answered_) return;
    answered_ = true;
    std::string text;
    text.reserve(json.size() + 1);
    text += ok ? '1' : '0';
    text += json;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
  if (!*ctx->alive || !jsc_value_is_string(value)) return TRUE;
  gchar* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  ctx->shell->on_bridge_message(ctx->label, message, [answer](bool ok, const std::string& json) {
    answer->answer(ok, json);
  });
  return TRUE;
}

void on_report_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (!*ctx->alive) return;
  if (auto text = message_text(result)) ctx->shell->on_report_message(ctx->label, *text);
}

// Replaces wx's own "create" handler, which aborts the process on
// window.open in wx 3.2: the request becomes a new-window report and no view
// is made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (!*ctx->alive) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  ctx->shell->on_create_request(ctx->label, uri ? uri : "",
                                webkit_navigation_action_is_user_gesture(action) != FALSE);
  return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (!*ctx->alive) return;
  const LoadStage stage = load == WEBKIT_LOAD_STARTED      ? LoadStage::Started
                          : load == WEBKIT_LOAD_REDIRECTED ? LoadStage::Redirected
                          : load == WEBKIT_LOAD_COMMITTED  ? LoadStage::Committed
                                                           : LoadStage::Finished;
  ctx->shell->on_load_stage(ctx->label, stage, "", "");
}

// The engine goes on to show its error page: false lets it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  // A load that another one replaced, or that became a download, did not
  // fail: something else goes on in its place.
  if (error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                g_error_matches(error, WEBKIT_POLICY_ERROR,
                                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)))
    return FALSE;
  if (*ctx->alive)
    ctx->shell->on_load_stage(ctx->label, LoadStage::Failed,
                              error && error->message ? error->message : "load failed",
                              failing_uri ? failing_uri : "");
  return FALSE;
}

// Counted, never consumed: the page still gets the event.
gboolean on_input_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (*ctx->alive) ctx->shell->on_user_input(ctx->label);
  return FALSE;
}

// The answer of a user who stays on the page: an alert dismissed, a
// question or a prompt cancelled, leaving the page allowed. Answered here,
// the dialog is never shown.
gboolean answer_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default: break;  // a prompt given no text gives the page null
  }
  return TRUE;
}

// What our own pages' menu keeps: a text field's editing, its input methods
// and its spelling. The engine's page items (back, reload, open, inspect…)
// would act on the program's UI itself: its reload starts the whole UI anew.
bool own_page_menu_keeps(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return true;
    default: return false;
  }
}

// The engine's menu on our own pages, cut down to what own_page_menu_keeps,
// separators only between kept groups; none at all when nothing is left.
gboolean on_own_page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
  // A copy: removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool after_item = false;  // a separator is kept only after a kept item
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* i = items; i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_item || pending_separator) {
        webkit_context_menu_remove(menu, item);
      } else {
        pending_separator = item;
      }
      continue;
    }
    if (own_page_menu_keeps(webkit_context_menu_item_get_stock_action(item))) {
      after_item = true;
      pending_separator = nullptr;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The mouse's side buttons step a tab's history. The engine hands them
// to the page as its main button, never as the back or forward button a
// page's script listens for, so they are taken here, press and release
// alike, and the page sees neither. The step comes on the release.
gboolean on_side_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button != 8 && event->button != 9) return FALSE;
  auto* ctx = static_cast<SignalContext*>(data);
  if (event->type == GDK_BUTTON_RELEASE && *ctx->alive)
    ctx->shell->webview_history(ctx->label,
                                event->button == 8 ? HistoryStep::Back : HistoryStep::Forward);
  return TRUE;
}

void free_context(gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }

void add_user_style(WebKitUserContentManager* content, const char* css) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace

void connect_signal(gpointer instance, const char* signal, GCallback handler,
                    SignalContext context) {
  g_signal_connect_data(instance, signal, handler, new SignalContext(std::move(context)),
                        free_context, static_cast<GConnectFlags>(0));
}

// Without a GPU (no render node) the engine's compositor runs on software
// GL: a tab of a busy page took more than twice the CPU and about 90 MiB
// more, and every web process some 12 to 20 MiB even when nothing is
// composited. Asked of one view at a time the engine can't do without it
// everywhere: its GL display still starts, and a tab drawn without it that
// is resized in its first moments crashes its web process. So the engine
// is told for the whole program, unless the user already told it either way.
void WxShell::draw_on_cpu_without_gpu() {
  if (std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return;
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

void WxShell::register_app_scheme() {
  static bool done = false;
  if (done) return;
  done = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, config::kAppScheme, serve_own_scheme, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config::kAppScheme);
}

wxWebView* WxShell::view(const std::string& label) {
  LOOP_THREAD_ONLY();
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.view;
}

Result<void> WxShell::add_webview(const std::string& window_label, const WebViewSpec& spec) {
  auto* w = window(window_label);
  if (!w) return Error("no window \"" + window_label + "\"");
  if (views_.count(spec.label)) return Error("web view \"" + spec.label + "\" exists already");
  register_app_scheme();
  const std::string url =
      spec.app_page.empty() ? spec.url : std::string(config::kAppOrigin) + "/" + spec.app_page;
  const wxSize size(static_cast<int>(spec.width), static_cast<int>(spec.height));
  // Only X11 places a popup where it is told; elsewhere one would be
  // pushed into sight, so the view stays in its window there.
  const bool off_window = (spec.x + spec.width <= 0 || spec.y + spec.height <= 0) &&
                          GDK_IS_X11_DISPLAY(gdk_display_get_default());
  wxWindow* host = nullptr;
  if (off_window) {
    host = new wxPopupWindow(w->frame, wxBORDER_NONE);
    host->SetSize(static_cast<int>(spec.x), static_cast<int>(spec.y), size.x, size.y);
  }
  // Created empty so that the handlers are in place before the first load.
  wxWebView* wv = wxWebView::New(
      host ? host : static_cast<wxWindow*>(w->panel), wxID_ANY, "",
      host ? wxPoint(0, 0) : wxPoint(static_cast<int>(spec.x), static_cast<int>(spec.y)), size,
      wxWebViewBackendDefault, wxBORDER_NONE);
  if (!wv) {
    if (host) host->Destroy();
    return Error("the engine made no web view \"" + spec.label + "\"");
  }
  if (host) host->Show();
  views_[spec.label] = {window_label, wv, host};
  auto* native = static_cast<WebKitWebView*>(wv->GetNativeBackend());
  const std::string label = spec.label;

  guint create_id = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  g_signal_handlers_disconnect_matched(
      native, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create_id, 0,
      nullptr, nullptr, wv);
  connect_signal(native, "create", G_CALLBACK(on_create), {this, label, alive_});

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(native);
  const bool own_page = !spec.app_page.empty();
  if (own_page) {
    // Only our own pages get the bridge; sites in tabs and "watch" never do.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                           nullptr);
    connect_signal(content, "script-message-with-reply-received::pallimo",
                   G_CALLBACK(on_script_message), {this, label, alive_});
    // Injected into our own origin only, even if the view is led elsewhere.
    const std::string own_pages = std::string(config::kAppOrigin) + "/*";
    const gchar* allow[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* bridge =
        webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
  }
  if (spec.report_channel) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, kReportHandler,
                                                                         kOwnWorld);
    connect_signal(content, "script-message-received::pallimoReport",
                   G_CALLBACK(on_report_script_message), {this, label, alive_});
  }
  if (!spec.scrollbars)
    add_user_style(content, "::-webkit-scrollbar { display: none !important; }");
  // A user sheet's !important wins over the page's own, inline styles too.
  // A zero duration ends even an endless animation at once (its delay
  // still holds), firing its start and end events.
  if (!spec.animations)
    add_user_style(content, "*, *::before, *::after { animation-duration: 0s !important; }");
  if (!spec.init_script.empty()) {
    WebKitUserScript* init = webkit_user_script_new_for_world(
        spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, init);
    webkit_user_script_unref(init);
  }
  if (!spec.user_agent.empty()) wv->SetUserAgent(wxString::FromUTF8(spec.user_agent));
  if (!spec.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(native),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  auto alive = alive_;
  wv->Bind(wxEVT_WEBVIEW_NAVIGATING, [this, label, alive](wxWebViewEvent& e) {
    if (!*alive || !navigation_filter_) return;
    if (!navigation_filter_(label, e.GetURL().utf8_string())) e.Veto();
  });
  connect_signal(native, "decide-policy", G_CALLBACK(on_decide_policy), {this, label, alive_});
  for (const char* input : {"button-press-event", "key-press-event", "touch-event"})
    connect_signal(native, input, G_CALLBACK(on_input_event), {this, label, alive_});
  if (tab_id_of_label(label))
    for (const char* button : {"button-press-event", "button-release-event"})
      connect_signal(native, button, G_CALLBACK(on_side_button), {this, label, alive_});
  connect_signal(native, "load-changed", G_CALLBACK(on_load_changed), {this, label, alive_});
  if (!spec.script_dialogs)
    g_signal_connect(native, "script-dialog", G_CALLBACK(answer_script_dialog), nullptr);
  connect_signal(native, "load-failed", G_CALLBACK(on_load_failed), {this, label, alive_});
  if (own_page)
    g_signal_connect(native, "context-menu", G_CALLBACK(on_own_page_context_menu), nullptr);
  wv->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this, label, alive](wxWebViewEvent& e) {
    if (!*alive) return;
    on_create_request(label, e.GetURL().utf8_string(), std::nullopt);
  });
  wv->LoadURL(wxString::FromUTF8(url));
  return {};
}

bool WxShell::has_webview(const std::string& label) { return view(label) != nullptr; }

bool WxShell::close_webview(const std::string& label) {
  LOOP_THREAD_ONLY();
  auto it = views_.find(label);
  if (it == views_.end()) return false;
  wxWebView* wv = it->second.view;
  wxWindow* host = it->second.host;
  views_.erase(it);
  wv->Destroy();
  if (host) host->Destroy();
  return true;
}

bool WxShell::set_webview_position(const std::string& label, double x, double y) {
  LOOP_THREAD_ONLY();
  auto it = views_.find(label);
  if (it == views_.end()) return false;
  wxWindow* placed = it->second.host ? it->second.host : it->second.view;
  placed->Move(static_cast<int>(x), static_cast<int>(y));
  return true;
}

bool WxShell::set_webview_size(const std::string& label, double width, double height) {
  LOOP_THREAD_ONLY();
  auto it = views_.find(label);
  if (it == views_.end()) return false;
  const wxSize size(static_cast<int>(width), static_cast<int>(height));
  if (it->second.host) it->second.host->SetSize(size);
  it->second.view->SetSize(size);
  return true;
}

std::optional<std::string> WxShell::webview_url(const std::string& label) {
  auto* wv = view(label);
  if (!wv) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(static_cast<WebKitWebView*>(wv->GetNativeBackend()));
  return std::string(uri ? uri : "");
}

std::optional<uint64_t> WxShell::navigate_webview(const std::string& label,
                                                  const std::string& url) {
  auto it = views_.find(label);
  if (!view(label)) return std::nullopt;
  ViewEntry& entry = it->second;
  auto* native = static_cast<WebKitWebView*>(entry.view->GetNativeBackend());
  webkit_web_view_load_uri(native, url.c_str());
  // The engine reports the address in its own written form; the view's
  // address right after the call is that form of the one asked for.
  const char* uri = webkit_web_view_get_uri(native);
  entry.asked_navigation = ++last_navigation_;
  entry.asked_uri = uri ? uri : url;
  return entry.asked_navigation;
}

bool WxShell::webview_history(const std::string& label, HistoryStep step) {
  auto* wv = view(label);
  if (!wv) return false;
  // With nothing to go back or forward to the step does nothing; that is
  // no failure.
  if (step == HistoryStep::Back) {
    if (wv->CanGoBack()) wv->GoBack();
  } else if (step == HistoryStep::Forward) {
    if (wv->CanGoForward()) wv->GoForward();
  } else {
    wv->Reload();
  }
  return true;
}

bool WxShell::restart_web_process(const std::string& label) {
  wxWebView* wv = view(label);
  if (!wv) return false;
  webkit_web_view_terminate_web_process(static_cast<WebKitWebView*>(wv->GetNativeBackend()));
  return true;
}

bool WxShell::set_user_agent(const std::string& label, const std::string& user_agent) {
  auto* wv = view(label);
  if (!wv) return false;
  WebKitSettings* settings =
      webkit_web_view_get_settings(static_cast<WebKitWebView*>(wv->GetNativeBackend()));
  webkit_settings_set_user_agent(settings, user_agent.empty() ? nullptr : user_agent.c_str());
  return true;
}

Result<void> WxShell::clear_cookies() {
  LOOP_THREAD_ONLY();
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr,
                                    nullptr);
  return {};
}

bool WxShell::evaluate(const std::string& label, const std::string& script, const char* world) {
  auto* wv = view(label);
  if (!wv) return false;
  // WebKit's own evaluation: wx's RunScript wraps the script in eval(),
  // which our pages' policy refuses, and spins the event loop.
  webkit_web_view_evaluate_javascript(static_cast<WebKitWebView*>(wv->GetNativeBackend()),
                                      script.c_str(), static_cast<gssize>(script.size()), world,
                                      nullptr, nullptr, nullptr, nullptr);
  return true;
}

bool WxShell::eval(const std::string& label, const std::string& script) {
  return evaluate(label, script, nullptr);
}

bool WxShell::eval_isolated(const std::string& label, const std::string& script) {
  return evaluate(label, script, kOwnWorld);
}

void WxShell::on_load_stage(const std::string& label, LoadStage stage, const std::string& error,
                            const std::string& failing_uri) {
  auto it = views_.find(label);
  if (it == views_.end()) return;
  ViewEntry& entry = it->second;
  auto* native = static_cast<WebKitWebView*>(entry.view->GetNativeBackend());
  const char* uri = webkit_web_view_get_uri(native);
  LoadEvent event;
  event.stage = stage;
  // A failed load is reported with the address it tried, whatever the
  // view shows instead.
  event.url = !failing_uri.empty() ? failing_uri : uri ? uri : "";
  if (stage == LoadStage::Started) {
    // A start of the address asked for is that navigation; any other start
    // (the page's own, a link, the engine's error page) is nobody's. A
    // blank document that no one asked for (the view's first, or one the
    // engine puts in of its own accord) doesn't end the load under way.
    if (entry.asked_navigation && event.url == entry.asked_uri) {
      entry.current_navigation = std::exchange(entry.asked_navigation, 0);
    } else if (event.url == "about:blank") {
      event.navigation = 0;
      if (load_handler_) load_handler_(label, event);
      return;
    } else {
      entry.current_navigation = 0;
      // The engine doesn't say who started a load; an input of the user's
      // just before is taken for its cause.
      event.by_user = entry.recent_input();
    }
  }
  event.navigation = entry.current_navigation;
  if (stage == LoadStage::Committed) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(native);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    event.http_status =
        response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  }
  event.error = error;
  if (load_handler_) load_handler_(label, event);
}

bool WxShell::shows_own_page(const std::string& label) {
  auto url = webview_url(label);
  return url && is_own_origin(*url);
}

bool WxShell::emit_to(const std::string& label, const std::string& event,
                      const std::string& payload_json) {
  // Events go only to our own page in "chrome", the one view that may listen.
  if (label != kChromeView || !shows_own_page(label)) return false;
  auto* wv = view(label);
  if (!wv) return false;
  if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) ||
      !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr))
    return false;
  // The event and its JSON go in as the arguments of a fixed function, as
  // values, never written into a script.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "json", g_variant_new_string(payload_json.c_str()));
  GVariant* values = g_variant_ref_sink(g_variant_builder_end(&args));
  static const char kDeliver[] = "window.__PALLIMO__ && window.__PALLIMO__.__emit(event, json);";
  webkit_web_view_call_async_javascript_function(
      static_cast<WebKitWebView*>(wv->GetNativeBackend()), kDeliver, -1, values, nullptr, nullptr,
      nullptr, nullptr, nullptr);
  g_variant_unref(values);
  return true;
}

void WxShell::on_bridge_message(const std::string& label, const std::string& message,
                                std::function<void(bool, const std::string&)> answer) {
  // The message doesn't say which page sent it: accept it only while the
  // view shows one of our own pages (whose policy admits no foreign frame).
  if (label != kChromeView && label != kToastWindow) return;
  if (!shows_own_page(label)) return;
  simdjson::dom::parser parser;
  auto parsed = parse_json(parser, message);
  simdjson::dom::object msg;
  if (!parsed.ok() || parsed->get(msg) != simdjson::SUCCESS) return;
  auto text_of = [&msg](const char* key) {
    std::string_view text;
    return msg[key].get(text) == simdjson::SUCCESS ? std::string(text) : std::string();
  };
  const std::string kind = text_of("kind");
  if (kind == "listen") {
    if (label == kChromeView)
      answer(true, "null");
    else
      answer(false, JsonWriter().string("event.listen not allowed on window " + label).take());
    return;
  }
  std::string_view command_name;
  if (kind != "invoke" || msg["cmd"].get(command_name) != simdjson::SUCCESS) return;
  Invoke call;
  call.webview_label = label;
  call.command = std::string(command_name);
  simdjson::dom::element args;
  call.payload_json = msg["args"].get(args) == simdjson::SUCCESS ? simdjson::minify(args) : "{}";
  auto alive = alive_;
  call.reply = [this, label, alive, answer](bool ok, const std::string& json) {
    // A reply that comes after the page left for another is dropped.
    if (!*alive || !shows_own_page(label)) return;
    answer(ok, json);
  };
  const std::string command = call.command;
  if (!invoke_handler_ || !invoke_handler_(call))
    answer(false, JsonWriter().string("Command " + command + " not found").take());
}

void WxShell::on_report_message(const std::string& label, const std::string& message) {
  if (report_handler_) report_handler_(label, message);
}

void WxShell::on_create_request(const std::string& label, const std::string& url,
                                std::optional<bool> gesture) {
  auto it = views_.find(label);
  if (it == views_.end() || !new_window_handler_) return;
  const ViewEntry& entry = it->second;
  // The engine's own verdict where it gives one; for a link, an input of the
  // user's in the last second (as long as the engine lets a gesture last).
  const bool by_user = gesture ? *gesture : entry.recent_input();
  new_window_handler_(label, {url, by_user ? entry.input_serial : 0});
}

bool WxShell::ViewEntry::recent_input() const {
  return input_serial != 0 && g_get_monotonic_time() - input_time < 1000000;
}

void WxShell::on_user_input(const std::string& label) {
  auto it = views_.find(label);
  if (it == views_.end()) return;
  it->second.input_serial = ++last_input_serial_;
  it->second.input_time = g_get_monotonic_time();
}

}  // namespace pallimo
