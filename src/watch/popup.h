// New-post notices: the program's own popup card in window "toast", or a
// desktop notification when the user chose those; nothing when muted.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "shell/labels.h"

namespace pallimo {

void notify_new_post(App& app, const std::string& room, const std::string& kind,
                     const std::string& title, const std::string& body, const std::string& img,
                     const std::string& url);
void show_popup(App& app, Notice notice);
// A further post of a report, beyond those announced: counted, and the card
// that shows says so at once (and stays its full time again).
void note_further_post(App& app);
void popup_task(App& app, const Notice& notice);
void popup_timer(App& app, uint64_t generation);
void post_hide_popup(App& app);
void hide_popup(App& app);
bool toast_window(App& app);
void ensure_toast_window(App& app);
// The popup card's argument of window.__toast.
std::string popup_payload(const Notice& notice, uint32_t extra, bool large);

}  // namespace pallimo
