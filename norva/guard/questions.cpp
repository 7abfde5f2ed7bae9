#include "norva/guard/questions.hpp"

#include <algorithm>

namespace norva::guard {

bool NoticeLimit::allow(const std::string& site, Clock::time_point now) {
  // Old entries go, so that a page visiting many sites cannot grow the table for ever.
  std::erase_if(last_, [now](const auto& entry) { return now - entry.second >= interval; });
  return last_.try_emplace(site, now).second;
}

}  // namespace norva::guard
