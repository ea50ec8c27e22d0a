#include "platform/wx/wx_shell.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/webview.h>

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "config/assets.h"
#include "config/config.h"
#include "shell/labels.h"
#include "platform/wx/bridge_script.h"
#include "util/download_guard.h"
#include "util/download_hops.h"
#include "util/download_name.h"
#include "util/paths.h"

// Windows and web views belong to the event-loop thread; a call from any
// other thread is a fault of ours, which checked builds stop at once.
#ifdef PALLIMO_LOOP_THREAD_CHECK
#define LOOP_THREAD_ONLY() check_loop_thread(__func__)
#else
#define LOOP_THREAD_ONLY() ((void)0)
#endif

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

struct SignalContext {
  WxShell* shell;
  std::string label;
  std::shared_ptr<bool> alive;
};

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
  ctx->shell->on_bridge_message(ctx->label, message,
                                [answer](bool ok, const std::string& json) { answer->answer(ok, json); });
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

// A response the engine would save but whose file name would crash its
// network process is not given to it: the program fetches it itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !*ctx->alive) return FALSE;
  WebKitURIResponse* response =
      webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition || !needs_own_fetch(disposition)) return FALSE;
  const char* uri = webkit_uri_response_get_uri(response);
  // The engine's own request says what Referer it sent (none for an
  // address the user typed); each hop of ours follows from that.
  WebKitURIRequest* request =
      webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  SoupMessageHeaders* sent = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = sent ? soup_message_headers_get_one(sent, "Referer") : nullptr;
  ctx->shell->fetch_download(ctx->label, uri ? uri : "", disposition, referer ? referer : "");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A download the program fetches itself, asked for as the engine would ask
// for it: one hop at a time, each with the cookies the engine's store gives
// for that hop's own address, the Referer the engine would send and the
// tab's user agent; the answer streams into the file that was reserved for
// it, within the bounds every download keeps.
struct OwnFetch {
  WxShell* shell;
  std::shared_ptr<bool> alive;
  std::string label, uri, user_agent;
  // What the engine sent as Referer for the download (none for an address
  // the user typed): the page each hop's Referer is worked out from.
  std::string referrer;
  // The site the fetch started from: the referrer's, or the download's own
  // for a load the user started.
  std::string site;
  std::filesystem::path path;
  DownloadGuard guard;
  FILE* file = nullptr;
  bool write_failed = false;
  int redirects = 0;
  // The referrer and every hop so far are of one site.
  bool same_site = true;
  SoupMessage* message = nullptr;  // the hop in flight
  guint timer = 0;
  std::optional<std::string> stopped;  // why the guard ended it
  // Its end was told; what the library still does with it ends unheard.
  bool reported = false;
};

SoupSession* own_fetch_session() {
  // The guard tells a silent server's end at 60 s, but cancelling a message
  // that waits for a byte does not end it in this libsoup: the library's
  // own timeout, a little later, closes the connection.
  static SoupSession* session = soup_session_new_with_options(
      SOUP_SESSION_TIMEOUT, static_cast<guint>(DOWNLOAD_STALL.count() + 5), nullptr);
  return session;
}

// Scheme and registrable domain (the host itself for an address or a name
// without one): what SameSite compares.
std::string site_of(const std::string& uri) {
  SoupURI* parsed = soup_uri_new(uri.c_str());
  if (!parsed || !parsed->host) {
    if (parsed) soup_uri_free(parsed);
    return "";
  }
  const char* base = soup_tld_get_base_domain(parsed->host, nullptr);
  std::string site = std::string(parsed->scheme) + "://" + (base ? base : parsed->host);
  soup_uri_free(parsed);
  return site;
}

void own_fetch_request(OwnFetch* f);

// Tells how the fetch ended, once: its file closed, the handler told.
void own_fetch_report(OwnFetch* f, DownloadEvent event) {
  if (f->reported) return;
  f->reported = true;
  if (f->timer) g_source_remove(f->timer);
  f->timer = 0;
  const bool closed = f->file && std::fclose(f->file) == 0;
  f->file = nullptr;
  if (!*f->alive) return;
  event.path = f->path.string();
  if (event.stage == DownloadStage::Saved && (f->write_failed || !closed)) {
    event.stage = DownloadStage::Failed;
    event.error = "the file could not be written";
  }
  f->shell->on_fetched_download(f->label, event);
}

