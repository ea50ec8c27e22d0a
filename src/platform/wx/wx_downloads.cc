// Downloads: the engine's, whose destination the program chooses, and the
// ones the program fetches itself because the engine can't be given them.
#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <cstdio>
#include <utility>

#include "platform/wx/wx_shell.h"
#include "platform/wx/wx_shell_internal.h"
#include "util/download_guard.h"
#include "util/download_hops.h"
#include "util/download_name.h"

namespace pallimo {

namespace {

// A download the program fetches itself, asked for as the engine would ask
// for it: one hop at a time, each with the cookies the engine's store gives
// for that hop's own address (the ones earlier hops set among them), the
// Referer the engine would send and the tab's user agent; the answer
// streams into the file that was reserved for it, within the bounds every
// download keeps.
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
      SOUP_SESSION_TIMEOUT, static_cast<guint>(kDownloadStall.count() + 5), nullptr);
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
  const Result<void> verdict = f->guard.admit(chunk->length, DownloadGuard::Clock::now());
  if (!verdict.ok()) return own_fetch_stop(f, message, verdict.error().message());  // f may be gone
  if (f->file && std::fwrite(chunk->data, 1, chunk->length, f->file) != chunk->length)
    f->write_failed = true;
}

gboolean own_fetch_tick(gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  const Result<void> verdict = f->guard.check(DownloadGuard::Clock::now());
  if (verdict.ok()) return G_SOURCE_CONTINUE;
  f->timer = 0;  // this source ends with this call
  // Without a hop in flight the cookie store's answer ends it.
  own_fetch_stop(f, f->message, verdict.error().message());
  return G_SOURCE_REMOVE;
}

WebKitCookieManager* engine_cookies() {
  return webkit_web_context_get_cookie_manager(webkit_web_context_get_default());
}

// The cookies a hop's answer sets that a browser keeps: libsoup's parse
// drops those for another host's domain and fills in the hop's own host
// and path; those for a public suffix and Secure ones from a plain http
// hop go too. The caller frees the list.
GSList* cookies_a_browser_keeps(SoupMessage* message) {
  const bool secure_hop = soup_message_get_uri(message)->scheme == SOUP_URI_SCHEME_HTTPS;
  GSList* kept = nullptr;
  for (GSList* c = soup_cookies_from_response(message); c; c = g_slist_delete_link(c, c)) {
    auto* cookie = static_cast<SoupCookie*>(c->data);
    const char* domain = soup_cookie_get_domain(cookie);
    const char* bare = domain && *domain == '.' ? domain + 1 : domain;
    const bool public_suffix =
        bare && !g_hostname_is_ip_address(bare) && soup_tld_domain_is_public_suffix(bare);
    if (!bare || public_suffix || (soup_cookie_get_secure(cookie) && !secure_hop))
      soup_cookie_free(cookie);
    else
      kept = g_slist_prepend(kept, cookie);
  }
  return g_slist_reverse(kept);
}

// A hop's answer while the cookies it set go into the engine's store.
struct StoringCookies {
  OwnFetch* f;
  SoupMessage* message;  // held until they are in
  int pending;
};

void own_fetch_answered(OwnFetch* f, SoupMessage* message);

void own_fetch_cookie_stored(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* storing = static_cast<StoringCookies*>(data);
  webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
  if (--storing->pending > 0) return;
  own_fetch_answered(storing->f, storing->message);
  g_object_unref(storing->message);
  delete storing;
}

