/*
 * Answers one call through two copies of a Responder and checks that the sink hears only the first
 * answer, resolve(1), and not the reject that follows.
 */
#include "norva/core/page_call.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace norva {
namespace {

TEST(Responder, FirstAnswerWins) {
  std::vector<std::pair<bool, std::string>> got;
  {
    Responder r([&](bool ok, std::string json) { got.emplace_back(ok, std::move(json)); });
    Responder copy = r;
    copy.resolve(1);
    r.reject("late");
    EXPECT_TRUE(r.answered());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<bool, std::string>{true, "1"}));
}

}  // namespace
}  // namespace norva
