/*
 * Keeps the program's top-level windows in windows_, keyed by label, each entry holding its frame,
 * the panel its web views sit on, whether showing it takes focus, and the window-event handler.
 * Almost every method looks the label up through window(), on the event-loop thread, and returns
 * nullopt or false when there is no such window. Sizes and positions are read back in physical
 * pixels, wx's logical values times the window's DPI scale, but set in logical ones. Frame
 * bindings and download hooks hold a copy of alive_, which the destructor clears, so events that
 * outlive the shell are ignored.
 */
#include "platform/wx/wx_shell.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/panel.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/wx/wx_shell_internal.h"
#include "platform/wx/wx_tray.h"
#include "util/paths.h"

namespace pallimo {

namespace {

// Every field is scaled from logical to physical and truncated by the cast: at scale 1.25 a
// 1366-wide display gives 1707.5, stored as 1707; at scale 2 a display at (1920, 0) is reported at
// (3840, 0).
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

// The PNG images that load, as one icon of several sizes. Quietly: a
// missing image must not put up wx's error dialog.
wxIconBundle load_icon_bundle(const std::vector<std::filesystem::path>& images) {
  // wxLogNull silences wx logging for the whole function, so a failed load below is only skipped.
  wxLogNull quiet;
  // Not every program on this shell registers the image handlers.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxIconBundle bundle;
  for (const auto& path : images) {
    wxImage image;
    // An image that fails to load is left out; if none loads the bundle stays empty.
    if (!image.LoadFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG) || !image.IsOk())
      continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}

// The constructing thread is recorded as the loop thread, so the shell must be built on the thread
// that runs the event loop, since every loop-thread check compares against it.
WxShell::WxShell(std::vector<std::string> args)
    : args_(std::move(args)),
      app_icon_(std::make_unique<wxIconBundle>()),
      loop_thread_(std::this_thread::get_id()),
      alive_(std::make_shared<bool>(true)) {
  connect_signal(webkit_web_context_get_default(), "download-started",
                 G_CALLBACK(on_download_started), {this, "", alive_});
}

// Clearing the shared flag first makes the frame lambdas and download callbacks that still hold a
// copy of it do nothing from here on.
WxShell::~WxShell() {
  *alive_ = false;
  if (tray_) tray_->RemoveIcon();
}

WxShell::WindowEntry* WxShell::window(const std::string& label) {
  LOOP_THREAD_ONLY();
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

// An empty bundle makes this return false, and create_window and show_notification then set no
// icon at all.
bool WxShell::set_app_icon(const std::vector<std::filesystem::path>& images) {
  *app_icon_ = load_icon_bundle(images);
  return !app_icon_->IsEmpty();
}

Result<void> WxShell::create_window(const WindowSpec& spec) {
  LOOP_THREAD_ONLY();
  if (windows_.count(spec.label)) return Error("window \"" + spec.label + "\" exists already");
  // Without decorations the frame has no resize border or maximize box to begin with, so the
  // resizable flag only changes decorated frames.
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
  // The spec's size is in logical units: 800x600 at scale 2 reads back from inner_size as
  // 1600x1200.
  frame->SetClientSize(wxSize(static_cast<int>(spec.width), static_cast<int>(spec.height)));
  if (spec.min_width > 0 || spec.min_height > 0)
    frame->SetMinClientSize(
        wxSize(static_cast<int>(spec.min_width), static_cast<int>(spec.min_height)));
  // The entry is stored before the bindings below, which find it again by label on each event
  // rather than keeping a pointer to it.
  windows_[spec.label] = {frame, panel, spec.focus, nullptr};
  const std::string label = spec.label;
  auto alive = alive_;
  // Skip lets wx do its own sizing too; the panel is then stretched over the client area by hand
  // before the handler hears of the resize.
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
  // The handler may set prevent_close; the close is vetoed only when wx allows a veto, and
  // otherwise Skip lets the default close go ahead. With the shell gone the close always proceeds.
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
  // A window created hidden waits for show_window, which uses the stored focus flag in the same
  // way.
  if (spec.visible) {
    if (spec.focus)
      frame->Show(true);
    else
      frame->ShowWithoutActivating();
  }
  return {};
}

bool WxShell::has_window(const std::string& label) { return window(label) != nullptr; }

std::optional<PhysicalSize> WxShell::inner_size(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  // Negative client sizes are clamped to zero before the unsigned cast.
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

// The width and height are logical units, truncated to whole pixels, unlike the physical size
// inner_size reports.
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

bool WxShell::minimize_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Iconize(true);
  return true;
}

bool WxShell::focus_window(const std::string& label) {
  auto* w = window(label);
  if (!w) return false;
  w->frame->Raise();
  w->frame->SetFocus();
  return true;
}

bool WxShell::on_window_event(const std::string& label, std::function<void(WindowEvent&)> handler) {
  auto* w = window(label);
  if (!w) return false;
  w->handler = std::move(handler);
  return true;
}

std::optional<Monitor> WxShell::current_monitor(const std::string& label) {
  auto* w = window(label);
  if (!w) return std::nullopt;
  // A window on no display is reported on display 0, and with no display at all there is none to
  // report.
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
  // The first display that calls itself primary wins; without one, display 0 stands in, and
  // nullopt only when there are no displays.
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
    if (wxDisplay(i).IsPrimary()) return monitor_of(i);
  if (wxDisplay::GetCount() == 0) return std::nullopt;
  return monitor_of(0);
}

// A call off the loop thread ends the process at once with a line naming the method, rather than
// touching wx from the wrong thread.
void WxShell::check_loop_thread(const char* what) {
  if (on_loop_thread()) return;
  std::fprintf(stderr, "WxShell::%s called off the event-loop thread\n", what);
  std::fflush(stderr);
  std::abort();
}

void WxShell::set_navigation_filter(
    std::function<bool(const std::string&, const std::string&)> filter) {
  navigation_filter_ = std::move(filter);
}

void WxShell::set_load_handler(std::function<void(const std::string&, const LoadEvent&)> handler) {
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

// On the loop thread the task runs before this returns; from any other it is queued for the loop,
// and false means only that no wx application exists to queue it on.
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

// _Exit runs no destructors or exit handlers, so the streams are flushed by hand first. Without a
// wx application the process ends right here; otherwise it ends on the loop, once the current
// event has been handled.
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

// The folder comes from the shared paths helper and may be nullopt when that helper has none.
std::optional<std::filesystem::path> WxShell::app_data_dir() { return user_app_folder(); }

// Returns a copy of the arguments the shell was built with.
std::vector<std::string> WxShell::process_args() { return args_; }

}  // namespace pallimo