void own_fetch_end(OwnFetch* f, DownloadEvent event) {
  own_fetch_report(f, std::move(event));
  delete f;
}

DownloadEvent fetch_failure(const std::string& why) { return {DownloadStage::Failed, "", "", why}; }

// The guard's verdict: told at once, and the hop in flight cancelled (which
// may end the fetch before this returns).
void own_fetch_stop(OwnFetch* f, SoupMessage* message, const std::string& why) {
  f->stopped = why;
  own_fetch_report(f, fetch_failure(why));
  if (message) soup_session_cancel_message(own_fetch_session(), message, SOUP_STATUS_CANCELLED);
}

void own_fetch_chunk(SoupMessage* message, SoupBuffer* chunk, gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  // A redirect's own body is no part of the file.
  if (!SOUP_STATUS_IS_SUCCESSFUL(message->status_code) || f->stopped) return;
  if (auto why = f->guard.admit(chunk->length, DownloadGuard::Clock::now()))
    return own_fetch_stop(f, message, *why);  // f may be gone
  if (f->file && std::fwrite(chunk->data, 1, chunk->length, f->file) != chunk->length)
    f->write_failed = true;
}

gboolean own_fetch_tick(gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  auto why = f->guard.check(DownloadGuard::Clock::now());
  if (!why) return G_SOURCE_CONTINUE;
  f->timer = 0;  // this source ends with this call
  // Without a hop in flight the cookie lookup's answer ends it.
  own_fetch_stop(f, f->message, *why);
  return G_SOURCE_REMOVE;
}

void own_fetch_done(SoupSession*, SoupMessage* message, gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  f->message = nullptr;
  if (f->reported) {
    delete f;
    return;
  }
  if (SOUP_STATUS_IS_REDIRECTION(message->status_code) && message->status_code != SOUP_STATUS_NOT_MODIFIED) {
    const char* location = soup_message_headers_get_one(message->response_headers, "Location");
    std::string target;
    if (location) {
      SoupURI* next = soup_uri_new_with_base(soup_message_get_uri(message), location);
      if (next) {
        char* text = soup_uri_to_string(next, FALSE);
        target = text ? text : "";
        g_free(text);
        soup_uri_free(next);
      } else {
        target = location;
      }
    }
    auto hop = next_download_hop(target, ++f->redirects);
    if (is_refusal(hop)) return own_fetch_end(f, fetch_failure(std::get<1>(hop)));
    f->uri = std::get<0>(hop);
    own_fetch_request(f);
    return;
  }
  if (!SOUP_STATUS_IS_SUCCESSFUL(message->status_code)) {
    return own_fetch_end(f, fetch_failure(message->reason_phrase && *message->reason_phrase
                                              ? message->reason_phrase
                                              : "HTTP " + std::to_string(message->status_code)));
  }
  own_fetch_end(f, {DownloadStage::Saved});
}

void own_fetch_with_cookies(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
  std::vector<HopCookie> jar;
  for (GList* c = cookies; c; c = c->next) {
    auto* cookie = static_cast<SoupCookie*>(c->data);
    jar.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                   soup_cookie_get_same_site_policy(cookie) == SOUP_SAME_SITE_POLICY_STRICT});
  }
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  if (f->reported) {
    delete f;
    return;
  }
  SoupMessage* message = soup_message_new("GET", f->uri.c_str());
  if (!message) return own_fetch_end(f, fetch_failure("다른 주소로 보냄: " + f->uri));
  f->same_site = f->same_site && !f->site.empty() && site_of(f->uri) == f->site;
  const std::string cookie = download_cookie_header(jar, f->same_site);
  if (!cookie.empty()) soup_message_headers_replace(message->request_headers, "Cookie", cookie.c_str());
  if (!f->user_agent.empty())
    soup_message_headers_replace(message->request_headers, "User-Agent", f->user_agent.c_str());
  const std::string referer = download_referer(f->referrer, f->uri);
  if (!referer.empty()) soup_message_headers_replace(message->request_headers, "Referer", referer.c_str());
  // Each hop is handed back, so that the next one is asked for afresh.
  soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  // Streamed to the file, never held whole in memory.
  soup_message_body_set_accumulate(message->response_body, FALSE);
  g_signal_connect(message, "got-chunk", G_CALLBACK(own_fetch_chunk), f);
  f->message = message;
  soup_session_queue_message(own_fetch_session(), message, own_fetch_done, f);
}

