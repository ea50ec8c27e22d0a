// New-post notices: the program's own popup card in window "toast", or a
// desktop notification when the user chose those; nothing when muted.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "shell/labels.h"

namespace pallimo {


struct Notice {
  std::string room, kind, title, body, img, url;
};

void notify_new_post(App& app, const std::string& room, const std::string& kind,
                     const std::string& title, const std::string& body, const std::string& img,
                     const std::string& url);
void show_popup(App& app, Notice notice);
void popup_task(App& app, const Notice& notice);
void popup_timer(App& app, uint64_t generation);
void post_hide_popup(App& app);
void hide_popup(App& app);
bool toast_window(App& app);
void ensure_toast_window(App& app);
// The popup card's argument of window.__toast.
std::string popup_payload(const Notice& notice, uint32_t extra, bool large);

}  // namespace pallimo
