// plugin:shell|open and its siblings, with only the launch itself recorded.
#include <gtest/gtest.h>

#include <stdexcept>

#include "norva/core/error.hpp"
#include "norva/shell/shell.hpp"
#include "tests/support/null_backend.hpp"
#include "tests/support/recording.hpp"

namespace norva::shell {
namespace {

class ShellOpen : public ::testing::Test {
 protected:
  std::shared_ptr<test::RecordingLauncher> launcher = std::make_shared<test::RecordingLauncher>();
  Shell shell{launcher};

  // Runs one call to its answer.
  std::pair<bool, Json> call(std::string command, InvokeBody body) {
    const test::Answers answers;
    shell.handle(Invoke{std::move(command), std::move(body), answers.responder(), {}});
    const auto got = answers.wait_for(1);
    if (got.empty()) throw std::runtime_error("the call was never answered");
    return {got[0].ok, got[0].value()};
  }
};

TEST_F(ShellOpen, DecodesScopesAndLaunches) {
  const std::string scope = OpenScope().refusal();
  const std::string path_arg = "invalid args `path` for command `open`: ";
  const std::string with_arg = "invalid args `with` for command `open`: ";
  const std::string longest_url = "https://x" + std::string(OpenScope::max_target_bytes - 9, 'a');
  struct Case {
    Json args;
    bool ok;
    Json value;
    std::optional<std::pair<std::string, std::optional<std::string>>> launched;
  };
  const std::vector<Case> cases = {
      {{{"path", "https://example.org"}}, true, nullptr, {{"https://example.org", std::nullopt}}},
      {{{"path", "mailto:ab"}, {"with", nullptr}}, true, nullptr, {{"mailto:ab", std::nullopt}}},
      {{{"path", "https://example.org"}, {"with", "Firefox"}}, true, nullptr, {{"https://example.org", "firefox"}}},
      {{{"path", "https://example.org"}, {"with", "GOOGLE Chrome"}},
       true,
       nullptr,
       {{"https://example.org", "google-chrome"}}},
      {{{"path", longest_url}}, true, nullptr, {{longest_url, std::nullopt}}},
      {{{"path", longest_url + "a"}}, false, "the address is longer than 32767 bytes", {}},
      {{{"path", "https://example.org"}, {"with", "NoSuch"}}, false, with_arg + "unknown program NoSuch", {}},
      {{{"path", "https://example.org"}, {"with", "fire fox"}}, false, with_arg + "unknown program fire fox", {}},
      {{{"path", "https://example.org"}, {"with", 5}},
       false,
       with_arg + "invalid type: integer `5`, expected a string",
       {}},
      {{{"path", "https://example.org"}, {"with", true}},
       false,
       with_arg + "invalid type: boolean `true`, expected a string",
       {}},
      {{{"path", "https://example.org"}, {"with", 1.5}},
       false,
       with_arg + "invalid type: floating point `1.5`, expected a string",
       {}},
      {{{"path", "https://example.org"}, {"with", Json::array()}},
       false,
       with_arg + "invalid type: sequence, expected a string",
       {}},
      {{{"path", "https://example.org"}, {"with", Json::object()}},
       false,
       with_arg + "invalid type: map, expected a string",
       {}},
      {Json::object(), false, path_arg + "command open missing required key path", {}},
      {{{"path", nullptr}}, false, path_arg + "invalid type: null, expected a string", {}},
      {{{"path", 5}}, false, path_arg + "invalid type: integer `5`, expected a string", {}},
      {{{"path", "/etc/passwd"}}, false, scope, {}},
      {{{"path", "file:///etc/passwd"}}, false, scope, {}},
      {{{"path", "\\\\server\\share"}}, false, scope, {}},
      {{{"path", "javascript:alert(1)"}}, false, scope, {}},
  };
  for (const auto& c : cases) {
    launcher->take();
    const auto [ok, value] = call("open", c.args);
    EXPECT_EQ(ok, c.ok) << c.args.dump().substr(0, 80);
    EXPECT_EQ(value, c.value) << c.args.dump().substr(0, 80);
    const auto opened = launcher->opened();
    if (c.launched) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], *c.launched);
    } else {
      EXPECT_TRUE(opened.empty()) << c.args.dump().substr(0, 80);
    }
  }
  launcher->fail_with("no handler for this address (gio error 1)");
  EXPECT_EQ(call("open", Json{{"path", "https://example.org/"}}),
            (std::pair<bool, Json>{false, "Scoped shell IO error: no handler for this address (gio error 1)"}));
  EXPECT_EQ(call("open", Bytes{1, 2}),
            (std::pair<bool, Json>{
                false, path_arg + "command open expected a value for key path but the IPC call used a bytes payload"}));
}

TEST_F(ShellOpen, ProcessCommandsExistButAreNotBuilt) {
  for (const auto* command : {"execute", "spawn", "stdin_write", "kill"}) {
    EXPECT_TRUE(shell.commands().has(command));
    EXPECT_EQ(call(command, Json::object()), (std::pair<bool, Json>{false, "plugin:shell|" + std::string(command) +
                                                                               " is not supported in this build"}));
  }
  EXPECT_FALSE(shell.commands().has("Open"));
}

TEST_F(ShellOpen, SettingsReplaceTheOpenScope) {
  auto app = Builder().build(Context());
  const Json settings = {{"open", "^https://docs\\.example\\.org/"}};
  shell.setup(*app, &settings);
  EXPECT_EQ(call("open", Json{{"path", "https://example.org/x"}}).second,
            OpenScope("^https://docs\\.example\\.org/").refusal());
  EXPECT_TRUE(call("open", Json{{"path", "https://docs.example.org/x"}}).first);
  const Json bad = {{"open", "(unclosed"}};
  EXPECT_THROW(shell.setup(*app, &bad), Error);
}

}  // namespace
}  // namespace norva::shell
