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
//   call <document> <command> <args JSON>  a page call through the bridge, with the next id and the run's key
//   raw <document> <text>                  a message with exactly this text (@KEY@ stands for the run's key)
//   raw_json <document> <JSON>             a message that is not a string (the same @KEY@)
//   request <url>                          a resource request, through the host's filters or to the network
//   navigate <url>                         a new top-level document
//   wait_replies <n>                       until the host has answered n times in all (or 20 s have passed)
//   new_window <url>                       a pop-up: whether the host handles it
//   pause <ms>                             lets the window manager and the host catch up
//   close                                  WM_CLOSE to the web view's window
struct Step {
  enum Kind { call, raw, raw_json, request, navigate, wait_replies, new_window, pause, close } kind;
  std::vector<std::string> fields;  // after the kind
};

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
  // environment_once: only the process's first environment creation fails, as a runtime
  // updating itself can fail a first start.
  enum class Fail { none, environment, environment_once, controller };

  Record record;
  std::vector<Step> plan;
  bool plan_taken = false;  // by the first web view that navigates
  Fail fail = Fail::none;
  DWORD thread = 0;  // the host's UI thread: every call must come from it
  std::shared_ptr<Dispatcher> dispatcher;

  // The live session, or a new one on the calling thread, read from the environment variables
  // NORVA_STANDIN_RECORD, NORVA_STANDIN_PLAN and NORVA_STANDIN_FAIL.
  static std::shared_ptr<Session> current();

  explicit Session(const std::wstring& record_path) : record(record_path) {}
};

}  // namespace standin
