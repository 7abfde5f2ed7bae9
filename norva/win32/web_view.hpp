#pragma once
// One window's WebView2 web view: created with the shell's settings and scripts, filling the
// window's client area, its page calls handed to the app and answered into the same document.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "norva/core/backend.hpp"
#include "norva/win32/main_thread.hpp"
#include "norva/win32/runtime.hpp"

namespace norva::win32 {

class WebView {
 public:
  // Creates the web view in `window` and starts loading `config.url`, running the thread's
  // messages while the runtime works. Throws Error when the runtime fails, Abandoned when the
  // window is destroyed or the loop is asked to quit meanwhile.
  // When the runtime's processes end, the page is reloaded or, once its browser process has
  // ended, the web view made again in `environment` made anew (norva/core/recovery.hpp).
  // REQUIRES: `host`, `environment` and `window` outlive this.
  WebView(HWND window, const WindowConfig& config, Environment& environment, BackendHost& host,
          std::shared_ptr<MainThread> main_thread);
  // Closes the web view; answers still on their way are dropped.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Called when the window's client area has changed size.
  void fit();
  // Called when the window is minimized (false) or shown again (true): a hidden web view lets
  // the runtime throttle its page.
  void show(bool visible);
  // Called when the window has moved, so that the runtime places its pop-ups and menus.
  void moved();
  // Called when the window has the keyboard focus: the page takes it, so that typing reaches it.
  void focus();
  // Runs a script in the current top-level document.
  void evaluate(const std::string& script);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace norva::win32
