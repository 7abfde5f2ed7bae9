#pragma once
// What the stand-in runtime's objects share: the record it writes, the plan it plays, and the
// message-only window through which it calls the host back, later, on the host's own thread.
#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

using Json = nlohmann::ordered_json;

struct CloseFile {
  void operator()(HANDLE h) const { CloseHandle(h); }
};

// Appends one JSON line per event to a file, each in one write: the host may be killed at any
// moment, and a test reads the file while the host still runs.
class Record {
 public:
  explicit Record(const std::wstring& path);  // empty: records nothing
  void write(const Json& event);

 private:
  std::mutex mutex_;
  std::unique_ptr<void, CloseFile> file_;
};

// One step of a plan, run once the previous one is done:
//   call <document> <command> <args JSON>  a page call through the bridge, with the current document's next id
//                                          and token, and the run's key
//   late_call <command> <args JSON>        a call the previous document made before the current one's
//                                          ContentLoading, which the runtime delivers only just before the
//                                          next call step's message, in the same task
//   raw <document> <text>                  a message with exactly this text (@KEY@ stands for the run's key,
//                                          @TOKEN@ for the current document's token)
//   raw_json <document> <JSON>             a message that is not a string (the same @KEY@ and @TOKEN@)
//   request <url>                          a resource request, through the host's filters or to the network
//   broken_request <failure> <url>         the same, with a failure of the runtime while the host handles it:
//                                          get_request, get_uri, responses (CreateWebResourceResponse), or
//                                          put_response
//   navigate <url>                         a new top-level document, with a token of its own; its calls are
//                                          numbered from 1
//   wait_replies <n>                       until the host has answered n times in all (or 20 s have passed)
//   new_window <url>                       a pop-up: whether the host handles it
//   pause <ms>                             lets the window manager and the host catch up
//   close                                  WM_CLOSE to the web view's window
//   dpi <dpi>                              WM_DPICHANGED to the web view's window, with the rectangle
//                                          Windows suggests; then asks it for its size limits
//   key <kind> <virtual key> <repeat>      a key while the page has the keyboard, offered to the host's
//                                          AcceleratorKeyPressed handlers first (kind: key_down, key_up,
//                                          system_key_down, system_key_up; repeat: 1 for an auto-repeat)
//   menu                                   records whether the host's thread is in a menu, and ends it
//   process_failed <kind>                  ProcessFailed of that kind (browser_process_exited, render_process_exited,
//                                          render_process_unresponsive, frame_render_process_exited,
//                                          utility_process_exited, gpu_process_exited), with the details the runtime
//                                          gives (ICoreWebView2ProcessFailedEventArgs2: a frame's exit names its
//                                          frame); after a page renderer's exit, its error page is a new document
//                                          at the same address. For the browser, as the
//                                          runtime does: every web view of the environment hears it and is closed,
//                                          BrowserProcessExited follows later, and the rest of the plan goes to
//                                          the next web view that navigates (the window is closed if none does
//                                          within 20 s)
//   browser_end <order>                    the browser process ends, reported in one of the orders the runtime may
//                                          use: failed_then_exited (as process_failed browser_process_exited),
//                                          exited_then_failed (BrowserProcessExited, ProcessFailed 500 ms later),
//                                          exited_alone (no ProcessFailed at all); the rest as for process_failed
//   hang <ms>                              the page's renderer hangs: ProcessFailed of render_process_unresponsive
//                                          at once and every 2 s, for `ms` or until the next document; the plan
//                                          goes on meanwhile
//   wait_document <n>                      until this web view's nth top-level document (or 10 s have passed)
struct Step {
  enum Kind {
    call,
    raw,
    raw_json,
    request,
    navigate,
    wait_replies,
    new_window,
    pause,
    close,
    late_call,
    broken_request,
    dpi,
    key,
    menu,
    process_failed,
    wait_document,
    uninstall,
    browser_end,
    hang
  } kind;
  std::vector<std::string> fields;  // after the kind
};

// A key step's kind as the runtime numbers it (COREWEBVIEW2_KEY_EVENT_KIND); nothing for another name.
std::optional<int> key_event_kind(std::string_view name);

// What breaks in a broken_request; nothing for a name that is none of them.
enum class RequestFailure { get_request, get_uri, responses, put_response };
std::optional<RequestFailure> request_failure(std::string_view name);

// COREWEBVIEW2_PROCESS_FAILED_KIND of a process_failed step's kind; nothing for a name that is none.
std::optional<int> process_failed_kind(std::string_view name);

// The order in which a browser_end step reports the end; nothing for a name that is none.
enum class BrowserEndOrder { failed_then_exited, exited_then_failed, exited_alone };
std::optional<BrowserEndOrder> browser_end_order(std::string_view name);

// One step per line, fields separated by tabs (the last field takes the rest of the line). A line
// that is not a step is reported through `bad` (its 1-based number and why) and skipped; blank
// lines and lines starting with # are skipped silently.
std::vector<Step> parse_plan(std::string_view text, const std::function<void(std::size_t, std::string)>& bad);

// Runs tasks on the thread that made it, from that thread's message loop: never inside the call
// that posted them, as the runtime never calls a handler from inside the method registering it.
class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
 public:
  static std::shared_ptr<Dispatcher> create();
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void post(std::function<void()> task);
  // Runs `task` once after `ms` milliseconds unless cancelled; returns the timer's id.
  UINT_PTR after(UINT ms, std::function<void()> task);
  void cancel(UINT_PTR timer);

 private:
  Dispatcher() = default;
  static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  struct WindowDestroy {
    void operator()(HWND w) const { DestroyWindow(w); }
  };
  std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroy> window_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

// One per process while any of the stand-in's objects lives; made by the first environment.
struct Session {
  // A creation step that fails: the environment (environment_once: only the process's first
  // creation, as a runtime updating itself can fail a first start), the controller, or, once the
  // controller exists, adding a document script or making any resource response.
  enum class Fail { none, environment, environment_once, controller, script, responses };

  Record record;
  std::vector<Step> plan;
  bool plan_taken = false;       // by the first web view that navigates
  bool browser_exiting = false;  // between a browser process_failed step and BrowserProcessExited
  Fail fail = Fail::none;
  bool refusing_responses = false;  // while a broken_request's handlers run
  DWORD thread = 0;                 // the host's UI thread: every call must come from it
  std::shared_ptr<Dispatcher> dispatcher;
  // Answers held back, as from a runtime still starting its processes: `ms` for the creation
  // step `step` (environment, controller, script), or for all of them when `step` is empty.
  struct Delay {
    std::string step;
    UINT ms = 0;
  };
  std::optional<Delay> delay;

  // The live session, or a new one on the calling thread, read from the environment variables
  // NORVA_STANDIN_RECORD, NORVA_STANDIN_PLAN, NORVA_STANDIN_FAIL and NORVA_STANDIN_DELAY ("<ms>"
  // or "<step>:<ms>").
  static std::shared_ptr<Session> current();

  // Hands the answer of the creation step `step` to the host: later, from its message loop.
  void answer(std::string_view step, std::function<void()> task);

  explicit Session(const std::wstring& record_path) : record(record_path) {}
};

}  // namespace standin
