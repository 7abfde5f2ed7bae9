// The app: page calls as it routes them, from the raw bridge message to the answer; declared
// windows and the set-up hook at start.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "norva/core/acl.hpp"
#include "norva/core/app.hpp"
#include "norva/core/error.hpp"
#include "tests/support/fatal.hpp"
#include "tests/support/null_backend.hpp"

namespace norva {
namespace {

class Echo final : public Extension {
 public:
  const CommandList& commands() const override { return list; }
  std::string_view page_script() const override { return "echoScript();"; }
  void setup(App&, const Json* settings) override { seen_settings = settings ? *settings : Json(); }
  void handle(Invoke call) override {
    call.responder.resolve({{"command", call.command}, {"args", std::get<Json>(call.body)}});
  }
  Json seen_settings;
  static constexpr std::string_view say[] = {"say"};
  static constexpr CommandList list{"echo", "echo", say, {}};
};

struct Answer {
  bool ok;
  Json value;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Context context;
    context.config.plugins = {{"echo", {{"pattern", "x"}}}};
    context.config.app.with_global_api = true;
    context.global_api_scripts = {"globalApi();"};
    for (const auto* name : {"plugin:echo|say", "plugin:echo|say|extra", "plugin:echo|shout", "plugin:echo",
                             "plugin:nosuch|x", "plugin:Echo|say"}) {
      Grant grant;
      grant.windows = {"main"};
      context.capabilities.allowed[name].push_back(grant);
    }
    auto echo = std::make_unique<Echo>();
    echo_ = echo.get();
    app_ = Builder()
               .plugin(std::move(echo))
               .command({"ping",
                         {.packaged_pages = true},
                         [this](Invoke call) {
                           taken_.push_back(std::move(call));  // answered later, as a task would
                         }})
               .command({"site_only",
                         {.sites = {"https://example.org"}},
                         [](Invoke call) { call.responder.resolve("ran"); }})
               .build(std::move(context));
    host_ = &test::host();
    key_ = test::invoke_key(*host_);
  }

  // Sends one message as the page-side bridge would; returns whether the shell took it.
  bool send(const std::string& header, std::optional<Bytes> bytes = std::nullopt) {
    return host_->receive(caller_, header, std::move(bytes), [this](bool ok, std::string json) {
      answers_.push_back({ok, Json::parse(json)});
    });
  }
  bool call(std::string_view command, const Json& args = Json::object()) {
    return send(Json{{"cmd", command}, {"key", key_}, {"args", args}}.dump());
  }

  Caller caller_{"main", "main", "norva://localhost/index.html"};
  std::unique_ptr<App> app_;
  BackendHost* host_ = nullptr;
  Echo* echo_ = nullptr;
  std::string key_;
  std::vector<Answer> answers_;
  std::vector<Invoke> taken_;
};

TEST_F(Dispatch, ExtensionSetupReceivesItsSettings) { EXPECT_EQ(echo_->seen_settings, Json({{"pattern", "x"}})); }

TEST_F(Dispatch, PageScriptsComeInInjectionOrder) {
  const auto scripts = host_->page_scripts("T");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find("__NORVA_INTERNALS__"), std::string::npos);
  EXPECT_EQ(scripts[1], "(function () { echoScript(); })();");
  EXPECT_EQ(scripts[2], "globalApi();");
}

TEST_F(Dispatch, CommandTableTakesItsCallAndAnswersLater) {
  ASSERT_TRUE(call("ping", {{"n", 1}}));
  ASSERT_EQ(taken_.size(), 1u);
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(std::get<Json>(taken_[0].body), Json({{"n", 1}}));
  EXPECT_EQ(taken_[0].caller.window_label, "main");
  taken_[0].responder.resolve(nullptr);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_TRUE(answers_[0].ok);
  EXPECT_EQ(answers_[0].value, nullptr);
}

TEST_F(Dispatch, RefusalsCarryTheirExactTexts) {
  struct Case {
    std::string command, text;
  };
  for (const auto& c : {
           Case{"Ping", "Command Ping not found"},  // byte for byte
           Case{"ping ", "Command ping  not found"},
           Case{"", "Command  not found"},
           Case{"plugin:nosuch|x", "plugin nosuch not found"},
           Case{"plugin:echo|shout", "Command shout not found"},
           Case{"plugin:echo", "Command  not found"},
           Case{"plugin:Echo|say", "plugin Echo not found"},
           Case{std::string(100000, 'x'), "Command " + std::string(100000, 'x') + " not found"},
           Case{"plugin:" + std::string(100000, 'x'),
                "Command plugin:" + std::string(100000, 'x') + " not allowed by ACL"},
           Case{"plugin:|||", "Command plugin:||| not allowed by ACL"},
           Case{"\u00e9\n\t", "Command \u00e9\n\t not found"},
       }) {
    answers_.clear();
    ASSERT_TRUE(call(c.command)) << c.command;
    ASSERT_EQ(answers_.size(), 1u) << c.command;
    EXPECT_FALSE(answers_[0].ok) << c.command;
    EXPECT_EQ(answers_[0].value, c.text) << c.command;
  }
}