// A hop's answer: the cookies it sets go into the engine's store, as the
// engine's own load would put them, before anything follows from it. The
// next hop's cookies then come from that store, which matches them to
// the hop's address as it does for the engine's requests.
void own_fetch_done(SoupSession*, SoupMessage* message, gpointer data) {
  auto* f = static_cast<OwnFetch*>(data);
  f->message = nullptr;
  GSList* cookies = f->reported ? nullptr : cookies_a_browser_keeps(message);
  if (!cookies) return own_fetch_answered(f, message);
  auto* storing = new StoringCookies{f, static_cast<SoupMessage*>(g_object_ref(message)),
                                     static_cast<int>(g_slist_length(cookies))};
  for (GSList* c = cookies; c; c = c->next)
    webkit_cookie_manager_add_cookie(engine_cookies(), static_cast<SoupCookie*>(c->data), nullptr,
                                     own_fetch_cookie_stored, storing);
  g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void own_fetch_answered(OwnFetch* f, SoupMessage* message) {
  if (f->reported) {
    delete f;
    return;
  }
  if (SOUP_STATUS_IS_REDIRECTION(message->status_code) &&
      message->status_code != SOUP_STATUS_NOT_MODIFIED) {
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
    if (!hop.ok()) return own_fetch_end(f, fetch_failure(hop.error().message()));
    f->uri = *hop;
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
  GList* cookies =
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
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
  if (!cookie.empty())
    soup_message_headers_replace(message->request_headers, "Cookie", cookie.c_str());
  if (!f->user_agent.empty())
    soup_message_headers_replace(message->request_headers, "User-Agent", f->user_agent.c_str());
  const std::string referer = download_referer(f->referrer, f->uri);
  if (!referer.empty())
    soup_message_headers_replace(message->request_headers, "Referer", referer.c_str());
  // Each hop is handed back, so that the next one is asked for afresh.
  soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  // Streamed to the file, never held whole in memory.
  soup_message_body_set_accumulate(message->response_body, FALSE);
  g_signal_connect(message, "got-chunk", G_CALLBACK(own_fetch_chunk), f);
  f->message = message;
  soup_session_queue_message(own_fetch_session(), message, own_fetch_done, f);
}

void own_fetch_request(OwnFetch* f) {
  webkit_cookie_manager_get_cookies(engine_cookies(), f->uri.c_str(), nullptr,
                                    own_fetch_with_cookies, f);
}

// A download: where it goes is ours to decide, never the site's name as
// it stands (it could name an existing file, or a path).
struct DownloadContext {
  DownloadContext(WxShell* s, std::shared_ptr<bool> a)
      : shell(s),
        alive(std::move(a)),
        guard(
            [this]() -> std::optional<DiskSpace> {
              if (folder.empty()) return std::nullopt;
              return disk_space_of(folder);
            },
            DownloadGuard::Clock::now()) {}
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
    // The engine writes a part file beside its destination, through any
    // link there, and renames it over the destination: it is given one in
    // a private folder.
    DownloadEvent event{DownloadStage::Asked, suggested ? suggested : ""};
    event.staged = true;
    path = ctx->shell->on_download(webkit_download_get_web_view(download), event);
  }
  gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    ctx->failed = true;  // refused: its cancellation is no failure to report
    webkit_download_cancel(download);
    return TRUE;
  }
  ctx->folder = path->parent_path();
  // Its private folder holds nothing yet: the engine creates the file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  if (ctx->failed || !*ctx->alive) return;
  ctx->failed = true;
  DownloadEvent event{DownloadStage::Failed, "", download_path(download),
                      ctx->stopped              ? *ctx->stopped
                      : error && error->message ? error->message
                                                : "failed"};
  event.staged = true;
  ctx->shell->on_download(webkit_download_get_web_view(download), event);
}

void on_download_data(WebKitDownload* download, guint64 length, gpointer data) {
  auto* ctx = static_cast<DownloadContext*>(data);
  // The engine has the bytes already; stopping before the next ones keeps
  // the disk within one chunk of its reserve.
  const Result<void> verdict = ctx->guard.admit(length, DownloadGuard::Clock::now());
  if (!verdict.ok()) stop_download(download, ctx, verdict.error().message());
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
    const Result<void> verdict = tick->ctx->guard.check(DownloadGuard::Clock::now());
    if (!verdict.ok()) stop_download(tick->download, tick->ctx, verdict.error().message());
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
  event.staged = true;
  ctx->shell->on_download(webkit_download_get_web_view(download), event);
}

void free_download_context(gpointer data, GClosure*) { delete static_cast<DownloadContext*>(data); }

}  // namespace

// A response the engine would save but whose file name would crash its
// network process is not given to it: the program fetches it itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* ctx = static_cast<SignalContext*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !*ctx->alive) return FALSE;
  WebKitURIResponse* response =
      webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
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
  g_timeout_add_seconds(
      1, on_download_tick,
      new DownloadTick{static_cast<WebKitDownload*>(g_object_ref(download)), own});
  g_signal_connect_data(download, "finished", G_CALLBACK(on_download_finished), own,
                        free_download_context, static_cast<GConnectFlags>(G_CONNECT_AFTER));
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
  auto* f = new OwnFetch{
      this,
      alive_,
      label,
      uri,
      agent ? agent : "",
      referer,
      site_of(referer.empty() ? uri : referer),
      *path,
      DownloadGuard([folder] { return disk_space_of(folder); }, DownloadGuard::Clock::now())};
  f->file = std::fopen(path->c_str(), "wb");
  f->timer = g_timeout_add_seconds(1, own_fetch_tick, f);
  own_fetch_request(f);
}

void WxShell::on_fetched_download(const std::string& label, const DownloadEvent& event) {
  if (download_handler_) download_handler_(label, event);
}

std::optional<std::filesystem::path> WxShell::on_download(void* native_view,
                                                          const DownloadEvent& event) {
  std::string label;
  for (const auto& [name, entry] : views_)
    if (entry.view->GetNativeBackend() == native_view) label = name;
  if (!download_handler_) return std::nullopt;
  return download_handler_(label, event);
}

}  // namespace pallimo
