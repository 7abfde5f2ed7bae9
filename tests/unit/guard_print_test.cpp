// Script-made print dialogs: one at a time, then the user's input or a doubling wait.
#include "norva/guard/print.hpp"

#include <gtest/gtest.h>

namespace norva::guard {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives the limit on script-made print dialogs with times passed in by hand, so no test sleeps. A
// dialog that was shown must be dismissed before another can be; each dismissal starts a wait that
// doubles, and user input lifts the wait and resets it.
TEST(ScriptPrints, APrintLoopWaitsLongerEachTimeAndTheUsersInputLetsOneThrough) {
  ScriptPrints prints;
  auto now = Clock::now();
  EXPECT_TRUE(prints.show(now)) << "the first";
  EXPECT_FALSE(prints.show(now)) << "one at a time";
  // The loop: print again 10 ms after each cancel.
  for (const auto wait : {seconds(1), seconds(2), seconds(4), seconds(8)}) {
    prints.dismissed(now);
    now += milliseconds(10);
    EXPECT_FALSE(prints.show(now)) << "again at once, after " << wait.count();
    // 10 ms too early: in the first round this is 10 + 1000 - 20 = 990 ms after the dismissal, and
    // the wait is 1000 ms.
    EXPECT_FALSE(prints.show(now + wait - milliseconds(20)));
    now += wait;
    EXPECT_TRUE(prints.show(now)) << "after " << wait.count() << " s";
  }
  prints.dismissed(now);
  prints.user_input();
  EXPECT_TRUE(prints.show(now + milliseconds(10))) << "the user's click lets the next through";
  prints.dismissed(now);
  EXPECT_FALSE(prints.show(now + milliseconds(500)));
  EXPECT_TRUE(prints.show(now + seconds(1))) << "and the wait starts over";
}

TEST(ScriptPrints, TheWaitStopsGrowing) {
  ScriptPrints prints;
  auto now = Clock::now();
  // Without a cap, the twentieth wait would be 2^19 seconds; here longest_delay is enough after
  // every dismissal.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(prints.show(now));
    prints.dismissed(now);
    now += ScriptPrints::longest_delay;
  }
  EXPECT_TRUE(prints.show(now));
}

}  // namespace
}  // namespace norva::guard