void own_fetch_request(OwnFetch* f) {
  webkit_cookie_manager_get_cookies(
      webkit_web_context_get_cookie_manager(webkit_web_context_get_default()), f->uri.c_str(),
      nullptr, own_fetch_with_cookies, f);
}

// Counted, never consumed: the page still gets the event.
gboolean on_input_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (*ctx->alive) ctx->shell->on_user_input(ctx->label);
  return FALSE;
}

// A download: where it goes is ours to decide, never the site's name as
// it stands (it could name an existing file, or a path).
struct DownloadContext {
  DownloadContext(WxShell* s, std::shared_ptr<bool> a)
      : shell(s), alive(std::move(a)),
        guard([this]() -> std::optional<DiskSpace> {
          if (folder.empty()) return std::nullopt;
          return disk_space_of(folder);
        }, DownloadGuard::Clock::now()) {}
  WxShell* shell;
  std::shared_ptr<bool> alive;
  bool failed = false;
  bool ended = false;
  std::filesystem::path folder;  // of the destination, once chosen
  DownloadGuard guard;
  std::optional<std::string> stopped;  // why the guard ended it
};

void stop_download(WebKitDownload* download, DownloadContext* ctx, const std::string& why) {
  if (ctx->stopped || ctx->ended) return;
  ctx->stopped = why;
  webkit_download_cancel(download);
}

std::string download_path(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  std::optional<std::filesystem::path> path;
  if (*ctx->alive) {
    DownloadEvent event{DownloadStage::Asked, suggested ? suggested : ""};
    path = ctx->shell->on_download(webkit_download_get_web_view(download), event);
  }
  gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    ctx->failed = true;  // refused: its cancellation is no failure to report
    webkit_download_cancel(download);
    return TRUE;
  }
  ctx->folder = path->parent_path();
  // The file is the empty one reserved for it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  if (ctx->failed || !*ctx->alive) return;
  ctx->failed = true;
  DownloadEvent event{DownloadStage::Failed, "", download_path(download),
                      ctx->stopped                 ? *ctx->stopped
                      : error && error->message ? error->message
                                                   : "failed"};
  ctx->shell->on_download(webkit_download_get_web_view(download), event);
}

void on_download_data(WebKitDownload* download, guint64 length, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  // The engine has the bytes already; stopping before the next ones keeps
  // the disk within one chunk of its reserve.
  if (auto why = ctx->guard.admit(length, DownloadGuard::Clock::now())) stop_download(download, ctx, *why);
}

// Once a second, while the download lasts; it holds the download (and with
// it the context of its signals).
struct DownloadTick {
  WebKitDownload* download;
  DownloadContext* ctx;
};

gboolean on_download_tick(gpointer data) {
  auto* tick = static_cast<DownloadTick*>(data);
  if (!tick->ctx->ended && !tick->ctx->failed) {
    if (auto why = tick->ctx->guard.check(DownloadGuard::Clock::now()))
      stop_download(tick->download, tick->ctx, *why);
    return G_SOURCE_CONTINUE;
  }
  g_object_unref(tick->download);
  delete tick;
  return G_SOURCE_REMOVE;
}

void on_download_finished(WebKitDownload* download, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  ctx->ended = true;
  if (ctx->failed || !*ctx->alive) return;
  DownloadEvent event{DownloadStage::Saved, "", download_path(download)};
  ctx->shell->on_download(webkit_download_get_web_view(download), event);
}

void free_download_context(gpointer data, GClosure*) { delete static_cast<DownloadContext*>(data); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  auto* own = new DownloadContext(ctx->shell, ctx->alive);
  // One context for the four signals; the last handler to go frees it.
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination), own,
                        nullptr, static_cast<GConnectFlags>(0));
  g_signal_connect_data(download, "failed", G_CALLBACK(on_download_failed), own, nullptr,
                        static_cast<GConnectFlags>(0));
  g_signal_connect_data(download, "received-data", G_CALLBACK(on_download_data), own, nullptr,
                        static_cast<GConnectFlags>(0));
  g_timeout_add_seconds(1, on_download_tick,
                        new DownloadTick{static_cast<WebKitDownload*>(g_object_ref(download)), own});
  g_signal_connect_data(download, "finished", G_CALLBACK(on_download_finished), own,
                        free_download_context, static_cast<GConnectFlags>(G_CONNECT_AFTER));
}

