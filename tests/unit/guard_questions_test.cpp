// The prompt bar's input delay and how often a page may ask.
#include "norva/guard/questions.hpp"

#include <gtest/gtest.h>

namespace norva::guard {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Covers three limits on how a page can press the user: answers count only after a question has
// been visible for half a second, repeated refusals end a kind of question for the document, and a
// notice appears at most once a minute for each site. Times are fixed points passed in, so the
// exact boundaries can be tested.
TEST(Questions, ButtonsWaitUntilTheQuestionHasBeenSeen) {
  const Clock::time_point shown{seconds(100)};
  EXPECT_FALSE(takes_answers(shown, shown));
  EXPECT_FALSE(takes_answers(shown, shown + milliseconds(150)));  // a double click's second press
  EXPECT_FALSE(takes_answers(shown, shown + milliseconds(499)));
  EXPECT_TRUE(takes_answers(shown, shown + milliseconds(500)));
  EXPECT_FALSE(takes_answers(shown, shown - milliseconds(1)));  // a clock read before the change
}

TEST(Questions, ThreeRefusalsOfAKindEndTheDocumentsQuestionsOfThatKind) {
  Refusals refusals;
  for (int i = 0; i < Refusals::limit; ++i) {
    // Checked before each refusal is recorded, so the kind is still open after limit - 1 refusals
    // and closes with the last one.
    EXPECT_FALSE(refusals.spent("external-address")) << i;
    refusals.refused("external-address");
  }
  EXPECT_TRUE(refusals.spent("external-address"));
  EXPECT_FALSE(refusals.spent("notifications"));
  refusals.new_document();
  EXPECT_FALSE(refusals.spent("external-address"));
}

TEST(Questions, TheNoHandlerMessageAtMostOnceAMinutePerSite) {
  NoticeLimit limit;
  const Clock::time_point t{seconds(1000)};
  EXPECT_TRUE(limit.allow("http://a.example", t));
  EXPECT_FALSE(limit.allow("http://a.example", t + seconds(1)));
  EXPECT_TRUE(limit.allow("http://b.example", t + seconds(1)));
  // The refused tries at 1 and 59 seconds do not restart the minute, or the next call at 60
  // seconds would fail.
  EXPECT_FALSE(limit.allow("http://a.example", t + seconds(59)));
  EXPECT_TRUE(limit.allow("http://a.example", t + seconds(60)));
  // The notice allowed at 60 seconds starts a new minute, so one second later is too soon again.
  EXPECT_FALSE(limit.allow("http://a.example", t + seconds(61)));
}

}  // namespace
}  // namespace norva::guard
