// The Windows back end: Win32 windows, each filled by a WebView2 web view.
#include <windows.h>
#include <objbase.h>
#include <shellscalingapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "norva/core/backend.hpp"
#include "norva/core/error.hpp"
#include "norva/win32/icon.hpp"
#include "norva/win32/placement.hpp"
#include "norva/win32/local_scheme.hpp"
#include "norva/win32/main_thread.hpp"
#include "norva/win32/runtime.hpp"
#include "norva/win32/web_view.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

constexpr const wchar_t* window_class = L"NorvaWindow";

std::wstring app_name;  // as the fatal stop's dialog names the app

void tell_fatal_stop(std::string_view message, std::string_view cause) {
  std::wstring content = app_name + L" has to close.\n\n" + windows::widen(message);
  if (!cause.empty()) content += L": " + windows::widen(cause);
  show_error_dialog(content);
}
constexpr UINT ready_message = WM_APP + 1;

struct WindowDestroy {
  void operator()(HWND w) const {
    if (IsWindow(w)) DestroyWindow(w);
  }
};
struct IconDestroy {
  void operator()(HICON i) const { DestroyIcon(i); }
};
// The UI thread's COM apartment, which WebView2 needs, for as long as the back end lives.
class Apartment {
 public:
  Apartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(result)) throw Error("cannot start COM on the UI thread: " + windows::hresult_message(result));
  }
  ~Apartment() { CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};
class Win32Backend final : public Backend {
 public:
  ~Win32Backend() override {
    // Windows still open at exit go with the back end, without reporting back to it.
    for (auto& [label, window] : windows_) SetWindowLongPtrW(window->hwnd.get(), GWLP_USERDATA, 0);
    main_thread_->close();
  }

  explicit Win32Backend(BackendHost& host) : host_(host), main_thread_(MainThread::create()) {
    // One taskbar button with the pinned shortcut, which the installer gives the same ID.
    const std::wstring model_id = windows::widen(host_.context().config.identity.identifier);
    app_name = windows::widen(host_.context().config.identity.product_name);
    if (const HRESULT set = SetCurrentProcessExplicitAppUserModelID(model_id.c_str()); FAILED(set))
      throw Error("cannot set the app's taskbar identity: " + windows::hresult_message(set));
    // Coordinates in physical pixels on every monitor, as the window queries report them: the
    // executable's manifest makes the process per-monitor aware (PerMonitorV2, else PerMonitor)
    // before any window, as Microsoft recommends. The call only where the manifest was not read.
    if (GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) != DPI_AWARENESS_PER_MONITOR_AWARE &&
        !SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
      std::fprintf(stderr, "norva: cannot make the process per-monitor DPI aware: %s\n",
                   windows::system_message(GetLastError()).c_str());
    if (const auto& image = host_.context().default_window_icon; image && !image->rgba.empty())
      icon_.reset(icon_from(*image));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = on_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = window_class;
    wc.hIcon = icon_.get();
    wc.hIconSm = icon_.get();
    if (!RegisterClassExW(&wc))
      throw Error("cannot register the window class: " + windows::system_message(GetLastError()));
  }