void free_context(gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }

// The PNG images that load, as one icon of several sizes. Quietly: a
// missing image must not put up wx's error dialog.
wxIconBundle load_icon_bundle(const std::vector<std::filesystem::path>& images) {
  wxLogNull quiet;
  // Not every program on this shell registers the image handlers.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxIconBundle bundle;
  for (const auto& path : images) {
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG) || !image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}

Monitor monitor_of(unsigned index) {
  wxDisplay display(index);
  const double scale = display.GetScaleFactor();
  const wxRect geo = display.GetGeometry();
  const wxRect work = display.GetClientArea();
  Monitor m;
  m.scale_factor = scale;
  m.position = {static_cast<int32_t>(geo.x * scale), static_cast<int32_t>(geo.y * scale)};
  m.size = {static_cast<uint32_t>(geo.width * scale), static_cast<uint32_t>(geo.height * scale)};
  m.work_position = {static_cast<int32_t>(work.x * scale), static_cast<int32_t>(work.y * scale)};
  m.work_size = {static_cast<uint32_t>(work.width * scale),
                 static_cast<uint32_t>(work.height * scale)};
  return m;
}

}  // namespace

// The tray icon: a left click is reported, the menu opens on a right click.
class WxShell::Tray : public wxTaskBarIcon {
 public:
  Tray(std::vector<TrayMenuItem> items, std::function<void(TrayEvent)> on_icon,
       std::function<void(const std::string&)> on_menu)
      : items_(std::move(items)), on_icon_(std::move(on_icon)), on_menu_(std::move(on_menu)) {
    // GTK's status icon reports a finished left click ("activate", sent on
    // the release) as wx's LEFT_DOWN and never sends LEFT_UP.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { on_icon_(TrayEvent::LeftClickUp); });
  }

 protected:
  wxMenu* CreatePopupMenu() override {
    auto* menu = new wxMenu;
    for (size_t i = 0; i < items_.size(); ++i) {
      const int id = wxID_HIGHEST + 1 + static_cast<int>(i);
      menu->Append(id, wxString::FromUTF8(items_[i].text));
      const std::string item_id = items_[i].id;
      menu->Bind(wxEVT_MENU, [this, item_id](wxCommandEvent&) { on_menu_(item_id); }, id);
    }
    return menu;
  }

 private:
  std::vector<TrayMenuItem> items_;
  std::function<void(TrayEvent)> on_icon_;
  std::function<void(const std::string&)> on_menu_;
};

WxShell::WxShell(std::vector<std::string> args)
    : args_(std::move(args)),
      app_icon_(std::make_unique<wxIconBundle>()),
      loop_thread_(std::this_thread::get_id()),
      alive_(std::make_shared<bool>(true)) {
  g_signal_connect_data(webkit_web_context_get_default(), "download-started",
                        G_CALLBACK(on_download_started), new SignalContext{this, "", alive_},
                        free_context, static_cast<GConnectFlags>(0));
}

WxShell::~WxShell() {
  *alive_ = false;
  if (tray_) tray_->RemoveIcon();
}

std::optional<std::string> WxShell::create_tray(const TraySpec& spec,
                                                std::function<void(TrayEvent)> on_icon,
                                                std::function<void(const std::string&)> on_menu) {
  LOOP_THREAD_ONLY();
  if (tray_) return std::string("the tray icon exists already");
  // The size of the drawn image, which is the size trays ask for.
  const wxIconBundle images = load_icon_bundle(spec.icon_images);
  wxIcon icon;
  if (!images.IsEmpty()) icon = images.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER);
  if (!icon.IsOk()) {
    const size_t pixels = static_cast<size_t>(spec.icon_width) * spec.icon_height;
    if (pixels == 0 || spec.icon_rgba.size() != pixels * 4)
      return std::string("the tray icon image is malformed");
    wxImage image(static_cast<int>(spec.icon_width), static_cast<int>(spec.icon_height));
    image.InitAlpha();
    for (size_t i = 0; i < pixels; ++i) {
      const int x = static_cast<int>(i % spec.icon_width), y = static_cast<int>(i / spec.icon_width);
      image.SetRGB(x, y, spec.icon_rgba[i * 4], spec.icon_rgba[i * 4 + 1], spec.icon_rgba[i * 4 + 2]);
      image.SetAlpha(x, y, spec.icon_rgba[i * 4 + 3]);
    }
    icon.CopyFromBitmap(wxBitmap(image));
  }
  auto tray = std::make_unique<Tray>(spec.items, std::move(on_icon), std::move(on_menu));
  if (!tray->SetIcon(wxBitmapBundle(icon), wxString::FromUTF8(spec.tooltip)))
    return std::string("the tray icon could not be shown");
  tray_ = std::move(tray);
  return std::nullopt;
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

