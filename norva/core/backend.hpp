#pragma once
// The seam between the shell's core and a platform back end: what a back end provides (Backend),
// and the part of the app a back end may call (BackendHost). Everything runs on the main thread
// unless a comment says otherwise.
//
// A back end (norva/<backend>/) defines, for the build to link:
//   - a Backend, and make_backend() below, which makes it;
//   - norva::shell::system_launcher() (norva/shell/shell.hpp): how the platform opens an address
//     with its default handler or a named program.
// The OS folder beside it (norva/os/<os>/) defines every function of norva/core/os.hpp. The build
// links one of each, chosen once: NORVA_BACKEND in the top CMakeLists.txt.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/config.hpp"
#include "norva/core/geometry.hpp"
#include "norva/core/page_call.hpp"

namespace norva {

// What the shell's window queries report; sizes and positions in physical pixels.
struct WindowInfo {
  std::string label;
  std::string title;
  Size inner_size, outer_size;
  Point inner_position, outer_position;
  double scale_factor = 1.0;
  std::string theme = "light";
  bool maximized = false, minimized = false, fullscreen = false, focused = false, visible = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool enabled = true, always_on_top = false;
};

// The app as its back end sees it.
class BackendHost {
 public:
  // The application's constant data: identity (names the data folder), packaged pages and their
  // security settings.
  [[nodiscard]] virtual const Context& context() const = 0;
  // Called when a web view is made: the shell's scripts for it, in injection order. `transport`
  // is the back end's JS expression for the message channel (see bridge::script).
  [[nodiscard]] virtual std::vector<std::string> page_scripts(std::string_view transport) const = 0;
  // Called once, when the event loop has started: the app opens its windows.
  virtual void on_ready() = 0;
  // Called for each message a page sends on the channel. `caller` says who sent it, as the
  // engine knows it; its `local` is ignored (the app asks is_local). Returns false when the
  // message is dropped unanswered (bad key, malformed); otherwise `reply` is called exactly once,
  // possibly on another thread.
  virtual bool receive(const Caller& caller, std::string_view header, std::optional<Bytes> bytes,
                       Responder::Sink reply) = 0;
  // Called when a web view commits a new top-level document.
  virtual void on_document(std::string_view webview_label) = 0;
  // Called when an engine pop-up's web view has gone, before its label may be used again.
  virtual void on_view_closed(std::string_view webview_label) = 0;
  // Called when a window the shell opened has closed (the user, the system), its web view gone
  // with it. The shell ends the run when it was the last.
  virtual void on_window_closed(std::string_view label) = 0;
  // Called when the user launches the app again and this process takes the launch.
  virtual void on_another_launch() = 0;

 protected:
  ~BackendHost() = default;
};

// Windows, web views and the event loop of one platform.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called by the app (set-up hook, declared windows, another launch) with a label no open
  // window has: opens a window with its web view, which loads `config.url`. Throws Error (web
  // view failure).
  virtual void create_window(const WindowConfig& config) = 0;
  // Called for each page call: whether a document at this URL was served by the shell's own local
  // scheme. The one place that decides whether a caller is local.
  [[nodiscard]] virtual bool is_local(std::string_view url) const = 0;
  // Called by window queries; nothing when no such window is open.
  [[nodiscard]] virtual std::optional<WindowInfo> window_info(std::string_view label) const = 0;
  // Called by the maximize toggle; nothing when the window has gone.
  virtual void toggle_maximize(std::string_view label) = 0;
  // Called to deliver events: runs a script in the web view's current top-level document;
  // nothing when the view has gone.
  virtual void evaluate(std::string_view label, const std::string& script) = 0;
  // Called once by App::run: runs the event loop, calls on_ready once it runs, returns after
  // quit().
  virtual void run() = 0;
  // Called once the last of the shell's windows has closed: the event loop ends.
  virtual void quit() = 0;
};

// Defined by the back end the build links. Returns null when a running copy of the app has taken
// this launch (it opens the window). Throws Error when the platform's windowing cannot start (no
// display).
std::unique_ptr<Backend> make_backend(BackendHost& host);

}  // namespace norva
