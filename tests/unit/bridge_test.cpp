#include "norva/core/bridge.hpp"

#include <gtest/gtest.h>

#include <set>

#include "norva/core/error.hpp"

namespace norva::bridge {
namespace {

TEST(BridgeDecode, AcceptsWhatTheBridgeSends) {
  const auto m = decode(R"({"cmd":"open_external","key":"k","args":{"url":"https://a.b"}})", std::nullopt);
  EXPECT_EQ(m.command, "open_external");
  EXPECT_EQ(m.key, "k");
  EXPECT_EQ(std::get<Json>(m.body), Json({{"url", "https://a.b"}}));
}

TEST(BridgeDecode, CarriesRawBytesInsteadOfJsonArgs) {
  const auto m = decode(R"({"cmd":"x","key":"k","args":null})", Bytes{1, 2, 255});
  EXPECT_EQ(std::get<Bytes>(m.body), (Bytes{1, 2, 255}));
}

TEST(BridgeDecode, MissingArgsIsAnEmptyObject) {
  const auto m = decode(R"({"cmd":"x","key":"k"})", std::nullopt);
  EXPECT_EQ(std::get<Json>(m.body), Json::object());
}

TEST(BridgeDecode, DropsWhatTheBridgeCannotHaveSent) {
  for (const std::string_view header :
       {"", "not json", "[1,2]", "\"text\"", "{\"cmd\":1,\"key\":\"k\"}", "{\"cmd\":\"x\"}",
        "{\"cmd\":\"x\",\"key\":null}", "{\"key\":\"k\"}", "{\"cmd\":\"x\",\"key\":\"k\"", "\xff\xfe{}"}) {
    try {
      decode(header, std::nullopt);
      ADD_FAILURE() << "decoded: " << header;
    } catch (const Error& e) {
      EXPECT_FALSE(e.text().empty()) << header;
    }
  }
}

TEST(BridgeDecode, DropsOversizedHeadersUnread) {
  const std::string huge(max_header_bytes + 1, ' ');
  try {
    decode(huge, std::nullopt);
    ADD_FAILURE() << "decoded";
  } catch (const Error& e) {
    EXPECT_NE(e.text().find("too large"), std::string::npos);
  }
}

TEST(BridgeDecode, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string_view in, out;
  };
  for (const auto& c : {
           Case{R"("\ud800")", R"("\ufffd")"}, Case{R"("\udc00x")", R"("\ufffdx")"},
           Case{R"("\ud83d\ude00")", R"("\ud83d\ude00")"},  // a pair stays
           Case{R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},
           Case{R"("a\\ud800")", R"("a\\ud800")"},  // an escaped backslash, not an escape
           Case{R"("\u0041")", R"("\u0041")"},
           Case{R"("\ud8")", R"("\ud8")"},  // malformed escapes are left for the JSON reader
       }) {
    EXPECT_EQ(replace_lone_surrogates(c.in), c.out) << c.in;
  }
  const auto m = decode(R"({"cmd":"x","key":"k","args":{"url":"https://a\ud800b"}})", std::nullopt);
  EXPECT_EQ(std::get<Json>(m.body)["url"],
            "https://a\xEF\xBF\xBD"
            "b");
}

TEST(InvokeKey, Is256RandomBitsInHex) {
  std::set<std::string> keys;
  for (int i = 0; i < 64; ++i) {
    const auto key = new_invoke_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 64u);
}

TEST(InvokeKey, MatchesOnlyTheWholeKey) {
  EXPECT_TRUE(key_matches("abc", "abc"));
  EXPECT_FALSE(key_matches("abc", "abd"));
  EXPECT_FALSE(key_matches("abc", "ab"));
  EXPECT_FALSE(key_matches("abc", "abcd"));
  EXPECT_FALSE(key_matches("abc", ""));
}

TEST(BridgeScript, KeepsTheKeyOutOfTheInvokeFunctionText) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const auto s = script(key, "TRANSPORT");
  const auto invoke_at = s.find("function invoke");
  const auto key_at = s.find(key);
  ASSERT_NE(invoke_at, std::string::npos);
  ASSERT_NE(key_at, std::string::npos);
  EXPECT_EQ(s.find(key, key_at + 1), std::string::npos);  // written once
  EXPECT_GT(key_at, s.find("})(TRANSPORT"));              // only as the outer call's argument
}

}  // namespace
}  // namespace norva::bridge
