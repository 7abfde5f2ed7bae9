#include "norva/win32/web_view.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "norva/core/developer.hpp"
#include "norva/core/error.hpp"
#include "norva/core/recovery.hpp"
#include "norva/win32/local_scheme.hpp"
#include "norva/win32/page_channel.hpp"
#include "norva/win32/webview2.hpp"
#include "norva/os/windows/com.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

using namespace webview2;
using windows::Com;

// The runtime also runs document scripts in frames; ours belong to the top-level document.
std::wstring main_frame_only(const std::string& script) {
  return windows::widen("if (window === window.top) {\n" + script + "\n}");
}

// Alt+Space while the page has the keyboard: the runtime offers it to us first and, left alone,
// gives it to the page, so the window menu would never open. Posted: the runtime waits for the
// handler's answer, and the menu's loop would hold it for as long as the menu is open.
HRESULT on_accelerator(HWND window, ICoreWebView2AcceleratorKeyPressedEventArgs& args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  if (FAILED(args.get_KeyEventKind(&kind)) || FAILED(args.get_VirtualKey(&key))) return S_OK;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN || key != VK_SPACE) return S_OK;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  if (SUCCEEDED(args.get_PhysicalKeyStatus(&status)) && !status.WasKeyDown)
    PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  return args.put_Handled(TRUE);  // repeats too: the page never sees the key
}

void check(HRESULT result, const char* what) {
  if (FAILED(result)) throw Error(std::string("the web view could not ") + what + ": " + windows::hresult_message(result));
}

}  // namespace

struct WebView::State : std::enable_shared_from_this<State> {
  State(BackendHost& h, const WindowConfig& c, HWND w, Environment& e, std::shared_ptr<MainThread> m)
      : host(h), config(c), label(c.label), window(w), runtime(e), address(c.url), channel(h, c.label, std::move(m)) {}
  ~State() { close(); }  // also when the constructor fails after the controller exists

  BackendHost& host;
  const WindowConfig config;  // to make the web view again after the runtime's browser process ended
  const std::string label;
  const HWND window;
  Environment& runtime;  // the back end's, shared by its windows
  std::string address;   // of the current top-level document: where a new web view goes
  PageChannel channel;
  Com<ICoreWebView2Environment> environment;  // the one this web view was made in
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> view;
  Com<ICoreWebView2WebResourceResponse> failed_request;  // made in advance: see answer_local_request
  recovery::Crashes crashes;
  recovery::Unresponsive unresponsive;
  bool visible = true;  // as the window last told the runtime: a remade controller is told again

  void create();
  void close();
  void fit() const;
  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void after(std::chrono::milliseconds delay, void (State::*task)());
  void reload();
  void remake();
};

void WebView::State::close() {
  channel.close();
  if (controller) controller->Close();
  view = {};
  controller = {};
}

void WebView::State::fit() const {
  if (!controller) return;  // being made again
  RECT client{};
  GetClientRect(window, &client);
  controller->put_Bounds(client);
}

void WebView::State::create() {
  environment = Com<ICoreWebView2Environment>::ref(runtime.get());
  const std::weak_ptr<State> weak = weak_from_this();

  controller = await_created<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        return environment->CreateCoreWebView2Controller(window, handler);
      },
      "the web view could not be created", window);

  // Files dragged from the desktop never reach the page as drop events.
  const auto dropping = controller.as<ICoreWebView2Controller4>();
  if (!dropping) throw Error("the WebView2 runtime is too old: it cannot keep dropped files from the page");
  check(dropping->put_AllowExternalDrop(FALSE), "refuse dropped files");
  if (!visible) controller->put_IsVisible(FALSE);  // remade while the window is minimized
  check(controller->get_CoreWebView2(view.put()), "be reached");
  if (!view) throw Error("the web view could not be reached");
  auto& page = *view.get();

  Com<ICoreWebView2Settings> settings;
  check(page.get_Settings(settings.put()), "read its settings");
  check(settings->put_IsScriptEnabled(TRUE), "enable scripts");
  check(settings->put_IsWebMessageEnabled(TRUE), "enable page messages");
  check(settings->put_AreDevToolsEnabled(developer::web_inspector), "set up developer tools");
  check(settings->put_IsZoomControlEnabled(FALSE), "disable zooming");
  check(settings->put_IsStatusBarEnabled(FALSE), "disable the status bar");

  // Every script is registered before the first navigation, so each runs before any page script.
  std::vector<std::wstring> sources;
  for (const auto& script : host.page_scripts(transport_script)) sources.push_back(main_frame_only(script));
  for (const auto& script : config.init_scripts)
    sources.push_back(script.main_frame_only ? main_frame_only(script.source) : windows::widen(script.source));
  for (const auto& source : sources)
    await_completion<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [&](ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
          return page.AddScriptToExecuteOnDocumentCreated(source.c_str(), handler);
        },
        "the web view could not take a script", [](LPCWSTR) { return true; }, window);

  // The handlers hold the state weakly: the runtime keeps them for as long as the view lives.
  const auto on_message = windows::callback<ICoreWebView2WebMessageReceivedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (const auto live = weak.lock(); live && args) live->channel.receive(*args);
        return S_OK;
      });
  const auto on_document = windows::callback<ICoreWebView2ContentLoadingEventHandler>(
      [weak](ICoreWebView2* sender, IUnknown*) {
        if (const auto live = weak.lock()) {
          live->channel.new_document();
          live->unresponsive.reset();
          LPWSTR source = nullptr;
          if (sender && SUCCEEDED(sender->get_Source(&source)) && source) live->address = windows::take_string(source);
          live->host.on_document(live->label);
        }
        return S_OK;
      });
  const auto on_request = windows::callback<ICoreWebView2WebResourceRequestedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        const auto live = weak.lock();
        if (!live || !args) return S_OK;
        if (!answer_local_request(live->host, *live->environment.get(), *live->failed_request.get(), *args))
          fatal_stop("A packaged page's request could not be answered", "the runtime took no response");
        return S_OK;
      });
  const auto on_failed = windows::callback<ICoreWebView2ProcessFailedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (const auto live = weak.lock(); live && args && SUCCEEDED(args->get_ProcessFailedKind(&kind)))
          live->on_process_failed(kind);
        return S_OK;
      });
  const auto on_key = windows::callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [target = window](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        return args ? on_accelerator(target, *args) : S_OK;
      });
  failed_request = failure_response(*environment.get());
  EventRegistrationToken token{};
  check(controller->add_AcceleratorKeyPressed(on_key.get(), &token), "pass Alt+Space to the window");
  check(page.add_WebMessageReceived(on_message.get(), &token), "listen to its page");
  check(page.add_ContentLoading(on_document.get(), &token), "follow its documents");
  check(page.AddWebResourceRequestedFilter(local_filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), "serve local pages");
  check(page.add_WebResourceRequested(on_request.get(), &token), "serve local pages");
  check(page.add_ProcessFailed(on_failed.get(), &token), "follow its processes");

  channel.open(view);
  fit();
  check(page.Navigate(windows::widen(address).c_str()), "open its page");
}

