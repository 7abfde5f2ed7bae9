// What the WebView2 channel takes from a page: only what its transport sends, whatever else
// arrives (a page can post any text to the runtime's channel).
#include "norva/win32/page_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norva::win32 {
namespace {

// A document's token as the transport makes it, and envelopes built around it.
const std::string token = "0123456789abcdef0123456789abcdef";
std::string envelope(const std::string& fields) { return "{\"id\":1,\"token\":\"" + token + "\"," + fields + "}"; }

TEST(PageCall, TakesOnlyWhatTheTransportSends) {
  const auto ok = parse_page_call(R"({"id":7,"token":")" + token + R"(","header":"{\"cmd\":\"x\"}"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, 7u);
  EXPECT_EQ(ok->token, token);
  EXPECT_EQ(ok->header, R"({"cmd":"x"})");
  EXPECT_FALSE(ok->bytes);

  const auto with_bytes = parse_page_call(envelope(R"("header":"{}","bytes":"00ff7a")"));
  ASSERT_TRUE(with_bytes && with_bytes->bytes);
  EXPECT_EQ(*with_bytes->bytes, (Bytes{0x00, 0xff, 0x7a}));

  const auto empty_bytes = parse_page_call(envelope(R"("header":"{}","bytes":"")"));
  ASSERT_TRUE(empty_bytes && empty_bytes->bytes);
  EXPECT_TRUE(empty_bytes->bytes->empty());

  const std::string t = "\"" + token + "\"";
  for (const std::string& refused : std::vector<std::string>{
           std::string(""),
           std::string("null"),
           std::string("[]"),
           std::string("\"text\""),
           std::string("{}"),
           R"({"token":)" + t + R"(,"header":"{}"})",         // no id
           R"({"id":0,"token":)" + t + R"(,"header":"{}"})",  // ids start at 1
           R"({"id":-1,"token":)" + t + R"(,"header":"{}"})",
           R"({"id":1.5,"token":)" + t + R"(,"header":"{}"})",
           R"({"id":"1","token":)" + t + R"(,"header":"{}"})",
           R"({"id":9007199254740992,"token":)" + t + R"(,"header":"{}"})",  // past what a JS number holds exactly
           envelope(R"("header":{})"),                                       // the header is text
           envelope(R"("header":"{}","extra":1)"),
           R"({"id":1,"token":)" + t + "}",
           envelope(R"("header":"{}","bytes":"abc")"),  // odd length
           envelope(R"("header":"{}","bytes":"AB")"),   // the transport writes lower case
           envelope(R"("header":"{}","bytes":"zz")"),
           envelope(R"("header":"{}","bytes":[1,2])"),
           envelope(R"("header":"{}")") + " trailing",
           // The document's token: exactly what the transport makes, or the call is not one.
           std::string(R"({"id":1,"header":"{}"})"),
           R"({"id":1,"token":null,"header":"{}"})",
           R"({"id":1,"token":"","header":"{}"})",
           R"({"id":1,"token":")" + token.substr(1) + R"(","header":"{}"})",       // one digit short
           R"({"id":1,"token":")" + token + R"(0","header":"{}"})",                // one too many
           R"({"id":1,"token":")" + std::string(32, 'A') + R"(","header":"{}"})",  // upper case
           R"({"id":1,"token":")" + std::string(31, 'a') + R"(g","header":"{}"})",
           R"({"id":1,"token":["0123456789abcdef","0123456789abcdef"],"header":"{}"})",
           R"({"id":1,"token":1234567890123456789,"header":"{}"})",
       }) {
    EXPECT_FALSE(parse_page_call(refused)) << refused;
  }
}

TEST(PageCall, SurvivesHostileShapes) {
  // Deep nesting is parsed without recursion and dropped.
  const std::string deep = envelope(R"("header":"{}","x":)" + std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_FALSE(parse_page_call(deep));
  // A lone surrogate, as JSON.stringify writes it, does not make the call unreadable.
  const auto lone = parse_page_call(envelope(R"("header":"{\"cmd\":\"\ud800\"}")"));
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->header, "{\"cmd\":\"\xEF\xBF\xBD\"}");
  // A raw NUL inside the text is kept in the header, where the bridge refuses it.
  const auto nul = parse_page_call(envelope(R"("header":"a\u0000b")"));
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->header, std::string("a\0b", 3));
}

TEST(ReplyText, IsWhatTheTransportReads) {
  EXPECT_EQ(reply_text(3, token, true, R"({"a":1})"), R"([3,true,"{\"a\":1}",")" + token + "\"]");
  EXPECT_EQ(reply_text(4, token, false, "\"no\""), R"([4,false,"\"no\"",")" + token + "\"]");
  // Text that is not UTF-8 is replaced, not allowed to end the answer.
  EXPECT_EQ(reply_text(5, token, true, "\"\xff\""), "[5,true,\"\\\"\xEF\xBF\xBD\\\"\",\"" + token + "\"]");
}

}  // namespace
}  // namespace norva::win32
