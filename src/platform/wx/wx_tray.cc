/*
 * Builds the shell's tray icon from the spec's PNG images or, when none load, from its raw RGBA
 * pixels, and hands it to a Tray that reports clicks and menu choices through the two callbacks.
 * tray_shown then asks GTK whether a tray really embeds the icon.
 */
#include "platform/wx/wx_tray.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <wx/iconbndl.h>

#include <memory>

#include "platform/wx/wx_shell_internal.h"

namespace pallimo {

Result<void> WxShell::create_tray(const TraySpec& spec, std::function<void(TrayEvent)> on_icon,
                                  std::function<void(const std::string&)> on_menu) {
  LOOP_THREAD_ONLY();
  if (tray_) return Error("the tray icon exists already");
  // The size of the drawn image, which is the size trays ask for.
  const wxIconBundle images = load_icon_bundle(spec.icon_images);
  wxIcon icon;
  if (!images.IsEmpty())
    icon = images.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER);
  if (!icon.IsOk()) {
    const size_t pixels = static_cast<size_t>(spec.icon_width) * spec.icon_height;
    // The pixels are rows of icon_width, four bytes each: a 16×16 icon needs exactly 1024 bytes;
    // any other length, or a zero side, is refused.
    if (pixels == 0 || spec.icon_rgba.size() != pixels * 4)
      return Error("the tray icon image is malformed");
    wxImage image(static_cast<int>(spec.icon_width), static_cast<int>(spec.icon_height));
    image.InitAlpha();
    for (size_t i = 0; i < pixels; ++i) {
      // Pixel i lies at column i mod width and row i div width: with width 16, i = 35 gives x = 3,
      // y = 2.
      const int x = static_cast<int>(i % spec.icon_width),
                y = static_cast<int>(i / spec.icon_width);
      image.SetRGB(x, y, spec.icon_rgba[i * 4], spec.icon_rgba[i * 4 + 1],
                   spec.icon_rgba[i * 4 + 2]);
      image.SetAlpha(x, y, spec.icon_rgba[i * 4 + 3]);
    }
    icon.CopyFromBitmap(wxBitmap(image));
  }
  auto tray = std::make_unique<Tray>(spec.items, std::move(on_icon), std::move(on_menu));
  if (!tray->SetIcon(wxBitmapBundle(icon), wxString::FromUTF8(spec.tooltip)))
    return Error("the tray icon could not be shown");
  // Kept only once shown, so a failed attempt leaves no tray and a later call may try again.
  tray_ = std::move(tray);
  return {};
}

bool WxShell::tray_shown() {
  LOOP_THREAD_ONLY();
  if (!tray_) return false;
  // wx keeps its GtkStatusIcon to itself. The icon's own window is a plug
  // among the process's top-level windows, embedded while a tray holds it.
  const GType tray_icon = g_type_from_name("GtkTrayIcon");
  if (tray_icon == 0) return false;
  GList* toplevels = gtk_window_list_toplevels();
  bool shown = false;
  // The loop ends at the first embedded tray-icon plug.
  for (GList* w = toplevels; w && !shown; w = w->next)
    shown = G_TYPE_CHECK_INSTANCE_TYPE(w->data, tray_icon) && GTK_IS_PLUG(w->data) &&
            gtk_plug_get_embedded(GTK_PLUG(w->data));
  g_list_free(toplevels);
  return shown;
}

}  // namespace pallimo
