// `open_external` through the application's command table, with only the launch recorded.
#include <gtest/gtest.h>

#include <set>

#include "desktop/commands.hpp"
#include "desktop/setup_hook.hpp"
#include "desktop/site.hpp"
#include "norva/core/app.hpp"
#include "norva/core/acl.hpp"
#include "norva/core/error.hpp"
#include "norva/shell/open_scope.hpp"
#include "tests/support/recording.hpp"

namespace pictavo {
namespace {

class OpenExternal : public ::testing::Test {
 protected:
  std::shared_ptr<norva::test::RecordingLauncher> launcher = std::make_shared<norva::test::RecordingLauncher>();
  norva::shell::Shell shell{launcher};
  norva::test::Answers answers;

  // Waits for `n` answers; fewer means some call was never answered.
  std::vector<norva::test::Answer> answered(std::size_t n) {
    auto got = answers.wait_for(n);
    EXPECT_EQ(got.size(), n);
    return got;
  }

  void call(std::string name, norva::InvokeBody body,
            norva::Caller caller = {"main", "main", std::string(site_origin) + "/tools", false}) {
    const norva::AppCommand commands[] = {open_external_command(shell)};
    norva::run_command(commands, {std::move(name), std::move(body), answers.responder(), std::move(caller)});
  }
};

// Any page can be reached in the main window; only the product site's own pages and packaged
// pages may launch addresses.
TEST_F(OpenExternal, OnlyTheProductSiteAndPackagedPagesMayCall) {
  const std::string site(site_origin);  // https://pictavo.app in this build
  ASSERT_EQ(site, "https://pictavo.app");
  struct Case {
    std::string url;
    bool local;
    bool admitted;
  };
  for (const auto& c : std::vector<Case>{
           {"https://pictavo.app/", false, true},
           {"https://www.pictavo.app/tools?x#y", false, true},
           {"https://api.eu.pictavo.app/", false, true},
           {"norva://localhost/index.html", true, true},
           {"https://example.org/", false, false},
           {"https://evilpictavo.app/", false, false},
           {"https://pictavo.app.example.org/", false, false},
           {"http://pictavo.app/", false, false},
           {"https://pictavo.app:8443/", false, false},
           {"about:blank", false, false},
           {"", false, false},
       }) {
    answers.clear();
    call("open_external", norva::Json{{"url", "https://example.org/x"}}, {"main", "main", c.url, c.local});
    const auto got = answered(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ok, c.admitted) << c.url;
    if (!c.admitted) {
      EXPECT_EQ(got[0].value(), norva::acl_refusal("open_external")) << c.url;
    }
  }
  EXPECT_EQ(launcher->opened().size(), 4u);
}

TEST_F(OpenExternal, OnlyItsExactNameRunsIt) {
  for (const std::string name : {"Open_external", "open_external ", "open_externa", "plugin:open_external", ""}) {
    answers.clear();
    call(name, norva::Json{{"url", "https://example.org"}});
    EXPECT_EQ(answered(1),
              (std::vector<norva::test::Answer>{{false, norva::Json("Command " + name + " not found").dump()}}))
        << name;
  }
  EXPECT_TRUE(launcher->opened().empty());
  answers.clear();
  call("open_external", norva::Json{{"url", "https://example.org"}, {"extra", true}});
  EXPECT_EQ(answered(1), (std::vector<norva::test::Answer>{{true, "null"}}));
  EXPECT_EQ(launcher->opened(), (std::vector<norva::test::Launch>{{"https://example.org", std::nullopt}}));
}

TEST_F(OpenExternal, RejectsWithExactTextsAndLaunchesNothing) {
  const std::string scope = norva::OpenScope().refusal();
  const std::vector<std::pair<norva::InvokeBody, std::string>> cases = {
      {norva::Json::object(),
       "invalid args `url` for command `open_external`: command open_external missing required key url"},
      {norva::Json{{"url", 5}},
       "invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string"},
      {norva::Bytes{104, 116},
       "invalid args `url` for command `open_external`: command open_external expected a value for key url but "
       "the IPC call used a bytes payload"},
      {norva::Json{{"url", "https://a"}}, scope},
      {norva::Json{{"url", "HTTPS://example.org"}}, scope},
      {norva::Json{{"url", "file:///etc/passwd"}}, scope},
      {norva::Json{{"url", "javascript:alert(1)"}}, scope},
      {norva::Json{{"url", "https://a\nb"}}, scope},
      {norva::Json{{"url", std::string("https://ab\0c", 12)}}, "the address contains a NUL character"},
      {norva::Json{{"url", "https://" + std::string(8u << 20, 'a')}}, norva::OpenScope::too_long()},
  };
  for (const auto& [body, text] : cases) call("open_external", body);
  std::multiset<std::string> expected, got;
  for (const auto& [body, text] : cases) expected.insert(text);
  for (const auto& answer : answered(cases.size())) {
    EXPECT_FALSE(answer.ok);
    got.insert(answer.value().get<std::string>());
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(launcher->opened().empty());
}

TEST_F(OpenExternal, LaunchFailureCarriesTheSystemText) {
  launcher->fail_with("No application is registered as handling this file (os error 1155)");
  call("open_external", norva::Json{{"url", "mailto:someone@example.org"}});
  const auto got = answered(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].ok);
  EXPECT_EQ(got[0].value(), "No application is registered as handling this file (os error 1155)");
}

TEST_F(OpenExternal, ManyCallsAtOnceAllSettle) {
  constexpr int n = 2000;
  for (int i = 0; i < n; ++i) call("open_external", norva::Json{{"url", "https://example.org/" + std::to_string(i)}});
  for (const auto& answer : answered(n)) EXPECT_TRUE(answer.ok);
  EXPECT_EQ(launcher->opened().size(), static_cast<std::size_t>(n));
}

TEST(NewWindowScript, IsCalledWithTheProductHost) { EXPECT_TRUE(new_window_script().ends_with(R"(("pictavo.app");)")); }

}  // namespace
}  // namespace pictavo
