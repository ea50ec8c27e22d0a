/*
 * Shows new-post notices, either as a desktop notification or as the program's own card in a
 * borderless, always-on-top window. show_popup and note_further_post both go through raise_card,
 * which bumps popup_gen and queues popup_task on the UI loop to size, place and fill the window
 * and to record popup_card. It also starts popup_timer, which hides the card seven seconds later
 * only if no newer card was raised meanwhile. popup_extra holds the count of further posts the
 * card shows.
 */
#include "watch/popup.h"

#include "store/records.h"
#include "store/store.h"
#include "util/log.h"

namespace pallimo {

void notify_new_post(App& app, const std::string& room, const std::string& kind,
                     const std::string& title, const std::string& body, const std::string& img,
                     const std::string& url) {
  // Muted drops the notice entirely; with desktop notices off, the program's card shows it.
  if (is_muted(app.store)) return;
  if (!os_toast_enabled(app.store)) {
    show_popup(app, {room, kind, title, body, img, url});
    return;
  }
  // The desktop notice's heading is "room · kind" and its text the title.
  if (auto shown = app.shell.show_notification(room + " · " + kind, title); !shown.ok()) {
    log_error(LogTag::Notice) << "윈도우 알림 실패: " << shown.error().message();
    // The desktop couldn't show it: the program's own card does, so no
    // notice is lost.
    show_popup(app, {room, kind, title, body, img, url});
  }
}

namespace {

void raise_card(App& app, Notice notice) {
  // fetch_add returns the old value, so the card's generation is the new one: with popup_gen at 4
  // this card is 5, and a timer still holding 4 finds 5 and does nothing.
  const uint64_t generation = app.watch.popup_gen.fetch_add(1) + 1;
  // app is captured by reference, so it must outlive both the queued task and the spawned timer.
  app.shell.run_on_loop([&app, notice = std::move(notice)] { popup_task(app, notice); });
  app.spawn([&app, generation] { popup_timer(app, generation); });
}

}  // namespace

void show_popup(App& app, Notice notice) {
  // A new card counts only the posts that come after it.
  app.watch.popup_extra.store(0);
  raise_card(app, std::move(notice));
}

void note_further_post(App& app) {
  // The count belongs to the card that shows; with none showing (muted,
  // desktop notices, or its time is up) the post is not counted at all.
  if (!app.watch.popup_card || is_muted(app.store)) return;
  // Raising the same card again shows the new count and gives it a fresh generation, which
  // restarts its seven seconds.
  app.watch.popup_extra.fetch_add(1);
  raise_card(app, *app.watch.popup_card);
}

// extra is the count of further posts, and size is "large" or "simple".
std::string popup_payload(const Notice& n, uint32_t extra, bool large) {
  JsonWriter w;
  w.begin_object();
  w.key("room").string(n.room).key("kind").string(n.kind).key("title").string(n.title);
  w.key("body").string(n.body).key("img").string(n.img).key("url").string(n.url);
  w.key("extra").number(extra).key("size").string(large ? "large" : "simple");
  return w.end_object().take();
}

void popup_task(App& app, const Notice& notice) {
  ensure_toast_window(app);
  if (!toast_window(app)) return;
  const bool large = current_notif_size(app.store) == "large";
  // Logical sizes: 372 by 300 for large, 344 by 118 for simple.
  const double w = large ? 372 : 344, h = large ? 300 : 118;
  if (auto m = app.shell.primary_monitor()) {
    const double f = m->scale_factor;
    double ax = m->work_position.x / f, ay = m->work_position.y / f;
    double aw = m->work_size.width / f, ah = m->work_size.height / f;
    // Monitor figures are divided by the scale factor into logical units; an empty work area falls
    // back to the whole monitor less 48 at the bottom.
    if (aw <= 0 || ah <= 0) {
      ax = m->position.x / f;
      ay = m->position.y / f;
      aw = m->size.width / f;
      ah = m->size.height / f - 48;
    }
    app.shell.set_inner_size(kToastWindow, w, h);
    app.shell.set_webview_size(kToastWindow, w, h);
    // Bottom right with a 16 margin: a 1920 by 1040 work area at 0,0 and scale 1 puts a simple
    // card at 1560, 906. Without a primary monitor, size and position stay as they were.
    app.shell.set_position(kToastWindow, ax + aw - w - 16, ay + ah - h - 16);
  }
  const uint32_t extra = app.watch.popup_extra.load();
  // The call is skipped, not failed, while the page has not defined window.__toast.
  app.shell.eval(kToastWindow,
                 "window.__toast && window.__toast(" + popup_payload(notice, extra, large) + ");");
  app.shell.show_window(kToastWindow);
  // Recorded after showing; note_further_post counts only while this is set.
  app.watch.popup_card = notice;
}

void popup_timer(App& app, uint64_t generation) {
  app.clock.sleep_for(std::chrono::seconds(7));
  // A newer card has bumped popup_gen, so this timer leaves it alone.
  if (app.watch.popup_gen.load() != generation) return;
  app.watch.popup_extra.store(0);
  post_hide_popup(app);
}

void post_hide_popup(App& app) {
  app.shell.run_on_loop([&app] { hide_popup(app); });
}

void hide_popup(App& app) {
  // Clearing the card makes note_further_post stop counting until the next card shows.
  app.watch.popup_card.reset();
  if (app.shell.has_window(kToastWindow)) app.shell.hide_window(kToastWindow);
}

bool toast_window(App& app) {
  return app.shell.has_window(kToastWindow) && app.shell.has_webview(kToastWindow);
}

// A window already present only gets its web view; any failure is logged and leaves toast_window
// false, so popup_task returns without showing.
void ensure_toast_window(App& app) {
  if (toast_window(app)) return;
  WindowSpec spec;
  spec.label = kToastWindow;
  spec.title = "새 글";
  spec.width = 344;
  spec.height = 118;
  spec.resizable = false;
  spec.visible = false;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.focus = false;
  spec.skip_taskbar = true;
  if (!app.shell.has_window(kToastWindow)) {
    if (auto made = app.shell.create_window(spec); !made.ok()) {
      log_error(LogTag::Popup) << "생성 실패: " << made.error().message();
      return;
    }
  }
  WebViewSpec view;
  view.label = kToastWindow;
  view.app_page = "toast.html";
  view.width = 344;
  view.height = 118;
  view.hardware_acceleration = false;  // a still card, drawn once a notice
  if (auto made = app.shell.add_webview(kToastWindow, view); !made.ok()) {
    log_error(LogTag::Popup) << "생성 실패: " << made.error().message();
    return;
  }
  log_info(LogTag::Popup) << "준비됨";
}

}  // namespace pallimo
