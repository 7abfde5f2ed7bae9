#include "norva/win32/web_view.hpp"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
  if (FAILED(result))
    throw Error(std::string("the web view could not ") + what + ": " + windows::hresult_message(result));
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
  recovery::Policy recovery;
  recovery::BrowserEnd browser_end;  // the two reports of the browser process's end
  Environment::ExitListener exit_listener;
  // Of the web view: each one made counts one up. What was asked for an earlier one (a reload, a
  // question, the reports of its browser's end) dies with it.
  unsigned generation = 0;
  HWND question = nullptr;  // "The page isn't responding", while it is open
  bool creating = false;    // inside create(), which holds the web view's objects
  bool visible = true;      // as the window last told the runtime: a remade controller is told again

  void create();
  void close();
  void fit() const;
  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void on_browser_report(recovery::BrowserEnd::Report report);
  void after(std::chrono::milliseconds delay, void (State::*task)());
  void reload();
  void remake();
  void exit_alone();
  void no_exit();
  void ask_hung();
  void watch_hang();
  void close_question();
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
  const unsigned made = ++generation;
  creating = true;
  const std::unique_ptr<bool, void (*)(bool*)> done(&creating, [](bool* flag) { *flag = false; });
  environment = Com<ICoreWebView2Environment>::ref(runtime.get());
  const std::weak_ptr<State> weak = weak_from_this();
  exit_listener = runtime.on_exit([weak, made] {
    if (const auto live = weak.lock(); live && live->generation == made)
      live->on_browser_report(recovery::BrowserEnd::Report::exited);
  });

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
          live->close_question();  // the hung document is gone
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
      [weak, made](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        const auto live = weak.lock();
        if (live && live->generation == made && args && SUCCEEDED(args->get_ProcessFailedKind(&kind)))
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

// What Linux does when its web process ends (norva/core/recovery.hpp), each kind as Microsoft
// documents it: after a page renderer's end the runtime shows its error page, which a reload
// replaces; after a frame's, its error page stands in those frames alone and the page keeps its
// state; after the browser's, nothing at all. Other processes it starts again by itself.
void WebView::State::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  const auto now = recovery::Clock::now();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      close_question();
      if (recovery.on(recovery::Failure::page_renderer_ended, now) == recovery::Response::reload_later) {
        std::fputs("norva: the page's renderer ended; reloading\n", stderr);
        after(recovery::crash_reload_delay, &State::reload);
      } else {
        std::fputs("norva: the page's renderer ended; not reloading by itself: it keeps happening\n", stderr);
      }
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      std::fputs("norva: a frame's renderer ended; the runtime shows its error page in the frame\n", stderr);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (recovery.on(recovery::Failure::page_hung, now) == recovery::Response::ask) after({}, &State::ask_hung);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      on_browser_report(recovery::BrowserEnd::Report::failed);
      break;
    default: break;
  }
}

// One of the two reports of the browser process's end, in whichever order they come.
void WebView::State::on_browser_report(recovery::BrowserEnd::Report report) {
  const auto next = browser_end.report(report);
  if (next.first) {
    if (recovery.on(recovery::Failure::browser_ended, recovery::Clock::now()) == recovery::Response::stop) {
      const std::string why = "its browser process ended " + std::to_string(recovery::crash_loop) + " times within " +
                              std::to_string(recovery::crash_window.count()) + " s";
      close_question();
      tell_runtime_problem("it keeps ending: " + why, true);
      fatal_stop("The web view runtime keeps ending", why);
    }
    // The runtime has closed the web view: nothing may call into it any more. It is made again
    // later, not from inside the runtime's call (nor while it is being made: that fails by itself).
    close_question();
    if (!creating) {
      channel.close();
      view = {};
      controller = {};
    }
    if (report == recovery::BrowserEnd::Report::exited) after(recovery::browser_report_grace, &State::exit_alone);
    else after(runtime_patience, &State::no_exit);
  }
  if (next.remake) after({}, &State::remake);
}