WxShell::WindowEntry* WxShell::window(const std::string& label) {
  LOOP_THREAD_ONLY();
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

wxWebView* WxShell::view(const std::string& label) {
  LOOP_THREAD_ONLY();
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.view;
}

bool WxShell::set_app_icon(const std::vector<std::filesystem::path>& images) {
  *app_icon_ = load_icon_bundle(images);
  return !app_icon_->IsEmpty();
}

bool WxShell::create_window(const WindowSpec& spec) {
  LOOP_THREAD_ONLY();
  if (windows_.count(spec.label)) return false;
  long style = spec.decorations ? wxDEFAULT_FRAME_STYLE : wxBORDER_NONE;
  if (!spec.resizable) style &= ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
  if (spec.always_on_top) style |= wxSTAY_ON_TOP;
  if (spec.skip_taskbar) style |= wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW;
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(spec.title), wxDefaultPosition,
                            wxDefaultSize, style);
  // A frame stretches a lone child over itself; the panel is that child, and
  // the web views on it are placed by hand.
  if (!app_icon_->IsEmpty()) frame->SetIcons(*app_icon_);
  auto* panel = new wxPanel(frame, wxID_ANY);
  frame->SetClientSize(wxSize(static_cast<int>(spec.width), static_cast<int>(spec.height)));
  if (spec.min_width > 0 || spec.min_height > 0)
    frame->SetMinClientSize(
        wxSize(static_cast<int>(spec.min_width), static_cast<int>(spec.min_height)));
  windows_[spec.label] = {frame, panel, spec.focus, nullptr};
  const std::string label = spec.label;
  auto alive = alive_;
  frame->Bind(wxEVT_SIZE, [this, label, alive](wxSizeEvent& e) {
    e.Skip();
    if (!*alive) return;
    auto* w = window(label);
    if (!w) return;
    w->panel->SetSize(w->frame->GetClientSize());
    if (!w->handler) return;
    WindowEvent ev{WindowEventKind::Resized};
    w->handler(ev);
  });
  frame->Bind(wxEVT_MOVE, [this, label, alive](wxMoveEvent& e) {
    e.Skip();
    if (!*alive) return;
    auto* w = window(label);
    if (!w || !w->handler) return;
    WindowEvent ev{WindowEventKind::Moved};
    w->handler(ev);
  });
  frame->Bind(wxEVT_CLOSE_WINDOW, [this, label, alive](wxCloseEvent& e) {
    auto* w = *alive ? window(label) : nullptr;
    WindowEvent ev{WindowEventKind::CloseRequested};
    if (w && w->handler) w->handler(ev);
    if (ev.prevent_close && e.CanVeto()) {
      e.Veto();
      return;
    }
    e.Skip();
  });
  if (spec.visible) {
    if (spec.focus)
      frame->Show(true);
    else
      frame->ShowWithoutActivating();
  }
  return true;
}

bool WxShell::has_window(const std::string& label) { return window(label) != nullptr; }

std::optional<PhysicalSize> WxShell::inner_size(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  const double s = w->frame->GetDPIScaleFactor();
  wxSize size = w->frame->GetClientSize();
  return PhysicalSize{static_cast<uint32_t>(std::max(0, size.x) * s),
                      static_cast<uint32_t>(std::max(0, size.y) * s)};
}

std::optional<PhysicalPosition> WxShell::outer_position(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  const double s = w->frame->GetDPIScaleFactor();
  wxPoint p = w->frame->GetPosition();
  return PhysicalPosition{static_cast<int32_t>(p.x * s), static_cast<int32_t>(p.y * s)};
}

