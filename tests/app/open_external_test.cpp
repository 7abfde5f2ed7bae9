// `open_external` through the application's command table, with only the launch recorded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "desktop/src/lib.hpp"
#include "norva/core/error.hpp"

#include <set>

namespace pictavo {
namespace {

class RecordingLauncher final : public norva::shell::Launcher {
 public:
  void open(const std::string& target, const std::optional<std::string>& program) override {
    std::lock_guard lock(mutex);
    if (fail) throw norva::Error("No application is registered as handling this file (os error 1155)");
    opened.emplace_back(target, program);
  }
  std::mutex mutex;
  bool fail = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;
};

struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<bool, norva::Json>> got;

  norva::Responder responder() {
    return norva::Responder([this](bool ok, std::string json) {
      std::lock_guard lock(mutex);
      got.emplace_back(ok, norva::Json::parse(json));
      changed.notify_all();
    });
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; }));
  }
};

class OpenExternal : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  norva::shell::Shell shell{launcher};
  Answers answers;

  bool call(std::string name, norva::InvokeBody body,
            norva::Caller caller = {"main", "main", std::string(site_origin) + "/tools", false}) {
    norva::Invoke invoke{std::move(name), std::move(body), answers.responder(), std::move(caller)};
    return command_table(shell, invoke);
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
    answers.got.clear();
    ASSERT_TRUE(call("open_external", norva::Json{{"url", "https://example.org/x"}}, {"main", "main", c.url, c.local}));
    answers.wait_for(1);
    EXPECT_EQ(answers.got[0].first, c.admitted) << c.url;
    if (!c.admitted) {
      EXPECT_EQ(answers.got[0].second, "Command open_external not allowed by ACL") << c.url;
    }
  }
  EXPECT_EQ(launcher->opened.size(), 4u);
}

TEST_F(OpenExternal, TableTakesOnlyItsExactName) {
  for (const auto* name : {"Open_external", "open_external ", "open_externa", "plugin:open_external", ""})
    EXPECT_FALSE(call(name, norva::Json{{"url", "https://example.org"}})) << name;
  answers.got.clear();  // calls not taken are answered by the shell, not by the table
  EXPECT_TRUE(call("open_external", norva::Json{{"url", "https://example.org"}, {"extra", true}}));
  answers.wait_for(1);
  EXPECT_EQ(answers.got[0], (std::pair<bool, norva::Json>{true, nullptr}));
  EXPECT_EQ(launcher->opened.at(0).first, "https://example.org");
  EXPECT_EQ(launcher->opened.at(0).second, std::nullopt);
}

TEST_F(OpenExternal, RejectsWithExactTextsAndLaunchesNothing) {
  const std::string scope =
      "Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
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
      {norva::Json{{"url", "https://" + std::string(8u << 20, 'a')}}, "the address is longer than 32767 bytes"},
  };
  for (const auto& [body, text] : cases) ASSERT_TRUE(call("open_external", body));
  answers.wait_for(cases.size());
  std::multiset<std::string> expected, got;
  for (const auto& [body, text] : cases) expected.insert(text);
  for (const auto& [ok, value] : answers.got) {
    EXPECT_FALSE(ok);
    got.insert(value.get<std::string>());
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(OpenExternal, LaunchFailureCarriesTheSystemText) {
  launcher->fail = true;
  ASSERT_TRUE(call("open_external", norva::Json{{"url", "mailto:someone@example.org"}}));
  answers.wait_for(1);
  EXPECT_EQ(answers.got[0],
            (std::pair<bool, norva::Json>{false, "No application is registered as handling this file (os error 1155)"}));
}

TEST_F(OpenExternal, ManyCallsAtOnceAllSettle) {
  constexpr int n = 2000;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(call("open_external", norva::Json{{"url", "https://example.org/" + std::to_string(i)}}));
  answers.wait_for(n);
  EXPECT_EQ(launcher->opened.size(), static_cast<std::size_t>(n));
  for (const auto& [ok, value] : answers.got) EXPECT_TRUE(ok);
}

TEST(NewWindowScript, CarriesBothProductHosts) {
  const auto script = new_window_script();
  EXPECT_EQ(script.find("__PICTAVO_HOST__"), std::string::npos);
  EXPECT_NE(script.find("host = 'pictavo.app', wwwHost = 'www.pictavo.app';"), std::string::npos);
  EXPECT_TRUE(script.starts_with("(function () {"));
}

}  // namespace
}  // namespace pictavo
