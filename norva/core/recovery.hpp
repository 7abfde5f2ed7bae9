#pragma once
// How a window recovers when its page cannot load or the process showing it ends or hangs: when
// to try again, after how long, and when to stop because trying again would only repeat the
// failure. Both back ends follow it; they differ only in what they show meanwhile.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace norva::recovery {

using Clock = std::chrono::steady_clock;

// Before the next attempt at a load that has failed `attempts` times before (0 for the first
// failure): the gaps grow, and the last one repeats.
std::chrono::seconds retry_delay(std::size_t attempts);

// Before the reload of a page whose process ended: long enough to read why.
inline constexpr std::chrono::seconds crash_reload_delay{3};

// This many ends within the window is a loop: reloading would only repeat it.
inline constexpr std::size_t crash_loop = 3;
inline constexpr std::chrono::seconds crash_window{60};

// The ends of one kind of process, recent enough to count.
class Crashes {
 public:
  // Notes an end at `now`; whether the page is to be reloaded by itself.
  bool reload_after(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

// A hung page: the user decides whether to keep waiting (a long computation is worth it) or to
// reload, as Chromium asks. WebView2 reports a hang every few seconds while it lasts, WebKitGTK
// once when it starts; either way one question per hang.
inline constexpr std::chrono::seconds unresponsive_wait{30};  // after Wait, before asking again
// WebView2's reports stop when the page answers again: a longer silence ends the hang.
inline constexpr std::chrono::seconds unresponsive_gap{15};

class Unresponsive {
 public:
  // Notes a report that the page is hung at `now`; whether to ask the user now: not while a
  // question is open, nor within `unresponsive_wait` of a Wait.
  bool ask(Clock::time_point now);
  // The user chose to wait at `now`.
  void waited(Clock::time_point now);
  // Whether a question is open and no report has come for longer than `unresponsive_gap`.
  [[nodiscard]] bool over(Clock::time_point now) const;
  // The page answered again, was reloaded or left: the hang, and its question, are over.
  void reset();
  [[nodiscard]] bool asking() const { return asking_; }

 private:
  bool asking_ = false;
  std::optional<Clock::time_point> last_, waited_;
};

// Every kind of process end a window recovers from by itself.
enum class Failure {
  page_renderer_ended,   // the top-level document's renderer: its page is gone
  frame_renderer_ended,  // a frame's: the engine shows an error page in those frames alone
  page_hung,
  browser_ended,  // the engine's browser process: every web view of it is closed
};

enum class Response {
  nothing,       // the engine recovers by itself, or an answer is under way
  reload_later,  // after crash_reload_delay
  leave,         // it keeps ending: the page stays as the engine shows it, not reloaded by itself
  ask,           // "The page isn't responding": Wait or Reload
  remake,        // the web view is made again
  stop,          // the browser keeps ending: a fatal stop, told to the user
};

// One window's answers, each kind counted on its own: a crashing frame says nothing of the page's
// renderer or of the browser.
class Policy {
 public:
  Response on(Failure failure, Clock::time_point now);
  Unresponsive& hang() { return hung_; }

 private:
  Crashes renderer_, browser_;
  Unresponsive hung_;
};

// WebView2 reports the end of its browser process twice, in an order it does not guarantee:
// ProcessFailed to each web view and BrowserProcessExited to the environment, once its processes
// are gone and the data folder is free. The web view is made again on the second report, or on
// the exit alone when the other does not follow within `browser_report_grace`; the other report
// alone is answered by the runtime's patience.
inline constexpr std::chrono::milliseconds browser_report_grace{2000};

class BrowserEnd {
 public:
  enum class Report { failed, exited };
  struct Next {
    bool first = false;   // the first report of this end: it counts against the budget
    bool remake = false;  // both have come: make the web view again now
  };
  Next report(Report report);
  // Whether only the exit has come (so, after the grace, it is the exit alone).
  [[nodiscard]] bool exited_alone() const { return exited_ && !failed_; }
  [[nodiscard]] bool ending() const { return exited_ || failed_; }
  // A web view was made again: the next report is of another end.
  void clear() { failed_ = exited_ = false; }

 private:
  bool failed_ = false, exited_ = false;
};

}  // namespace norva::recovery
