// A second window joins a running window's web process only when it shows the product site and
// answered at once.
#include "norva/guard/web_process.hpp"

#include <gtest/gtest.h>

namespace norva::guard {
namespace {

using std::chrono::milliseconds;

TEST(SecondWindowProcess, JoinsOnlyTheProductSitesProcessWhenItAnswersInTime) {
  const ProductSite site("http://127.0.0.1:47180");
  struct Case {
    const char* shown;
    std::optional<milliseconds> answered_in;
    WebProcess want;
  };
  const Case cases[] = {
      {"http://127.0.0.1:47180/", milliseconds(3), WebProcess::join},
      {"http://127.0.0.1:47180/tools?x#y", join_answer_limit, WebProcess::join},
      {"http://127.0.0.1:47180/", join_answer_limit + milliseconds(1), WebProcess::own},
      {"http://127.0.0.1:47180/", std::nullopt, WebProcess::own},  // hung, or ended
      // Another site's process runs what that site sends, however quickly it answers.
      {"http://localhost:47180/", milliseconds(1), WebProcess::own},
      {"https://127.0.0.1:47180/", milliseconds(1), WebProcess::own},
      {"http://127.0.0.1:47181/", milliseconds(1), WebProcess::own},
      {"about:blank", milliseconds(1), WebProcess::own},
      {"", milliseconds(1), WebProcess::own},  // nothing loaded yet
      {"http://localhost:47180/", std::nullopt, WebProcess::own},
  };
  for (const auto& c : cases)
    EXPECT_EQ(second_window_process(site, c.shown, c.answered_in), c.want)
        << c.shown << " " << (c.answered_in ? c.answered_in->count() : -1);
}

}  // namespace
}  // namespace norva::guard