// What Linux does when its web process ends (norva/core/recovery.hpp), where the runtime leaves a
// page to us: it shows its own error page for an ended renderer and nothing at all once its
// browser process has ended. Other processes it starts again by itself.
void WebView::State::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  const auto now = recovery::Clock::now();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      if (crashes.reload_after(now)) after(recovery::crash_reload_delay, &State::reload);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (unresponsive.reload_after(now) && crashes.reload_after(now)) after({}, &State::reload);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      if (!crashes.reload_after(now)) fatal_stop("The web view runtime keeps ending", "its browser process exited");
      // The runtime has closed the web view: nothing may call into it any more. It is made again
      // later, not from inside the runtime's call.
      channel.close();
      view = {};
      controller = {};
      after({}, &State::remake);
      break;
    default:
      break;
  }
}

// A thread timer, as the window procedure belongs to the back end; nothing runs once the state is gone.
void WebView::State::after(std::chrono::milliseconds delay, void (State::*task)()) {
  static std::map<UINT_PTR, std::function<void()>> pending;
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    const auto it = pending.find(id);
    if (it == pending.end()) return;
    const auto run = std::move(it->second);
    pending.erase(it);
    run();
  });
  if (!timer) fatal_stop("The web view could not recover", windows::system_message(GetLastError()));
  pending.emplace(timer, [weak = weak_from_this(), task] {
    if (const auto live = weak.lock()) ((*live).*task)();
  });
}

void WebView::State::reload() {
  if (view) view->Reload();
}

// After the browser process ended: its web views are closed, and a new environment serves them
// once the old one's processes are gone (the data folder is theirs until then).
void WebView::State::remake() {
  const Com<ICoreWebView2Environment> old = environment;
  close();
  try {
    if (old.get() == runtime.get()) {  // no other window has made a new one yet
      if (const auto watching = old.as<ICoreWebView2Environment5>()) {
        const auto exited = std::make_shared<bool>(false);
        const auto on_exit = windows::callback<ICoreWebView2BrowserProcessExitedEventHandler>(
            [exited](ICoreWebView2Environment*, IUnknown*) { return *exited = true, S_OK; });
        EventRegistrationToken token{};
        if (SUCCEEDED(watching->add_BrowserProcessExited(on_exit.get(), &token))) {
          pump_until(*exited, runtime_patience, window);
          watching->remove_BrowserProcessExited(token);
        }
      }
      // The runtime may have been removed or updated meanwhile: it is looked for again.
      const auto found = find_runtime(host.context().config.identity.identifier);
      runtime = Environment(usable(found));
    }
    create();
  } catch (const Abandoned&) {
    // The window closed meanwhile: nothing left to show.
  } catch (const std::exception& e) {
    fatal_stop("The web view could not be made again", e.what());
  }
}

WebView::WebView(HWND window, const WindowConfig& config, Environment& environment, BackendHost& host,
                 std::shared_ptr<MainThread> main_thread)
    : state_(std::make_shared<State>(host, config, window, environment, std::move(main_thread))) {
  state_->create();
}

WebView::~WebView() { state_->close(); }

void WebView::fit() { state_->fit(); }

void WebView::moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void WebView::show(bool visible) {
  if (visible == state_->visible) return;
  state_->visible = visible;
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebView::focus() {
  if (state_->controller) state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::evaluate(const std::string& script) {
  static const auto ignore =
      windows::callback<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
  if (state_->view) state_->view->ExecuteScript(windows::widen(script).c_str(), ignore.get());
}

}  // namespace norva::win32
