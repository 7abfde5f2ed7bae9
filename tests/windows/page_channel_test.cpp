// What the WebView2 channel takes from a page: only what its transport sends, whatever else
// arrives (a page can post any text to the runtime's channel).
#include "norva/win32/page_channel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norva::win32 {
namespace {

TEST(PageCall, TakesOnlyWhatTheTransportSends) {
  const auto ok = parse_page_call(R"({"id":7,"header":"{\"cmd\":\"x\"}"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, 7u);
  EXPECT_EQ(ok->header, R"({"cmd":"x"})");
  EXPECT_FALSE(ok->bytes);

  const auto with_bytes = parse_page_call(R"({"id":1,"header":"{}","bytes":"00ff7a"})");
  ASSERT_TRUE(with_bytes && with_bytes->bytes);
  EXPECT_EQ(*with_bytes->bytes, (Bytes{0x00, 0xff, 0x7a}));

  const auto empty_bytes = parse_page_call(R"({"id":1,"header":"{}","bytes":""})");
  ASSERT_TRUE(empty_bytes && empty_bytes->bytes);
  EXPECT_TRUE(empty_bytes->bytes->empty());

  for (const std::string refused : {
           "", "null", "[]", "\"text\"", "{}",
           R"({"header":"{}"})",                               // no id
           R"({"id":0,"header":"{}"})",                        // ids start at 1
           R"({"id":-1,"header":"{}"})",
           R"({"id":1.5,"header":"{}"})",
           R"({"id":"1","header":"{}"})",
           R"({"id":9007199254740992,"header":"{}"})",         // past what a JS number holds exactly
           R"({"id":1,"header":{}})",                          // the header is text
           R"({"id":1})",
           R"({"id":1,"header":"{}","extra":1})",
           R"({"id":1,"header":"{}","bytes":"abc"})",          // odd length
           R"({"id":1,"header":"{}","bytes":"AB"})",           // the transport writes lower case
           R"({"id":1,"header":"{}","bytes":"zz"})",
           R"({"id":1,"header":"{}","bytes":[1,2]})",
           R"({"id":1,"header":"{}"} trailing)",
       }) {
    EXPECT_FALSE(parse_page_call(refused)) << refused;
  }
}

TEST(PageCall, SurvivesHostileShapes) {
  // Deep nesting is parsed without recursion and dropped.
  const std::string deep = R"({"id":1,"header":"{}","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(parse_page_call(deep));
  // A lone surrogate, as JSON.stringify writes it, does not make the call unreadable.
  const auto lone = parse_page_call(R"({"id":2,"header":"{\"cmd\":\"\ud800\"}"})");
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->header, "{\"cmd\":\"\xEF\xBF\xBD\"}");
  // A raw NUL inside the text is kept in the header, where the bridge refuses it.
  const auto nul = parse_page_call(std::string("{\"id\":3,\"header\":\"a\\u0000b\"}"));
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->header, std::string("a\0b", 3));
}

TEST(ReplyText, IsWhatTheTransportReads) {
  EXPECT_EQ(reply_text(3, true, R"({"a":1})"), R"([3,true,"{\"a\":1}"])");
  EXPECT_EQ(reply_text(4, false, "\"no\""), R"([4,false,"\"no\""])");
  // Text that is not UTF-8 is replaced, not allowed to end the answer.
  EXPECT_EQ(reply_text(5, true, "\"\xff\""), "[5,true,\"\\\"\xEF\xBF\xBD\\\"\"]");
}

}  // namespace
}  // namespace norva::win32
