// What the files of the wx shell share among themselves: the loop-thread
// check, the context a toolkit signal's handler gets, and the handlers one
// concern connects for another.
#pragma once

#include <webkit2/webkit2.h>
#include <wx/iconbndl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/wx/wx_shell.h"

// Windows and web views belong to the event-loop thread; a call from any
// other thread is a fault of ours, which checked builds stop at once.
#ifdef PALLIMO_LOOP_THREAD_CHECK
#define LOOP_THREAD_ONLY() check_loop_thread(__func__)
#else
#define LOOP_THREAD_ONLY() ((void)0)
#endif

namespace pallimo {

struct SignalContext {
  WxShell* shell;
  std::string label;
  std::shared_ptr<bool> alive;
};

// Connects `handler` to `signal` of `instance`; the handler gets its own
// copy of `context` as data, freed with the connection.
void connect_signal(gpointer instance, const char* signal, GCallback handler,
                    SignalContext context);

// The PNG images that load, as one icon of several sizes. Quietly: a
// missing image must not put up wx's error dialog.
wxIconBundle load_icon_bundle(const std::vector<std::filesystem::path>& images);

// A response the engine would save but whose file name would crash its
// network process is not given to it: the program fetches it itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);

// The web context's "download-started": the download's own signals.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

}  // namespace pallimo
