#pragma once
// How a window recovers when its page cannot load or the process showing it ends or hangs: when
// to try again, after how long, and when to stop because trying again would only repeat the
// failure. Both back ends follow it; they differ only in what they show meanwhile.
#include <chrono>
#include <cstddef>
#include <deque>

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

// The ends of a page's process, recent enough to count.
class Crashes {
 public:
  // Notes an end at `now`; whether the page is to be reloaded by itself.
  bool reload_after(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

// A hung page's process is reported again every few seconds while it stays hung; this many
// reports in a row, each within the gap of the last, make it worth a reload (which ends whatever
// the page was doing). A longer gap means it answered in between.
inline constexpr std::size_t unresponsive_reports = 2;
inline constexpr std::chrono::seconds unresponsive_gap{15};

class Unresponsive {
 public:
  // Notes a report at `now`; whether the page is to be reloaded now. Counting starts again after.
  bool reload_after(Clock::time_point now);
  // A new document: the hang, if any, is over.
  void reset() { reports_ = 0; }

 private:
  std::size_t reports_ = 0;
  Clock::time_point last_{};
};

}  // namespace norva::recovery