TEST_F(Dispatch, AdmissionDecidesByTheCallersRealOriginAndWindow) {
  struct Case {
    std::string window, url, command;
    std::optional<std::string> refusal;  // nothing: admitted
  };
  const std::string acl = "Command plugin:echo|say not allowed by ACL";
  for (const auto& c : std::vector<Case>{
           {"main", "norva://localhost/", "plugin:echo|say", std::nullopt},
           {"main", "norva://localhost/deep/page.html?x#y", "plugin:echo|say", std::nullopt},
           {"main", "https://pictavo.app/", "plugin:echo|say", acl},     // remote
           {"main", "http://norva.localhost/", "plugin:echo|say", acl},  // not this back end's local origin
           {"main", "about:blank", "plugin:echo|say", acl},
           {"other", "norva://localhost/", "plugin:echo|say", acl},  // another window
           {"Main", "norva://localhost/", "plugin:echo|say", acl},   // labels are case-sensitive
           {"main", "norva://localhost/", "plugin:ECHO|say", "Command plugin:ECHO|say not allowed by ACL"},
           {"main", "norva://localhost/", "plugin:nosuch|y", "Command plugin:nosuch|y not allowed by ACL"},
           {"main", "norva://localhost/", "plugin:nosuch|x", "plugin nosuch not found"},
           // Application commands skip the capability set (their senders are their own).
           {"main", "https://example.org/", "site_only", std::nullopt},
       }) {
    answers_.clear();
    taken_.clear();
    caller_ = Caller{c.window, c.window, c.url};
    ASSERT_TRUE(call(c.command));
    if (c.refusal) {
      ASSERT_EQ(answers_.size(), 1u) << c.command << " " << c.url;
      EXPECT_EQ(answers_[0].value, *c.refusal) << c.window << " " << c.url;
    } else {
      EXPECT_TRUE(answers_.empty() ? !taken_.empty() : answers_[0].ok) << c.window << " " << c.url;
    }
  }
}

// Application commands pass no capability set: each states who may call it, and the shell
// holds every call to that before the command runs.
TEST_F(Dispatch, AnApplicationCommandRunsOnlyForTheSendersItNames) {
  const std::string refused = "Command site_only not allowed by ACL";
  struct Case {
    std::string url;
    std::string command;
    Json answer;
  };
  for (const auto& c : std::vector<Case>{
           {"https://example.org/tools", "site_only", "ran"},
           {"https://www.example.org/", "site_only", "ran"},
           {"https://a.b.example.org/x?y#z", "site_only", "ran"},
           {"http://example.org/", "site_only", refused},        // another scheme
           {"https://example.org:8443/", "site_only", refused},  // another port
           {"https://evilexample.org/", "site_only", refused},
           {"https://example.org.evil.test/", "site_only", refused},
           {"norva://localhost/index.html", "site_only", refused},  // packaged pages are not named
           {"about:blank", "site_only", refused},
           {"https://example.org/", "nosuch", "Command nosuch not found"},
       }) {
    caller_ = Caller{"main", "main", c.url};
    answers_.clear();
    ASSERT_TRUE(call(c.command));
    ASSERT_EQ(answers_.size(), 1u) << c.url;
    EXPECT_EQ(answers_[0].value, c.answer) << c.url;
    EXPECT_EQ(answers_[0].ok, c.answer == "ran") << c.url;
  }
  // And the other way round: a command for packaged pages only.
  caller_ = Caller{"main", "main", "https://example.org/"};
  answers_.clear();
  ASSERT_TRUE(call("ping"));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].value, "Command ping not allowed by ACL");
  EXPECT_TRUE(taken_.empty());
}

TEST_F(Dispatch, PluginCommandsGetTheCommandPieceOnly) {
  ASSERT_TRUE(call("plugin:echo|say|extra", {{"a", 1}}));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].value, Json({{"command", "say"}, {"args", {{"a", 1}}}}));
}

