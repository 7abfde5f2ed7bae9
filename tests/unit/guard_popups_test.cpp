// Which pop-up windows a page may open: one per user input that the engine also counts as a
// gesture, and never more than max_open_popups at once.
#include "norva/guard/popups.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norva::guard {
namespace {

// One step of a page's life: the user's input, or a pop-up request with what it should get.
struct Step {
  bool input = false;
  bool gesture = false;
  std::size_t open = 0;
  PopupVerdict want = PopupVerdict::open;
};

constexpr Step input{true};
constexpr Step ask(bool gesture, std::size_t open, PopupVerdict want) { return {false, gesture, open, want}; }

constexpr auto open = PopupVerdict::open;
constexpr auto refused = PopupVerdict::no_activation;
constexpr auto too_many = PopupVerdict::too_many;
constexpr std::size_t full = max_open_popups;

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(UserActivation, OnePopupPerInputWithinTheLimit) {
  const std::vector<Case> cases = {
      {"no input: the engine's word alone opens nothing", {ask(true, 0, refused), ask(false, 0, refused)}},
      {"input, but the engine saw no gesture (a timer, a page-made event)", {input, ask(false, 0, refused)}},
      {"one input, one pop-up; the rest of its flood refused",
       {input, ask(true, 0, open), ask(true, 1, refused), ask(true, 1, refused)}},
      {"a refusal without a gesture leaves the activation for the click's own request",
       {input, ask(false, 0, refused), ask(true, 0, open), ask(true, 1, refused)}},
      {"inputs left unused do not add up", {input, input, input, ask(true, 0, open), ask(true, 1, refused)}},
      {"each new input allows one more",
       {input, ask(true, 0, open), input, ask(true, 1, open), input, ask(true, 2, open)}},
      {"the limit refuses even on a click", {input, ask(true, full, too_many), ask(true, full + 5, too_many)}},
      {"one below the limit opens", {input, ask(true, full - 1, open)}},
      {"a refusal for the limit leaves the activation: once one closes, it opens",
       {input, ask(true, full, too_many), ask(true, full - 1, open), ask(true, full - 1, refused)}},
  };
  for (const auto& c : cases) {
    UserActivation activation;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.input) {
        activation.user_input();
        continue;
      }
      EXPECT_EQ(activation.request_popup(step.gesture, step.open), step.want) << c.name << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace norva::guard