void WebView::State::exit_alone() {
  if (browser_end.exited_alone()) remake();
}

void WebView::State::no_exit() {
  fatal_stop("The web view could not be made again",
             "its browser process did not end within " + std::to_string(runtime_patience.count() / 1000) + " s");
}

// A thread timer, as the window procedure belongs to the back end. Nothing runs once the state is
// gone, nor once the web view it was asked for has been made again.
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
  pending.emplace(timer, [weak = weak_from_this(), task, made = generation] {
    if (stopping()) return;  // the app is telling the user why it stops: nothing starts again
    if (const auto live = weak.lock(); live && live->generation == made) ((*live).*task)();
  });
}

void WebView::State::reload() {
  if (view) view->Reload();
}

// Chromium's question for a hung page, in the window: the page may be busy with something worth
// waiting for. Shown from a timer, never inside the runtime's call, which waits for our answer.
void WebView::State::ask_hung() {
  if (!view || question) return;
  constexpr int wait = 100, reload_page = 101;
  const TASKDIALOG_BUTTON buttons[] = {{wait, L"&Wait"}, {reload_page, L"&Reload"}};
  wchar_t title[512] = L"";
  GetWindowTextW(window, title, 512);
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = window;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  dialog.pszWindowTitle = title;
  dialog.pszMainIcon = TD_WARNING_ICON;
  dialog.pszMainInstruction = L"The page isn't responding";
  dialog.pszContent = L"You can wait for it to respond, or reload it.";
  dialog.cButtons = static_cast<UINT>(std::size(buttons));
  dialog.pButtons = buttons;
  dialog.nDefaultButton = wait;
  dialog.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
  dialog.pfCallback = [](HWND shown_dialog, UINT event, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
    auto* self = reinterpret_cast<State*>(data);
    if (event == TDN_CREATED) self->question = shown_dialog;
    if (event == TDN_DESTROYED) self->question = nullptr;
    return S_OK;
  };
  const unsigned asked_for = generation;
  const auto keep = shared_from_this();  // the window may close while the question is open
  after(recovery::unresponsive_gap, &State::watch_hang);
  int answer = 0;
  const HRESULT shown = TaskDialogIndirect(&dialog, &answer, nullptr, nullptr);
  question = nullptr;
  if (FAILED(shown) || generation != asked_for || !recovery.hang().asking()) return;  // closed by us: it is over
  if (answer == reload_page) {
    recovery.hang().reset();
    reload();
  } else {
    recovery.hang().waited(recovery::Clock::now());
  }
}

// WebView2 reports a hang every few seconds while it lasts: once the reports stop, the page
// answered again and the question has nothing left to ask.
void WebView::State::watch_hang() {
  if (!question) return;
  if (recovery.hang().over(recovery::Clock::now())) close_question();
  else after(std::chrono::seconds(1), &State::watch_hang);
}

void WebView::State::close_question() {
  recovery.hang().reset();
  if (question) PostMessageW(question, TDM_CLICK_BUTTON, IDCANCEL, 0);
}

// After the browser process ended: its web views are closed, and a new environment serves them
// (the old one's processes are gone, so the data folder is free). The page comes back at the last
// address and, when the window has the keyboard, gets it.
void WebView::State::remake() {
  const Com<ICoreWebView2Environment> old = environment;
  close();
  try {
    if (old.get() == runtime.get()) {  // no other window has made a new one yet
      // The runtime may have been removed or updated meanwhile: it is looked for again.
      const auto found = find_runtime(host.context().config.identity.identifier);
      runtime = Environment(usable(found));
    }
    browser_end.clear();
    create();
    if (GetFocus() == window || GetActiveWindow() == window)
      controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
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
  static const auto ignore = windows::callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  if (state_->view) state_->view->ExecuteScript(windows::widen(script).c_str(), ignore.get());
}

}  // namespace norva::win32
