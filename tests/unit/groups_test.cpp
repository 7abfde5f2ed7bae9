// The shell's core command groups, called as a local page of "main" would call them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "norva/core/app.hpp"
#include "norva/core/groups/groups.hpp"
#include "tests/support/null_backend.hpp"

namespace norva {
namespace {

// A path written with forward slashes, as the platform writes it.
std::string native(const char* path) { return std::filesystem::path(path).make_preferred().string(); }

TEST(CoreGroups, AnswerWhatIsCheapAndRefuseTheRestByName) {
  Context context;
  context.package.name = "Pictavo";
  context.package.version = SemVer::parse("1.0.0");
  context.config.identity.identifier = "com.pictavo.desktop";
  context.default_window_icon = Image{2, 1, {0x47, 0x55, 0x69, 0xFF, 0, 0, 0, 0}};
  struct Case {
    std::string command;
    Json args;
    bool ok;
    Json value;
  };
  const std::vector<Case> cases = {
      {"plugin:app|name", Json::object(), true, "Pictavo"},
      {"plugin:app|version", Json::object(), true, "1.0.0"},
      {"plugin:app|identifier", Json::object(), true, "com.pictavo.desktop"},
      {"plugin:app|norva_version", Json::object(), true, std::string(norva_version)},
      {"plugin:app|bundle_type", Json::object(), true, nullptr},
      {"plugin:app|default_window_icon",
       Json::object(),
       true,
       {{"width", 2}, {"height", 1}, {"rgba", {0x47, 0x55, 0x69, 0xFF, 0, 0, 0, 0}}}},
      {"plugin:window|title", Json::object(), true, "Main title"},
      {"plugin:window|inner_size", Json::object(), true, {{"width", 1280}, {"height", 900}}},
      {"plugin:window|is_maximized", Json::object(), true, false},
      {"plugin:window|title", {{"label", "nosuch"}}, false, "window not found"},
      {"plugin:window|get_all_windows", Json::object(), true, {"main"}},
      {"plugin:window|internal_toggle_maximize", Json::object(), true, nullptr},
      {"plugin:webview|get_all_webviews", Json::object(), true,
       Json::array({{{"label", "main"}, {"windowLabel", "main"}}})},
      // Results use the platform's own separators.
      {"plugin:path|join", {{"paths", {"/a", "b/../c", "d.txt"}}}, true, native("/a/c/d.txt")},
      {"plugin:path|basename", {{"path", "/a/b.tar.gz"}}, true, "b.tar.gz"},
      {"plugin:path|extname", {{"path", "/a/b.tar.gz"}}, true, "gz"},
      {"plugin:path|dirname", {{"path", "/a/b"}}, true, "/a"},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, true, false},
      {"plugin:path|normalize", {{"path", "/a/./b/../c"}}, true, native("/a/c")},
      {"plugin:path|join",
       {{"paths", "x"}},
       false,
       "invalid args `paths` for command `join`: invalid type: string \"x\", expected a sequence"},
      {"plugin:path|basename", Json::object(), false,
       "invalid args `path` for command `basename`: command basename missing required key path"},
      {"plugin:image|new", Json::object(), false, "plugin:image|new is not supported in this build"},
      {"plugin:event|listen", {{"event", "tick"}, {"handler", 7}}, true, 1},
      {"plugin:event|listen", {{"event", "tock"}, {"handler", 8}}, true, 2},
      {"plugin:event|emit", {{"event", "tick"}, {"payload", {{"n", 1}}}}, true, nullptr},
      {"plugin:event|emit_to", {{"target", "other"}, {"event", "tick"}}, true, nullptr},
      {"plugin:event|unlisten", {{"event", "tick"}, {"eventId", 1}}, true, nullptr},
      {"plugin:event|emit", {{"event", "tick"}}, true, nullptr},
      {"plugin:event|emit_to",
       {{"target", {{"label", "main"}}}, {"event", "tock"}, {"payload", "</script>\u2028"}},
       true,
       nullptr},
      {"plugin:event|listen",
       {{"event", "bad name!"}, {"handler", 1}},
       false,
       "invalid event name `bad name!`: only alphanumeric characters, `-`, `/`, `:` and `_`"},
      {"plugin:event|listen",
       {{"event", "x"}, {"handler", "1"}},
       false,
       "invalid args `handler` for command `listen`: invalid type: string \"1\", expected u64"},
      {"plugin:window|set_title", Json::object(), false, "plugin:window|set_title is not supported in this build"},
  };
  using test::NullBackend;
  for (const auto& c : cases) {
    Grant grant;
    grant.windows = {"main"};
    context.capabilities.allowed[c.command] = {grant};
  }
  auto app = Builder().build(std::move(context));
  WindowConfig main;
  main.label = "main";
  app->create_window(main);
  auto& backend = NullBackend::last();
  auto& host = backend.host();
  const auto key = test::invoke_key(host);
  for (const auto& c : cases) {
    std::optional<std::pair<bool, Json>> got;
    host.receive(Caller{"main", "main", "norva://localhost/"},
                 Json{{"cmd", c.command}, {"key", key}, {"args", c.args}}.dump(), std::nullopt,
                 [&](bool ok, std::string json) { got.emplace(ok, Json::parse(json)); });
    ASSERT_TRUE(got) << c.command;
    EXPECT_EQ(*got, (std::pair<bool, Json>{c.ok, c.value})) << c.command;
  }
  // Only listeners of the emitted event, in the targeted web view, and not after unlisten.
  ASSERT_EQ(backend.evaluated.size(), 2u);
  EXPECT_EQ(backend.evaluated[0].second,
            "window.__NORVA_INTERNALS__ && window.__NORVA_INTERNALS__.runCallback(7, "
            "{\"event\":\"tick\",\"id\":1,\"payload\":{\"n\":1}});");
  EXPECT_EQ(backend.evaluated[1].second,
            "window.__NORVA_INTERNALS__ && window.__NORVA_INTERNALS__.runCallback(8, "
            "{\"event\":\"tock\",\"id\":2,\"payload\":\"</script>\u2028\"});");
  // A new document drops what the old one registered.
  host.on_document("main");
  backend.evaluated.clear();
  host.receive(Caller{"main", "main", "norva://localhost/"},
               Json{{"cmd", "plugin:event|emit"}, {"key", key}, {"args", {{"event", "tock"}}}}.dump(), std::nullopt,
               [](bool, std::string) {});
  EXPECT_TRUE(backend.evaluated.empty());
}

// A page's own JSON.stringify accepts nesting far deeper than copying or serialising a value
// can recurse through on the main thread's stack.
TEST(CoreGroups, DeeplyNestedEventPayloadsAreRefusedBeforeTheyAreCopied) {
  Context context;
  for (const auto* command : {"plugin:event|emit", "plugin:event|listen"}) {
    Grant grant;
    grant.windows = {"main"};
    context.capabilities.allowed[command] = {grant};
  }
  auto app = Builder().build(std::move(context));
  auto& backend = test::NullBackend::last();
  const auto key = test::invoke_key(backend.host());
  const auto send = [&](std::string_view command, const std::string& args) {
    std::optional<std::pair<bool, Json>> got;
    backend.host().receive(Caller{"main", "main", "norva://localhost/"},
                           "{\"cmd\":\"" + std::string(command) + "\",\"key\":\"" + key + "\",\"args\":" + args + "}",
                           std::nullopt, [&](bool ok, std::string json) { got.emplace(ok, Json::parse(json)); });
    return got.value();
  };
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  ASSERT_TRUE(send("plugin:event|listen", R"({"event":"deep","handler":1})").first);
  EXPECT_EQ(send("plugin:event|emit", R"({"event":"deep","payload":)" + nested(max_payload_depth) + "}"),
            (std::pair<bool, Json>{true, nullptr}));
  ASSERT_EQ(backend.evaluated.size(), 1u);
  EXPECT_NE(backend.evaluated[0].second.find(nested(max_payload_depth)), std::string::npos);
  for (const std::size_t depth : {max_payload_depth + 1, std::size_t{100000}}) {
    EXPECT_EQ(send("plugin:event|emit", R"({"event":"deep","payload":)" + nested(depth) + "}"),
              (std::pair<bool, Json>{false, "event payload is nested deeper than 128 levels"}));
  }
  EXPECT_EQ(backend.evaluated.size(), 1u);
}

}  // namespace
}  // namespace norva
