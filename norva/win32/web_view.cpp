#include "norva/win32/web_view.hpp"

#include <utility>

#include "norva/core/error.hpp"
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

struct WebView::State {
  State(BackendHost& h, const std::string& l, HWND w, std::shared_ptr<MainThread> m)
      : host(h), label(l), window(w), channel(h, l, std::move(m)) {}
  ~State() { close(); }  // also when the constructor fails after the controller exists

  BackendHost& host;
  const std::string label;
  const HWND window;
  PageChannel channel;
  Com<ICoreWebView2Environment> environment;
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> view;
  Com<ICoreWebView2WebResourceResponse> failed_request;  // made in advance: see answer_local_request

  void close();
};

void WebView::State::close() {
  channel.close();
  if (controller) controller->Close();
  view = {};
  controller = {};
}

WebView::WebView(HWND window, const WindowConfig& config, const Environment& environment, BackendHost& host,
                 std::shared_ptr<MainThread> main_thread)
    : state_(std::make_shared<State>(host, config.label, window, std::move(main_thread))) {
  state_->environment = Com<ICoreWebView2Environment>::ref(environment.get());
  const std::weak_ptr<State> weak = state_;

  state_->controller = await_created<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        return environment.get()->CreateCoreWebView2Controller(window, handler);
      },
      "the web view could not be created", window);

  // Files dragged from the desktop never reach the page as drop events.
  const auto dropping = state_->controller.as<ICoreWebView2Controller4>();
  if (!dropping) throw Error("the WebView2 runtime is too old: it cannot keep dropped files from the page");
  check(dropping->put_AllowExternalDrop(FALSE), "refuse dropped files");
  check(state_->controller->get_CoreWebView2(state_->view.put()), "be reached");
  if (!state_->view) throw Error("the web view could not be reached");
  auto& view = *state_->view.get();

  Com<ICoreWebView2Settings> settings;
  check(view.get_Settings(settings.put()), "read its settings");
  check(settings->put_IsScriptEnabled(TRUE), "enable scripts");
  check(settings->put_IsWebMessageEnabled(TRUE), "enable page messages");
  check(settings->put_AreDevToolsEnabled(FALSE), "disable developer tools");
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
          return view.AddScriptToExecuteOnDocumentCreated(source.c_str(), handler);
        },
        "the web view could not take a script", [](LPCWSTR) { return true; }, window);

  // The handlers hold the state weakly: the runtime keeps them for as long as the view lives.
  const auto on_message = windows::callback<ICoreWebView2WebMessageReceivedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (const auto live = weak.lock(); live && args) live->channel.receive(*args);
        return S_OK;
      });
  const auto on_document = windows::callback<ICoreWebView2ContentLoadingEventHandler>([weak](ICoreWebView2*, IUnknown*) {
    if (const auto live = weak.lock()) {
      live->channel.new_document();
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
  const auto on_key = windows::callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [window](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        return args ? on_accelerator(window, *args) : S_OK;
      });
  state_->failed_request = failure_response(*environment.get());
  EventRegistrationToken token{};
  check(state_->controller->add_AcceleratorKeyPressed(on_key.get(), &token), "pass Alt+Space to the window");
  check(view.add_WebMessageReceived(on_message.get(), &token), "listen to its page");
  check(view.add_ContentLoading(on_document.get(), &token), "follow its documents");
  check(view.AddWebResourceRequestedFilter(local_filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), "serve local pages");
  check(view.add_WebResourceRequested(on_request.get(), &token), "serve local pages");

  state_->channel.open(state_->view);
  fit();
  check(view.Navigate(windows::widen(config.url).c_str()), "open its page");
}

WebView::~WebView() { state_->close(); }

void WebView::fit() {
  RECT client{};
  GetClientRect(state_->window, &client);
  state_->controller->put_Bounds(client);
}

void WebView::show(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebView::moved() { state_->controller->NotifyParentWindowPositionChanged(); }

void WebView::focus() { state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

void WebView::evaluate(const std::string& script) {
  static const auto ignore =
      windows::callback<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
  state_->view->ExecuteScript(windows::widen(script).c_str(), ignore.get());
}

}  // namespace norva::win32