std::optional<double> WxShell::scale_factor(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  return w->frame->GetDPIScaleFactor();
}

std::optional<bool> WxShell::is_minimized(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  return w->frame->IsIconized();
}

bool WxShell::set_inner_size(const std::string& label, double width, double height) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->SetClientSize(wxSize(static_cast<int>(width), static_cast<int>(height)));
  return true;
}

bool WxShell::set_position(const std::string& label, double x, double y) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Move(static_cast<int>(x), static_cast<int>(y));
  return true;
}

bool WxShell::show_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  if (w->takes_focus)
    w->frame->Show(true);
  else
    w->frame->ShowWithoutActivating();
  return true;
}

bool WxShell::hide_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Hide();
  return true;
}

bool WxShell::unminimize_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Iconize(false);
  return true;
}

bool WxShell::focus_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Raise();
  w->frame->SetFocus();
  return true;
}

bool WxShell::on_window_event(const std::string& label,
                              std::function<void(WindowEvent&)> handler) {
  auto* w = window(label);
  if (!w) return false;
  w->handler = std::move(handler);
  return true;
}

std::optional<Monitor> WxShell::current_monitor(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  int index = wxDisplay::GetFromWindow(w->frame);
  if (index == wxNOT_FOUND) {
    // A window not yet mapped has no display of its own; the primary holds it.
    if (wxDisplay::GetCount() == 0) return std::nullopt;
    index = 0;
  }
  return monitor_of(static_cast<unsigned>(index));
}

std::optional<std::vector<Monitor>> WxShell::available_monitors() {
  LOOP_THREAD_ONLY();
  std::vector<Monitor> list;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) list.push_back(monitor_of(i));
  return list;
}

std::optional<Monitor> WxShell::primary_monitor() {
  LOOP_THREAD_ONLY();
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
    if (wxDisplay(i).IsPrimary()) return monitor_of(i);
  if (wxDisplay::GetCount() == 0) return std::nullopt;
  return monitor_of(0);
}

bool WxShell::add_webview(const std::string& window_label, const WebViewSpec& spec) {
  auto* w = window(window_label);
  if (!w || views_.count(spec.label)) return false;
  register_app_scheme();
  const std::string url = spec.app_page.empty()
                              ? spec.url
                              : std::string(config::kAppOrigin) + "/" + spec.app_page;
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
    return false;
  }
  if (host) host->Show();
  views_[spec.label] = {window_label, wv, host};
  auto* native = static_cast<WebKitWebView*>(wv->GetNativeBackend());
  const std::string label = spec.label;

  guint create_id = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  g_signal_handlers_disconnect_matched(native,
                                       static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID |
                                                                     G_SIGNAL_MATCH_DATA),
                                       create_id, 0, nullptr, nullptr, wv);
  g_signal_connect_data(native, "create", G_CALLBACK(on_create),
                        new SignalContext{this, label, alive_}, free_context,
                        static_cast<GConnectFlags>(0));

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(native);
  const bool own_page = !spec.app_page.empty();
  if (own_page) {
    // Only our own pages get the bridge; sites in tabs and "watch" never do.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                          nullptr);
    g_signal_connect_data(content, "script-message-with-reply-received::pallimo",
                          G_CALLBACK(on_script_message), new SignalContext{this, label, alive_},
                          free_context, static_cast<GConnectFlags>(0));
    // Injected into our own origin only, even if the view is led elsewhere.
    const std::string own_pages = std::string(config::kAppOrigin) + "/*";
    const gchar* allow[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* bridge = webkit_user_script_new(
        bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
  }
  if (spec.report_channel) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, kReportHandler,
                                                                         kOwnWorld);
    g_signal_connect_data(content, "script-message-received::pallimoReport",
                          G_CALLBACK(on_report_script_message),
                          new SignalContext{this, label, alive_}, free_context,
                          static_cast<GConnectFlags>(0));
  }
  if (!spec.scrollbars) {
    WebKitUserStyleSheet* hidden = webkit_user_style_sheet_new(
        "::-webkit-scrollbar { display: none !important; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, hidden);
    webkit_user_style_sheet_unref(hidden);
  }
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
  g_signal_connect_data(native, "decide-policy", G_CALLBACK(on_decide_policy),
                        new SignalContext{this, label, alive_}, free_context,
                        static_cast<GConnectFlags>(0));
  for (const char* input : {"button-press-event", "key-press-event", "touch-event"})
    g_signal_connect_data(native, input, G_CALLBACK(on_input_event),
                          new SignalContext{this, label, alive_}, free_context,
                          static_cast<GConnectFlags>(0));
  g_signal_connect_data(native, "load-changed", G_CALLBACK(on_load_changed),
                        new SignalContext{this, label, alive_}, free_context,
                        static_cast<GConnectFlags>(0));
  g_signal_connect_data(native, "load-failed", G_CALLBACK(on_load_failed),
                        new SignalContext{this, label, alive_}, free_context,
                        static_cast<GConnectFlags>(0));
  wv->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this, label, alive](wxWebViewEvent& e) {
    if (!*alive) return;
    on_create_request(label, e.GetURL().utf8_string(), std::nullopt);
  });
  wv->LoadURL(wxString::FromUTF8(url));
  return true;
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

