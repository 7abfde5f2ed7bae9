// When a window reloads by itself after a failure, asks, or stops: one table per decision.
#include "norva/core/recovery.hpp"

#include <gtest/gtest.h>

#include <optional>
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

// Each case: the seconds at which hang reports come, and whether each one asks; `wait_at` the
// report after which the user answers Wait (none: the question stays open).
struct Hang {
  const char* what;
  std::vector<int> at;
  std::vector<bool> ask;
  std::optional<std::size_t> wait_after;
};

TEST(Recovery, AHungPageAsksOncePerHangAndAgainOnlyLongAfterAWait) {
  const Hang cases[] = {
      {"the first report asks", {0}, {true}, std::nullopt},
      {"repeats while the question is open", {0, 5, 10, 60}, {true, false, false, false}, std::nullopt},
      {"still hung long after a Wait", {0, 5, 35, 40}, {true, false, true, false}, 0},
      {"the wait exactly", {0, 30}, {true, true}, 0},
      {"soon after a Wait", {0, 10, 20, 29}, {true, false, false, false}, 0},
  };
  for (const auto& c : cases) {
    Unresponsive hung;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(hung.ask(start + seconds(c.at[i])), c.ask[i]) << c.what << ", report " << i;
      if (c.wait_after == i) hung.waited(start + seconds(c.at[i]));
    }
  }
  // The page answers again (or is reloaded): the next hang asks at once, even right after a Wait.
  Unresponsive hung;
  const auto start = Clock::now();
  EXPECT_TRUE(hung.ask(start));
  hung.waited(start + seconds(1));
  hung.reset();
  EXPECT_TRUE(hung.ask(start + seconds(2)));
  EXPECT_TRUE(hung.asking());
}

TEST(Recovery, AHangIsOverWhenItsReportsStop) {
  Unresponsive hung;
  const auto start = Clock::now();
  EXPECT_FALSE(hung.over(start + seconds(100)));  // never hung
  hung.ask(start);
  hung.ask(start + seconds(5));
  EXPECT_FALSE(hung.over(start + seconds(20)));
  EXPECT_TRUE(hung.over(start + seconds(21)));
  hung.waited(start + seconds(21));
  EXPECT_FALSE(hung.over(start + seconds(60)));  // no question open: nothing to close
}

// Each kind of failure has its own budget: one failing often stops only its own recovery.
TEST(Recovery, EachKindOfFailureIsCountedOnItsOwn) {
  struct Case {
    const char* what;
    std::vector<Failure> failures;  // a second apart
    std::vector<Response> responses;
  };
  using enum Failure;
  using R = Response;
  const Case cases[] = {
      {"a frame's end leaves the page to the engine",
       {frame_renderer_ended, frame_renderer_ended, frame_renderer_ended},
       {R::nothing, R::nothing, R::nothing}},
      {"two frame ends, then the browser",
       {frame_renderer_ended, frame_renderer_ended, browser_ended},
       {R::nothing, R::nothing, R::remake}},
      {"two frame ends, then the page's renderer",
       {frame_renderer_ended, frame_renderer_ended, page_renderer_ended},
       {R::nothing, R::nothing, R::reload_later}},
      {"renderer loop",
       {page_renderer_ended, page_renderer_ended, page_renderer_ended},
       {R::reload_later, R::reload_later, R::leave}},
      {"renderer ends do not use up the browser's",
       {page_renderer_ended, page_renderer_ended, browser_ended, browser_ended},
       {R::reload_later, R::reload_later, R::remake, R::remake}},
      {"browser loop", {browser_ended, browser_ended, browser_ended}, {R::remake, R::remake, R::stop}},
      {"hangs ask once, and a crash ends the hang",
       {page_hung, page_hung, page_renderer_ended, page_hung},
       {R::ask, R::nothing, R::reload_later, R::ask}},
      {"a hang is not an end",
       {page_hung, page_renderer_ended, page_renderer_ended},
       {R::ask, R::reload_later, R::reload_later}},
  };
  for (const auto& c : cases) {
    Policy policy;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.failures.size(); ++i)
      EXPECT_EQ(policy.on(c.failures[i], start + seconds(static_cast<int>(i))), c.responses[i]) << c.what << ", " << i;
  }
}

// The two reports of a browser process's end, in every order the runtime may give them.
TEST(Recovery, ABrowserEndIsAnsweredOnItsSecondReport) {
  using R = BrowserEnd::Report;
  struct Case {
    const char* what;
    std::vector<R> reports;
    std::vector<bool> first, remake;
  };
  const Case cases[] = {
      {"failed, then exited", {R::failed, R::exited}, {true, false}, {false, true}},
      {"exited, then failed", {R::exited, R::failed}, {true, false}, {false, true}},
      {"failed for each of two web views, then exited",
       {R::failed, R::failed, R::exited},
       {true, false, false},
       {false, false, true}},
      {"exited twice", {R::exited, R::exited}, {true, false}, {false, false}},
  };
  for (const auto& c : cases) {
    BrowserEnd end;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      const auto next = end.report(c.reports[i]);
      EXPECT_EQ(next.first, c.first[i]) << c.what << ", " << i;
      EXPECT_EQ(next.remake, c.remake[i]) << c.what << ", " << i;
    }
  }
  BrowserEnd end;
  end.report(R::exited);
  EXPECT_TRUE(end.exited_alone());
  end.report(R::failed);
  EXPECT_FALSE(end.exited_alone());
  end.clear();  // made again: the next report is of the next end
  EXPECT_FALSE(end.ending());
  EXPECT_TRUE(end.report(R::failed).first);
}

}  // namespace
}  // namespace norva::recovery
