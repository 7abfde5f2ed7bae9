// Page calls as the shell routes them, from the raw bridge message to the answer.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "norva/core/app.hpp"
#include "tests/unit/null_backend.hpp"

namespace norva {
namespace {

class Echo final : public Extension {
 public:
  std::string_view name() const override { return "echo"; }
  std::string_view page_script() const override { return "echoScript();"; }
  bool knows(std::string_view command) const override { return command == "say"; }
  void setup(App&, const Json* settings) override { seen_settings = settings ? *settings : Json(); }
  void handle(Invoke call) override { call.responder.resolve({{"command", call.command}, {"args", std::get<Json>(call.body)}}); }
  Json seen_settings;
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
    auto echo = std::make_unique<Echo>();
    echo_ = echo.get();
    app_ = Builder()
               .plugin(std::move(echo))
               .invoke_handler([this](Invoke& call) {
                 if (call.command != "ping") return false;
                 taken_.push_back(call);  // answered later, as a task would
                 return true;
               })
               .build(std::move(context));
    const auto bridge = app_->page_scripts("T").front();
    const auto at = bridge.rfind("T, \"") + 4;
    key_ = bridge.substr(at, bridge.find('"', at) - at);
  }

  // Sends one message as the page-side bridge would; returns whether the shell took it.
  bool send(const std::string& header, std::optional<Bytes> bytes = std::nullopt) {
    return app_->receive(Caller{"main", "main", "https://pictavo.app/"}, header, std::move(bytes),
                         [this](bool ok, std::string json) { answers_.push_back({ok, Json::parse(json)}); });
  }
  bool call(std::string_view command, const Json& args = Json::object()) {
    return send(Json{{"cmd", command}, {"key", key_}, {"args", args}}.dump());
  }

  std::unique_ptr<App> app_;
  Echo* echo_ = nullptr;
  std::string key_;
  std::vector<Answer> answers_;
  std::vector<Invoke> taken_;
};

TEST_F(Dispatch, ExtensionSetupReceivesItsSettings) { EXPECT_EQ(echo_->seen_settings, Json({{"pattern", "x"}})); }

TEST_F(Dispatch, PageScriptsComeInInjectionOrder) {
  const auto scripts = app_->page_scripts("T");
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
       }) {
    answers_.clear();
    ASSERT_TRUE(call(c.command)) << c.command;
    ASSERT_EQ(answers_.size(), 1u) << c.command;
    EXPECT_FALSE(answers_[0].ok) << c.command;
    EXPECT_EQ(answers_[0].value, c.text) << c.command;
  }
}

TEST_F(Dispatch, PluginCommandsGetTheCommandPieceOnly) {
  ASSERT_TRUE(call("plugin:echo|say|extra", {{"a", 1}}));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].value, Json({{"command", "say"}, {"args", {{"a", 1}}}}));
}

TEST_F(Dispatch, WrongOrMissingKeyIsDroppedUnanswered) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send(Json{{"cmd", "ping"}, {"key", "0" + key_.substr(1)}}.dump()));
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
