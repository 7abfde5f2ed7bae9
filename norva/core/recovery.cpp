#include "norva/core/recovery.hpp"

#include <algorithm>
#include <array>

namespace norva::recovery {

std::chrono::seconds retry_delay(std::size_t attempts) {
  static constexpr std::array<int, 5> delays = {2, 5, 10, 30, 60};
  return std::chrono::seconds(delays[std::min(attempts, delays.size() - 1)]);
}

bool Crashes::reload_after(Clock::time_point now) {
  recent_.push_back(now);
  while (now - recent_.front() > crash_window) recent_.pop_front();
  return recent_.size() < crash_loop;
}

bool Unresponsive::reload_after(Clock::time_point now) {
  if (reports_ > 0 && now - last_ > unresponsive_gap) reports_ = 0;
  last_ = now;
  if (++reports_ < unresponsive_reports) return false;
  reports_ = 0;
  return true;
}

}  // namespace norva::recovery