  void create_window(const WindowConfig& config) override {
    // Found (or its absence told) before any window shows; started once the window is up.
    std::optional<Runtime> runtime;
    if (!environment_) runtime = usable(find_runtime(host_.context().config.identity.identifier));
    const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    UINT dpi_x = 96, dpi_y = 96;
    GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y);
    const DWORD style = config.resizable ? WS_OVERLAPPEDWINDOW : (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME);
    const Rect work{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    const Rect outer = config.center
                           ? centred(physical(config.inner_size, scale_at(dpi_x)), frame_of(style, dpi_x), work)
                           : Rect{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    window.backend = this;
    window.label = config.label;
    window.min_inner = config.min_inner_size;
    HWND hwnd = CreateWindowExW(0, window_class, windows::widen(config.title).c_str(), style, outer.left, outer.top,
                                config.center ? outer.width() : CW_USEDEFAULT,
                                config.center ? outer.height() : CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), &window);
    if (!hwnd) throw Error("cannot create the window: " + windows::system_message(GetLastError()));
    window.hwnd.reset(hwnd);
    windows_.emplace(config.label, std::move(owned));
    // From here a fatal stop would only make the window disappear: the user is told why first.
    set_fatal_notice(&tell_fatal_stop);
    // Shown at once, while the runtime starts (each step may take minutes): the user may close it
    // meanwhile, which ends the start quietly. Its close then frees `window`.
    ShowWindow(hwnd, config.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    try {
      if (!environment_) environment_.emplace(*runtime);
      window.web_view = std::make_unique<WebView>(hwnd, config, *environment_, host_, main_thread_);
    } catch (const Abandoned&) {
      return;  // closed meanwhile (its close is reported) or the loop is ending: nothing left to start
    } catch (...) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);  // a window whose web view failed reports no close
      windows_.erase(config.label);
      throw;
    }
    // The focus came before there was a page to take it.
    if (GetFocus() == hwnd) window.web_view->focus();
  }

  bool is_local(std::string_view url) const override { return is_local_url(url); }

  std::optional<WindowInfo> window_info(std::string_view label) const override {
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    HWND hwnd = it->second->hwnd.get();
    WindowInfo info;
    info.label = it->first;
    wchar_t title[512];
    info.title = windows::narrow(std::wstring_view(title, static_cast<std::size_t>(GetWindowTextW(hwnd, title, 512))));
    RECT client{}, outer{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &outer);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    info.inner_size = {client.right, client.bottom};
    info.outer_size = {outer.right - outer.left, outer.bottom - outer.top};
    info.inner_position = {origin.x, origin.y};
    info.outer_position = {outer.left, outer.top};
    info.scale_factor = GetDpiForWindow(hwnd) / 96.0;
    info.maximized = IsZoomed(hwnd);
    info.minimized = IsIconic(hwnd);
    info.visible = IsWindowVisible(hwnd);
    info.focused = GetForegroundWindow() == hwnd;
    info.enabled = IsWindowEnabled(hwnd);
    info.resizable = (GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0;
    return info;
  }

  void toggle_maximize(std::string_view label) override {
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    ShowWindow(it->second->hwnd.get(), IsZoomed(it->second->hwnd.get()) ? SW_RESTORE : SW_MAXIMIZE);
  }

  void evaluate(std::string_view label, const std::string& script) override {
    const auto it = windows_.find(label);
    if (it != windows_.end() && it->second->web_view) it->second->web_view->evaluate(script);
  }

  void quit() override { PostQuitMessage(0); }

  void run() override {
    PostThreadMessageW(GetCurrentThreadId(), ready_message, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == nullptr && message.message == ready_message) {
        host_.on_ready();
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  struct Window {
    Win32Backend* backend = nullptr;
    std::string label;
    std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroy> hwnd;
    std::optional<Size> min_inner;      // logical pixels of client area
    UINT dpi = 96;                      // as Windows last said: on creation, then with each WM_DPICHANGED
    std::unique_ptr<WebView> web_view;  // closed before its window is destroyed
  };

  // The frame Windows draws around the client area of a window with `style` at `dpi`.
  static Frame frame_of(DWORD style, UINT dpi) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    return {-frame.left, -frame.top, frame.right, frame.bottom};
  }

  static LRESULT CALLBACK on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      auto* created = static_cast<Window*>(create->lpCreateParams);
      created->dpi = GetDpiForWindow(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_GETMINMAXINFO:
        if (window->min_inner) {
          const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
          const Size min = minimum_outer(*window->min_inner, window->dpi, frame_of(style, window->dpi));
          reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {min.width, min.height};
          return 0;
        }
        break;
      case WM_DPICHANGED: {            // keep the size the user sees: Windows suggests the rectangle
        window->dpi = LOWORD(wparam);  // before the move, which asks for the limits at the new scale
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SIZE:
        if (window->web_view) {
          window->web_view->show(wparam != SIZE_MINIMIZED);
          window->web_view->fit();
        }
        break;
      case WM_MOVE:
        if (window->web_view) window->web_view->moved();
        break;
      case WM_SETFOCUS:  // activation sets it too (DefWindowProc's WM_ACTIVATE)
        if (window->web_view) window->web_view->focus();
        break;
      case WM_DESTROY: {
        window->web_view.reset();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->hwnd.release();  // being destroyed already
        Win32Backend* self = window->backend;
        const std::string label = window->label;
        self->windows_.erase(label);  // frees `window`
        self->host_.on_window_closed(label);
        return 0;
      }
      default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  Apartment apartment_;  // first in, last out: every COM object below is released inside it
  BackendHost& host_;
  std::shared_ptr<MainThread> main_thread_;
  std::optional<Environment> environment_;  // started with the first web view
  std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroy> icon_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace
}  // namespace norva::win32

namespace norva {
std::unique_ptr<Backend> make_backend(BackendHost& host) { return std::make_unique<win32::Win32Backend>(host); }
}  // namespace norva
