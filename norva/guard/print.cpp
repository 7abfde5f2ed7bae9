#include "norva/guard/print.hpp"

#include <algorithm>

namespace norva::guard {

bool ScriptPrints::show(Clock::time_point now) {
  if (open_) return false;
  if (!input_ && dismissed_at_ && now - *dismissed_at_ < delay_) return false;
  if (input_) delay_ = Clock::duration{0};  // the user asked: the next waits the first delay again
  open_ = true;
  input_ = false;
  return true;
}

void ScriptPrints::dismissed(Clock::time_point now) {
  open_ = false;
  dismissed_at_ = now;
  delay_ = delay_ == Clock::duration{0} ? Clock::duration(first_delay)
                                        : std::min<Clock::duration>(delay_ * 2, longest_delay);
}

}  // namespace norva::guard
