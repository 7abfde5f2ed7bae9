#pragma once
// Print dialogs a page's script opens (window.print): one at a time, and after one is dismissed
// the next needs the user's own input since, or waits a delay that doubles each time (1 s, 2 s,
// … 64 s), as browsers throttle them. Without this a page that prints again each time the user
// cancels keeps the dialog in front of the window for good.
#include <chrono>
#include <optional>

#include "norva/guard/questions.hpp"

namespace norva::guard {

class ScriptPrints {
 public:
  static constexpr std::chrono::seconds first_delay{1};
  static constexpr std::chrono::seconds longest_delay{64};

  // A click, key or touch of the user's in the page.
  void user_input() { input_ = true; }
  // Whether the page's dialog may show now; if so, it counts as shown.
  bool show(Clock::time_point now);
  void dismissed(Clock::time_point now);

 private:
  bool open_ = false;
  bool input_ = false;
  std::optional<Clock::time_point> dismissed_at_;
  Clock::duration delay_{0};  // before the next without input
};

}  // namespace norva::guard
