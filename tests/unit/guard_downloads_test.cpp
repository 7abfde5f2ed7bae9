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
      {site, false, true, block, V::save},  // the user's own download is not an automatic one
      {site, false, false, allow, V::save},
      {"", true, true, allow, V::refuse},  // a download no page can be named for
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide({c.site, c.first, c.input, c.remembered}), c.verdict)
        << c.site << " first=" << c.first << " input=" << c.input;
}

TEST(AutomaticDownloads, OneAllowancePerSiteRenewedOnlyByInput) {
  using V = DownloadVerdict;
  AutomaticDownloads downloads;
  EXPECT_EQ(downloads.admit(DownloadCharge{site}, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(DownloadCharge{site}, std::nullopt), V::ask);
  // Another site has its own, spent once as well; coming back earns the first nothing.
  EXPECT_EQ(downloads.admit(DownloadCharge{other}, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(DownloadCharge{other}, std::nullopt), V::ask);
  EXPECT_EQ(downloads.admit(DownloadCharge{site}, std::nullopt), V::ask);
  // Input in one site renews that site's alone, for one download.
  downloads.user_input(other);
  downloads.user_input(other);
  EXPECT_EQ(downloads.admit(DownloadCharge{site}, std::nullopt), V::ask);
  EXPECT_EQ(downloads.admit(DownloadCharge{other}, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(DownloadCharge{other}, std::nullopt), V::ask);
  // A question or a refusal spends nothing; a remembered block earns the site nothing either.
  EXPECT_EQ(downloads.admit(DownloadCharge{"http://third.example"}, false), V::refuse);
  EXPECT_EQ(downloads.admit(DownloadCharge{"http://third.example"}, std::nullopt), V::save);
  downloads.user_input("");  // input in a page without an origin renews nobody
  EXPECT_EQ(downloads.admit(DownloadCharge{""}, std::nullopt), V::refuse);
}

TEST(DownloadCharge, TheFrameThatStartedItPays) {
  const std::string ad = "http://localhost:47180";
  struct Case {
    const char* rule;
    const char* address;
    std::optional<std::string> clicked;
    const char* referer;
    const char* page_site;
    const char* page_document;
    DownloadCharge charge;
  };
  const std::vector<Case> cases = {
      {"the site's own page",
       "http://127.0.0.1:47180/f",
       {},
       "http://127.0.0.1:47180/page",
       site,
       site,
       {site, false, false}},
      {"an ad frame in it pays for itself",
       "http://127.0.0.1:47180/f",
       {},
       "http://localhost:47180/ad.html",
       site,
       site,
       {ad, false, false}},
      {"a pop-up's own document costs its opener's site",
       "http://other.example/f",
       {},
       "http://other.example/p",
       site,
       "http://other.example",
       {site, false, false}},
      {"the user's click on the ad's link: the ad's, and the user's own",
       "http://127.0.0.1:47180/f",
       ad,
       "",
       site,
       site,
       {ad, true, false}},
      {"no Referer: the site, or a frame in it", "http://127.0.0.1:47180/f", {}, "", site, site, {site, false, true}},
      {"a Referer that is no address names nobody", "data:,x", {}, "about:blank", site, site, {site, false, true}},
      {"a blob: address is its maker's", "blob:http://localhost:47180/8f0c", {}, "", site, site, {ad, false, false}},
      {"the site's own blob", "blob:http://127.0.0.1:47180/8f0c", {}, "", site, site, {site, false, false}},
  };
  for (const auto& c : cases) {
    const auto charge = charge_download(c.address, c.clicked, c.referer, c.page_site, c.page_document);
    EXPECT_EQ(charge.site, c.charge.site) << c.rule;
    EXPECT_EQ(charge.clicked, c.charge.clicked) << c.rule;
    EXPECT_EQ(charge.unnamed, c.charge.unnamed) << c.rule;
  }
}

TEST(AutomaticDownloads, TheSitesClicksAndAnswersAreNotAFramesAndAnUnnamedChargeHasItsOwn) {
  using V = DownloadVerdict;
  AutomaticDownloads downloads;
  const DownloadCharge ad{"http://localhost:47180"};
  EXPECT_EQ(downloads.admit(ad, std::nullopt), V::save) << "one by itself";
  downloads.user_input(site);
  EXPECT_EQ(downloads.admit(ad, std::nullopt), V::ask) << "the site's click earns the ad nothing";
  EXPECT_EQ(downloads.admit(DownloadCharge{ad.site, true}, std::nullopt), V::save) << "the user's click on its link";
  const DownloadCharge unnamed{site, false, true};
  EXPECT_EQ(downloads.admit(DownloadCharge{site}, std::nullopt), V::save);
  EXPECT_EQ(downloads.admit(unnamed, std::nullopt), V::save) << "an allowance of its own";
  downloads.user_input(site);
  EXPECT_EQ(downloads.admit(unnamed, true), V::ask) << "neither the site's input nor the site's answer";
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
