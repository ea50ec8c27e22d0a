// The shell's tray icon.
#pragma once

#include <wx/menu.h>
#include <wx/taskbar.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/wx/wx_shell.h"

namespace pallimo {

// The tray icon: a left click is reported, the menu opens on a right click.
class WxShell::Tray : public wxTaskBarIcon {
 public:
  Tray(std::vector<TrayMenuItem> items, std::function<void(TrayEvent)> on_icon,
       std::function<void(const std::string&)> on_menu)
      : items_(std::move(items)), on_icon_(std::move(on_icon)), on_menu_(std::move(on_menu)) {
    // GTK's status icon reports a finished left click ("activate", sent on
    // the release) as wx's LEFT_DOWN and never sends LEFT_UP.
    Bind(wxEVT_TASKBAR_LEFT_DOWN,
         [this](wxTaskBarIconEvent&) { on_icon_(TrayEvent::LeftClickUp); });
  }

 protected:
  wxMenu* CreatePopupMenu() override {
    auto* menu = new wxMenu;
    for (size_t i = 0; i < items_.size(); ++i) {
      const int id = wxID_HIGHEST + 1 + static_cast<int>(i);
      menu->Append(id, wxString::FromUTF8(items_[i].text));
      const std::string item_id = items_[i].id;
      menu->Bind(
          wxEVT_MENU, [this, item_id](wxCommandEvent&) { on_menu_(item_id); }, id);
    }
    return menu;
  }

 private:
  std::vector<TrayMenuItem> items_;
  std::function<void(TrayEvent)> on_icon_;
  std::function<void(const std::string&)> on_menu_;
};

}  // namespace pallimo