TEST_F(Dispatch, WrongOrMissingKeyIsDroppedUnanswered) {
  auto near_miss = key_;
  near_miss.back() = near_miss.back() == '0' ? '1' : '0';
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send(Json{{"cmd", "ping"}, {"key", near_miss}}.dump()));
  EXPECT_FALSE(send(Json{{"cmd", "ping"}, {"key", ""}}.dump()));
  EXPECT_FALSE(send(Json{{"cmd", "ping"}}.dump()));
  EXPECT_FALSE(send("not json"));
  const auto log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(taken_.empty());
  EXPECT_EQ(log.find(key_), std::string::npos) << "the run's key must not be logged";
  EXPECT_NE(log.find("wrong invoke key"), std::string::npos);
}

TEST_F(Dispatch, UnansweredTakenCallIsRejectedWhenDropped) {
  ASSERT_TRUE(call("ping"));
  taken_.clear();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_FALSE(answers_[0].ok);
}

// A page that keeps calls waiting hits a bound; answers free room; a closed view's calls know it.
TEST_F(Dispatch, EachViewMayWaitForABoundedNumberOfAnswers) {
  for (std::size_t i = 0; i < PageCalls::max_in_flight; ++i) ASSERT_TRUE(call("ping"));
  EXPECT_TRUE(answers_.empty());
  ASSERT_TRUE(call("ping"));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].value, "too many calls in flight: a page may wait for at most 1024 answers at once");
  EXPECT_EQ(taken_.size(), PageCalls::max_in_flight);

  caller_ = Caller{"other", "other", "norva://localhost/"};  // another view has its own room
  ASSERT_TRUE(call("ping"));
  EXPECT_EQ(taken_.size(), PageCalls::max_in_flight + 1);
  caller_ = Caller{"main", "main", "norva://localhost/"};

  taken_.front().responder.resolve(nullptr);
  ASSERT_TRUE(call("ping"));
  EXPECT_EQ(taken_.size(), PageCalls::max_in_flight + 2);
  EXPECT_FALSE(taken_.front().responder.page_closed());
  host_->on_view_closed("main");
  EXPECT_TRUE(taken_.front().responder.page_closed());
  EXPECT_FALSE(taken_[PageCalls::max_in_flight].responder.page_closed());  // the other view's
}

TEST(App, OpensTheDeclaredWindowsInOrderBeforeTheSetupHook) {
  Context context;
  for (const auto* label : {"first", "second", "third"}) {
    WindowConfig window;
    window.label = label;
    window.url = std::string("https://example.org/") + label;
    context.config.app.windows.push_back(window);
  }
  std::vector<std::string> seen_by_hook;
  auto app = Builder()
                 .setup([&](App& a) {
                   for (const auto& w : test::NullBackend::last().windows) seen_by_hook.push_back(w.label);
                   WindowConfig own;
                   own.label = "hook";
                   a.create_window(own);
                 })
                 .build(std::move(context));
  auto& backend = test::NullBackend::last();
  EXPECT_TRUE(backend.windows.empty()) << "nothing opens before the loop is ready";
  backend.host().on_ready();
  EXPECT_EQ(seen_by_hook, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_EQ(backend.windows.size(), 4u);
  EXPECT_EQ(backend.windows[0].url, "https://example.org/first");
  EXPECT_EQ(backend.windows[3].label, "hook");
}

TEST(App, KeepsTheWindowsAndEndsTheRunWhenTheLastCloses) {
  auto app = Builder().build(Context());
  auto& backend = test::NullBackend::last();
  for (const auto* label : {"main", "tools", "main-2"}) {
    WindowConfig window;
    window.label = label;
    app->create_window(window);
  }
  WindowConfig again;
  again.label = "tools";
  EXPECT_THROW(
      {
        try {
          app->create_window(again);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "a window with the label `tools` already exists");
          throw;
        }
      },
      Error);
  EXPECT_EQ(backend.windows.size(), 3u) << "the back end never saw the second `tools`";
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"main", "tools", "main-2"}));

  backend.host().on_window_closed("tools");
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"main", "main-2"}));
  app->create_window(again);  // its label is free again
  for (const auto* label : {"main", "tools"}) backend.host().on_window_closed(label);
  EXPECT_EQ(backend.quits, 0);
  backend.host().on_window_closed("main-2");
  EXPECT_EQ(backend.quits, 1);
  EXPECT_TRUE(app->window_labels().empty());
}

TEST(AppDeathTest, SetupHookErrorIsFatal) {
  EXPECT_EXIT(
      {
        auto app = Builder().setup([](App&) { throw Error("window refused"); }).build(Context());
        test::host().on_ready();
      },
      test::fatally_stopped(), "^Failed to setup app: error encountered during setup hook: window refused\n$");
}

}  // namespace
}  // namespace norva
