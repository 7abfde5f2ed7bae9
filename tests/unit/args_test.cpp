#include "norva/core/args.hpp"

#include <gtest/gtest.h>

namespace norva {
namespace {

Invoke call_with(InvokeBody body) {
  return Invoke{"cmd", std::move(body), Responder([](bool, std::string) {}), {}};
}

std::string error_of(const InvokeBody& body) {
  try {
    args::required_string(call_with(body), "open_external", "url");
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Args, WrongArgumentsGetExactTexts) {
  const std::string prefix = "invalid args `url` for command `open_external`: ";
  struct Case {
    InvokeBody body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Json::object(), "command open_external missing required key url"},
      {Json::array({1}), "command open_external missing required key url"},
      {Json("https://a.b"), "command open_external missing required key url"},
      {Json{{"url", nullptr}}, "invalid type: null, expected a string"},
      {Json{{"url", true}}, "invalid type: boolean `true`, expected a string"},
      {Json{{"url", false}}, "invalid type: boolean `false`, expected a string"},
      {Json{{"url", 5}}, "invalid type: integer `5`, expected a string"},
      {Json{{"url", -5}}, "invalid type: integer `-5`, expected a string"},
      {Json{{"url", 1.5}}, "invalid type: floating point `1.5`, expected a string"},
      {Json{{"url", Json::array({"https://a.b"})}}, "invalid type: sequence, expected a string"},
      {Json{{"url", {{"href", "https://a.b"}}}}, "invalid type: map, expected a string"},
      {Bytes{1, 2, 3}, "command open_external expected a value for key url but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), prefix + c.text);
}

TEST(Args, ReadsStringsAndIgnoresOtherMembers) {
  EXPECT_EQ(args::required_string(call_with(Json{{"url", "x"}, {"extra", 1}}), "c", "url"), "x");
  EXPECT_EQ(args::optional_string(call_with(Json{{"with", nullptr}}), "open", "with"), std::nullopt);
  EXPECT_EQ(args::optional_string(call_with(Json::object()), "open", "with"), std::nullopt);
  EXPECT_THROW(args::optional_string(call_with(Json{{"with", 1}}), "open", "with"), Error);
}

}  // namespace
}  // namespace norva
