// Remembered answers: read back, kept whole, and what this version does not know left as it is.
#include "norva/guard/answers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norva::guard {
namespace {

TEST(Answers, ReadBackAndWritten) {
  auto answers = Answers::parse(R"({"https://a.example": {"notifications": "allow", "camera": "block"}})");
  ASSERT_TRUE(answers);
  EXPECT_EQ(answers->find("https://a.example", "notifications"), true);
  EXPECT_EQ(answers->find("https://a.example", "camera"), false);
  EXPECT_EQ(answers->find("https://a.example", "geolocation"), std::nullopt);
  EXPECT_EQ(answers->find("https://b.example", "camera"), std::nullopt);
  // One write adds a new origin and the next replaces a stored `block`; parsing `text()` again
  // shows that both survive.
  answers->set("https://b.example", "camera", true);
  answers->set("https://a.example", "camera", true);
  const auto again = Answers::parse(answers->text());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->find("https://a.example", "camera"), true);
  EXPECT_EQ(again->origins("camera", true), (std::vector<std::string>{"https://a.example", "https://b.example"}));
  // No origin is listed as blocked, since the one stored `notifications` answer is `allow`.
  EXPECT_EQ(again->origins("notifications", false), std::vector<std::string>{});
}

TEST(Answers, WhatThisVersionDoesNotKnowIsKept) {
  const std::string text = R"({"https://a.example": {"notifications": "ask-every-time", "midi": "allow",
                                 "camera": {"until": 1790000000}}, "settings": 3})";
  auto answers = Answers::parse(text);
  ASSERT_TRUE(answers);
  // An unknown word or a value that is not a string reads as no answer, yet it must be written
  // back unchanged when another answer is set.
  EXPECT_EQ(answers->find("https://a.example", "notifications"), std::nullopt);
  EXPECT_EQ(answers->find("https://a.example", "camera"), std::nullopt);
  answers->set("https://a.example", "geolocation", false);
  const Json written = Json::parse(answers->text());
  EXPECT_EQ(written["https://a.example"]["notifications"], "ask-every-time");
  EXPECT_EQ(written["https://a.example"]["midi"], "allow");
  EXPECT_EQ(written["https://a.example"]["camera"]["until"], 1790000000);
  EXPECT_EQ(written["https://a.example"]["geolocation"], "block");
  EXPECT_EQ(written["settings"], 3);
}

TEST(Answers, WhatIsNoSetOfAnswersIsRefusedWhole) {
  // Valid JSON that is refused for its 20 nested arrays; a member that is no object is accepted,
  // as `settings` shows above.
  std::string deep = R"({"a": )";
  for (int i = 0; i < 20; ++i) deep += "[";
  for (int i = 0; i < 20; ++i) deep += "]";
  deep += "}";
  // The last text is valid JSON too, but its wrapper adds 9 characters to the `size_limit` ones
  // inside, which puts it over the limit.
  for (const std::string& text :
       {std::string(R"({"https://a.example": {"notifications": )"), std::string("[]"), std::string("\"allow\""),
        std::string(""), deep, R"({"x": ")" + std::string(Answers::size_limit, 'a') + R"("})"})
    EXPECT_FALSE(Answers::parse(text)) << text.substr(0, 60);
  // An empty object is a valid set without answers, unlike empty text.
  EXPECT_TRUE(Answers::parse("{}"));
}

}  // namespace
}  // namespace norva::guard