bool WxShell::set_user_agent(const std::string& label, const std::string& user_agent) {
  auto* wv = view(label);
  if (!wv) return false;
  WebKitSettings* settings =
      webkit_web_view_get_settings(static_cast<WebKitWebView*>(wv->GetNativeBackend()));
  webkit_settings_set_user_agent(settings, user_agent.empty() ? nullptr : user_agent.c_str());
  return true;
}

std::optional<std::string> WxShell::clear_cookies() {
  LOOP_THREAD_ONLY();
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr,
                                    nullptr);
  return std::nullopt;
}

bool WxShell::eval(const std::string& label, const std::string& script) {
  auto* wv = view(label);
  if (!wv) return false;
  // WebKit's own evaluation: wx's RunScript wraps the script in eval(),
  // which our pages' policy refuses, and spins the event loop.
  webkit_web_view_evaluate_javascript(static_cast<WebKitWebView*>(wv->GetNativeBackend()),
                                      script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return true;
}

bool WxShell::eval_isolated(const std::string& label, const std::string& script) {
  auto* wv = view(label);
  if (!wv) return false;
  webkit_web_view_evaluate_javascript(static_cast<WebKitWebView*>(wv->GetNativeBackend()),
                                      script.c_str(), static_cast<gssize>(script.size()), kOwnWorld,
                                      nullptr, nullptr, nullptr, nullptr);
  return true;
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
    event.http_status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  }
  event.error = error;
  if (load_handler_) load_handler_(label, event);
}

void WxShell::check_loop_thread(const char* what) {
  if (on_loop_thread()) return;
  std::fprintf(stderr, "WxShell::%s called off the event-loop thread\n", what);
  std::fflush(stderr);
  std::abort();
}

bool WxShell::shows_own_page(const std::string& label) {
  auto url = webview_url(label);
  return url && is_own_origin(*url);
}

bool WxShell::emit_to(const std::string& label, const std::string& event,
                      const std::string& payload_json) {
  // Events go only to our own page in "chrome", the one view that may listen.
  if (label != CHROME_VIEW || !shows_own_page(label)) return false;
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
      static_cast<WebKitWebView*>(wv->GetNativeBackend()), kDeliver, -1, values, nullptr,
      nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(values);
  return true;
}

