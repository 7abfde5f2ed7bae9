#pragma once
// Which of the engine's pop-up windows a page may open: only on the user's own click, key or
// touch in its page, one per such input, and never more than max_open_popups at once, as
// browsers do. Without these a page opens windows in a loop until the machine runs out of memory.
#include <cstddef>

namespace norva::guard {

// Pop-up windows open at once, whoever opened them; the next is refused even on a click.
inline constexpr std::size_t max_open_popups = 20;

enum class PopupVerdict {
  open,
  no_activation,  // no user input in the page, or the pop-up of that input is already open
  too_many,       // max_open_popups are open
};

// The user's activation of one web view. The back end reports each click, key or touch that the
// page's view gets from the toolkit (never from the page), and each pop-up the page asks for.
class UserActivation {
 public:
  // A click, key or touch of the user reached the page. A second one before the page asks for a
  // pop-up does not add another: clicks left unused must not pile up into a flood later.
  void user_input() { active_ = true; }

  // The page asks for a pop-up window. `engine_saw_gesture`: the engine's own judgement that the
  // request runs within a user's action; `open_popups`: the pop-up windows open now. Only the
  // pop-up it allows uses the activation up.
  [[nodiscard]] PopupVerdict request_popup(bool engine_saw_gesture, std::size_t open_popups);

 private:
  bool active_ = false;
};

}  // namespace norva::guard
