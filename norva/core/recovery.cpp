/*
 * Turns failure reports into the next step for a window, using only the times passed in, which
 * must not run backwards, and the state kept here; callers carry the step out.
 */
#include "norva/core/recovery.hpp"

#include <algorithm>
#include <array>

namespace norva::recovery {

std::chrono::seconds retry_delay(std::size_t attempts) {
  // 0 attempts give 2 seconds, 3 give 30, and 4 or more stay at 60.
  static constexpr std::array<int, 5> delays = {2, 5, 10, 30, 60};
  return std::chrono::seconds(delays[std::min(attempts, delays.size() - 1)]);
}

bool Crashes::reload_after(Clock::time_point now) {
  // `now` goes in first, so the loop can't empty the queue. Ends at 0, 30 and 60 seconds make
  // three and refuse the reload; with the last at 61, the first drops out and it is allowed.
  recent_.push_back(now);
  while (now - recent_.front() > crash_window) recent_.pop_front();
  return recent_.size() < crash_loop;
}

bool Unresponsive::ask(Clock::time_point now) {
  // Noted even when no question follows, since `over` measures the silence from the latest report.
  last_ = now;
  if (asking_) return false;
  if (waited_ && now - *waited_ < unresponsive_wait) return false;
  asking_ = true;
  return true;
}

void Unresponsive::waited(Clock::time_point now) {
  asking_ = false;
  waited_ = now;
}

bool Unresponsive::over(Clock::time_point now) const { return asking_ && last_ && now - *last_ > unresponsive_gap; }

void Unresponsive::reset() {
  asking_ = false;
  last_.reset();
  waited_.reset();
}

Response Policy::on(Failure failure, Clock::time_point now) {
  switch (failure) {
    case Failure::page_renderer_ended:
      hung_.reset();  // its question, if any, is about a process that is gone
      return renderer_.reload_after(now) ? Response::reload_later : Response::leave;
    case Failure::frame_renderer_ended: return Response::nothing;
    case Failure::page_hung: return hung_.ask(now) ? Response::ask : Response::nothing;
    case Failure::browser_ended: hung_.reset(); return browser_.reload_after(now) ? Response::remake : Response::stop;
  }
  return Response::nothing;
}

BrowserEnd::Next BrowserEnd::report(Report report) {
  // Read before either flag is set: failed, then exited, gives {true, false}, then {false, true}.
  const bool first = !failed_ && !exited_;
  bool& heard = report == Report::failed ? failed_ : exited_;
  if (heard) return {};  // a repeat (another web view's ProcessFailed) changes nothing
  heard = true;
  return {first, failed_ && exited_};
}

}  // namespace norva::recovery
