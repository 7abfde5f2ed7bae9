// When a window reloads by itself after a failure, and when it stops: one table per decision.
#include "norva/core/recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norva::recovery {
namespace {

using std::chrono::seconds;

TEST(Recovery, FailedLoadsAreTriedAgainLaterEachTimeUpToAMinute) {
  const std::vector<int> want = {2, 5, 10, 30, 60, 60, 60};
  for (std::size_t attempts = 0; attempts < want.size(); ++attempts)
    EXPECT_EQ(retry_delay(attempts), seconds(want[attempts])) << attempts;
  EXPECT_EQ(retry_delay(static_cast<std::size_t>(-1)), seconds(60));
}

// Each case: the seconds at which reports come, and whether each one reloads.
struct Sequence {
  const char* what;
  std::vector<int> at;
  std::vector<bool> reload;
};

TEST(Recovery, AnEndedProcessIsReloadedUnlessItEndsThreeTimesInAMinute) {
  const Sequence cases[] = {
      {"one end", {0}, {true}},
      {"spread out", {0, 61, 122, 183}, {true, true, true, true}},
      {"a loop", {0, 1, 2, 3}, {true, true, false, false}},
      {"a minute apart exactly still counts", {0, 30, 60}, {true, true, false}},
      {"the oldest leaves the window", {0, 30, 61}, {true, true, true}},
      {"after a loop, a quiet minute starts again", {0, 1, 2, 100, 101}, {true, true, false, true, true}},
  };
  for (const auto& c : cases) {
    Crashes crashes;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_EQ(crashes.reload_after(start + seconds(c.at[i])), c.reload[i]) << c.what << ", end " << i;
  }
}

TEST(Recovery, AHungProcessIsReloadedOnItsSecondReportInARow) {
  const Sequence cases[] = {
      {"one report", {0}, {false}},
      {"reported again", {0, 5}, {false, true}},
      {"counted afresh after a reload", {0, 5, 10, 15}, {false, true, false, true}},
      {"answered in between", {0, 16, 20}, {false, false, true}},
      {"the gap exactly", {0, 15}, {false, true}},
  };
  for (const auto& c : cases) {
    Unresponsive hung;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_EQ(hung.reload_after(start + seconds(c.at[i])), c.reload[i]) << c.what << ", report " << i;
  }
  Unresponsive hung;
  const auto start = Clock::now();
  EXPECT_FALSE(hung.reload_after(start));
  hung.reset();  // a new document came meanwhile
  EXPECT_FALSE(hung.reload_after(start + seconds(1)));
  EXPECT_TRUE(hung.reload_after(start + seconds(2)));
}

}  // namespace
}  // namespace norva::recovery
