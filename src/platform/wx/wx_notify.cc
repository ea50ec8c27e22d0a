// The shell's desktop notifications.
#include <wx/iconbndl.h>
#include <wx/notifmsg.h>

#include "platform/wx/wx_shell.h"
#include "platform/wx/wx_shell_internal.h"

namespace pallimo {

Result<void> WxShell::show_notification(const std::string& title, const std::string& body) {
  LOOP_THREAD_ONLY();
  wxNotificationMessage message(wxString::FromUTF8(title), wxString::FromUTF8(body));
  // Sent as the notification's image, which servers show before the
  // generic icon wx names.
  if (!app_icon_->IsEmpty())
    message.SetIcon(app_icon_->GetIcon(wxSize(64, 64), wxIconBundle::FALLBACK_NEAREST_LARGER));
  if (!message.Show()) return Error("the desktop notification service did not answer");
  return {};
}

}  // namespace pallimo
