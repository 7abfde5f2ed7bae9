// Which downloads a page may start by itself, and when a finished body is whole.
#include "norva/guard/downloads.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norva::guard {
namespace {

constexpr const char* site = "http://127.0.0.1:47180";
constexpr const char* other = "http://localhost:47180";

TEST(AutomaticDownloads, Decide) {
  using V = DownloadVerdict;
  const std::optional<bool> none, allow = true, block = false;
  struct Case {
    const char* site;
    bool first, input;
    std::optional<bool> remembered;
    V verdict;
  };
  const std::vector<Case> cases = {
      {site, true, false, none, V::save},     // the one allowance
      {site, false, false, none, V::ask},     // spent, and no input since
      {site, false, true, none, V::save},     // renewed by the user
      {site, true, false, block, V::refuse},  // a remembered block holds for the first one too
      {site, false, false, block, V::refuse},
      {site, false, true, block, V::save},    // the user's own download is not an automatic one
      {site, false, false, allow, V::save},
      {"", true, true, allow, V::refuse},     // a download no page can be named for
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide({c.site, c.first, c.input, c.remembered}), c.verdict)
        << c.site << " first=" << c.first << " input=" << c.input;
}

TEST(AutomaticDownloads, OneAllowancePerSiteRenewedOnlyByInput) {
  using V = DownloadVerdict;
  AutomaticDownloads downloads;
  EXPECT_EQ(downloads.admit(site, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(site, std::nullopt), V::ask);
  // Another site has its own, spent once as well; coming back earns the first nothing.
  EXPECT_EQ(downloads.admit(other, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(other, std::nullopt), V::ask);
  EXPECT_EQ(downloads.admit(site, std::nullopt), V::ask);
  // Input in one site renews that site's alone, for one download.
  downloads.user_input(other);
  downloads.user_input(other);
  EXPECT_EQ(downloads.admit(site, std::nullopt), V::ask);
  EXPECT_EQ(downloads.admit(other, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(other, std::nullopt), V::ask);
  // A question or a refusal spends nothing; a remembered block earns the site nothing either.
  EXPECT_EQ(downloads.admit("http://third.example", false), V::refuse);
  EXPECT_EQ(downloads.admit("http://third.example", std::nullopt), V::save);
  downloads.user_input("");  // input in a page without an origin renews nobody
  EXPECT_EQ(downloads.admit("", std::nullopt), V::refuse);
}

TEST(DownloadBody, WholeOnlyWithTheAnnouncedLength) {
  EXPECT_TRUE(whole({1000, false, 1000}));
  EXPECT_FALSE(whole({100000, false, 1000}));
  EXPECT_FALSE(whole({1000, false, 1001}));  // more than announced is not the file either
  EXPECT_TRUE(whole({0, false, 1000}));      // nothing announced: taken as it comes
  EXPECT_TRUE(whole({542, true, 51200}));    // the announced length is the wire's
}

}  // namespace
}  // namespace norva::guard