void WxShell::on_bridge_message(const std::string& label, const std::string& message,
                                std::function<void(bool, const std::string&)> answer) {
  // The message doesn't say which page sent it: accept it only while the
  // view shows one of our own pages (whose policy admits no foreign frame).
  if (label != CHROME_VIEW && label != TOAST_WINDOW) return;
  if (!shows_own_page(label)) return;
  nlohmann::json msg = nlohmann::json::parse(message, nullptr, false);
  if (!msg.is_object()) return;
  const std::string kind = msg.value("kind", "");
  if (kind == "listen") {
    if (label == CHROME_VIEW)
      answer(true, "null");
    else
      answer(false, nlohmann::json("event.listen not allowed on window " + label).dump());
    return;
  }
  if (kind != "invoke" || !msg["cmd"].is_string()) return;
  Invoke call;
  call.webview_label = label;
  call.command = msg["cmd"].get<std::string>();
  call.payload_json = msg.contains("args") ? msg["args"].dump() : "{}";
  auto alive = alive_;
  call.reply = [this, label, alive, answer](bool ok, const std::string& json) {
    // A reply that comes after the page left for another is dropped.
    if (!*alive || !shows_own_page(label)) return;
    answer(ok, json);
  };
  const std::string command = call.command;
  if (!invoke_handler_ || !invoke_handler_(call))
    answer(false, nlohmann::json("Command " + command + " not found").dump());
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

void WxShell::fetch_download(const std::string& label, const std::string& uri,
                             const std::string& disposition, const std::string& referer) {
  auto it = views_.find(label);
  if (it == views_.end() || !download_handler_) return;
  const std::string name = attachment_file_name(disposition).value_or("");
  auto path = download_handler_(label, {DownloadStage::Asked, name});
  if (!path) return;
  auto* native = static_cast<WebKitWebView*>(it->second.view->GetNativeBackend());
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(native));
  const std::filesystem::path folder = path->parent_path();
  auto* f = new OwnFetch{this,
                         alive_,
                         label,
                         uri,
                         agent ? agent : "",
                         referer,
                         site_of(referer.empty() ? uri : referer),
                         *path,
                         DownloadGuard([folder] { return disk_space_of(folder); },
                                       DownloadGuard::Clock::now())};
  f->file = std::fopen(path->c_str(), "wb");
  f->timer = g_timeout_add_seconds(1, own_fetch_tick, f);
  own_fetch_request(f);
}

void WxShell::on_fetched_download(const std::string& label, const DownloadEvent& event) {
  if (download_handler_) download_handler_(label, event);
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

std::optional<std::filesystem::path> WxShell::on_download(void* native_view,
                                                          const DownloadEvent& event) {
  std::string label;
  for (const auto& [name, entry] : views_)
    if (entry.view->GetNativeBackend() == native_view) label = name;
  if (!download_handler_) return std::nullopt;
  return download_handler_(label, event);
}

void WxShell::set_navigation_filter(
    std::function<bool(const std::string&, const std::string&)> filter) {
  navigation_filter_ = std::move(filter);
}

void WxShell::set_load_handler(
    std::function<void(const std::string&, const LoadEvent&)> handler) {
  load_handler_ = std::move(handler);
}

void WxShell::set_new_window_handler(
    std::function<void(const std::string&, const NewWindowRequest&)> handler) {
  new_window_handler_ = std::move(handler);
}

void WxShell::set_download_handler(
    std::function<std::optional<std::filesystem::path>(const std::string&, const DownloadEvent&)>
        handler) {
  download_handler_ = std::move(handler);
}

void WxShell::set_report_handler(
    std::function<void(const std::string&, const std::string&)> handler) {
  report_handler_ = std::move(handler);
}

void WxShell::set_invoke_handler(std::function<bool(Invoke&)> handler) {
  invoke_handler_ = std::move(handler);
}

bool WxShell::run_on_loop(std::function<void()> task) {
  if (on_loop_thread()) {
    task();
    return true;
  }
  if (!wxTheApp) return false;
  wxTheApp->CallAfter(std::move(task));
  return true;
}

bool WxShell::on_loop_thread() { return std::this_thread::get_id() == loop_thread_; }

void WxShell::request_exit(int code) {
  auto end = [code] {
    // The engine's processes go with ours; nothing of ours needs saving.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
  };
  if (!wxTheApp) end();
  wxTheApp->CallAfter(end);
}

std::optional<std::filesystem::path> WxShell::app_data_dir() { return user_app_folder(); }

std::vector<std::string> WxShell::process_args() { return args_; }

std::optional<std::string> WxShell::show_notification(const std::string& title,
                                                      const std::string& body) {
  LOOP_THREAD_ONLY();
  wxNotificationMessage message(wxString::FromUTF8(title), wxString::FromUTF8(body));
  // Sent as the notification's image, which servers show before the
  // generic icon wx names.
  if (!app_icon_->IsEmpty())
    message.SetIcon(app_icon_->GetIcon(wxSize(64, 64), wxIconBundle::FALLBACK_NEAREST_LARGER));
  if (!message.Show()) return std::string("the desktop notification service did not answer");
  return std::nullopt;
}

}  // namespace pallimo
