#include "norva/shell/open_scope.hpp"

#include <gtest/gtest.h>

#include "norva/core/error.hpp"

namespace norva {
namespace {

TEST(OpenScope, DefaultPatternDecidesLikeTheUnicodeRegexStandard) {
  const OpenScope scope;
  struct Case {
    std::string_view target;
    bool allowed;
  };
  for (const auto& c : {
           Case{"https://example.org", true},
           Case{"http://example.org/a b", true},  // text after the matched part is allowed
           Case{"https://ab", true},              // two characters after the scheme
           Case{"https://a", false},              // one is not enough
           Case{"mailto:ab", true},
           Case{"mailto:a", false},
           Case{"tel:+123", false},  // `+` is no word character
           Case{"tel:12", true},
           Case{"https://例え.jp", true},   // Unicode letters are word characters
           Case{"https://\u0301x", true},   // so are marks
           Case{"https://_x", true},        // and connector punctuation
           Case{"https://\u0661x", true},   // decimal digits of any script
           Case{"https://\u2160x", true},   // letter numbers are alphabetic
           Case{"https://\u200cx", true},   // join controls
           Case{"https://\u00b2x", false},  // other numbers are not word characters
           Case{"https://\u2603x", false},  // nor symbols
           Case{"https://a\nb", false},     // a line feed right after the first word character
           Case{"https://ab\ncd", true},    // a line feed later is fine
           Case{"https://a\rb", true},      // only a line feed ends a line
           Case{"https://a\u2028b", true},
           Case{"HTTPS://example.org", false},  // case-sensitive
           Case{"Mailto:ab", false},
           Case{"", false},
           Case{"/etc/passwd", false},
           Case{"file:///etc/passwd", false},
           Case{"ftp://example.org", false},
           Case{"javascript:alert(1)", false},
           Case{"\\\\server\\share", false},
           Case{" https://example.org", false},  // anchored at the start
           Case{"https://-example.org", false},
       }) {
    EXPECT_EQ(scope.allows(c.target), c.allowed) << c.target;
  }
  EXPECT_EQ(scope.refusal(),
            "Scoped command argument at position 0 was found, but failed regex validation "
            "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
}

TEST(OpenScope, AnotherPatternChangesTheRule) {
  const OpenScope scope("^https://docs\\.example\\.org/");
  EXPECT_TRUE(scope.allows("https://docs.example.org/x"));
  EXPECT_FALSE(scope.allows("https://example.org/x"));
  EXPECT_THROW(OpenScope("(unclosed"), Error);
  // Word escapes mean the Unicode word class in every position.
  struct Case {
    std::string_view pattern, target;
    bool allowed;
  };
  for (const auto& c : {
           Case{"^https://[\\w.]+/$", "https://例え.jp/", true},
           Case{"^https://[\\w.]+/$", "https://a b/", false},
           Case{"^[^\\w]", "/x", true},
           Case{"^[^\\w]", "\u0301x", false},
           Case{"\\bdocs\\b", "https://docs.example", true},
           Case{"\\bdocs\\b", "https://\u00e9docs.example", false},
           Case{"\\Bocs", "https://docs", true},
           Case{"^\\W", "/x", true},
           Case{"^\\W", "\u200cx", false},
           Case{"^\\Q\\w\\E$", "\\w", true},
           Case{"^[]a]$", "]", true},
           Case{"^[[:digit:]\\w]+$", "a1_", true},
       }) {
    EXPECT_EQ(OpenScope(std::string(c.pattern)).allows(c.target), c.allowed) << c.pattern << " ~ " << c.target;
  }
  EXPECT_THROW(OpenScope("[\\W]"), Error);
}

TEST(OpenScope, HandlesLongAndMalformedInput) {
  const OpenScope scope;
  const auto of_length = [](std::size_t n) { return "https://x" + std::string(n - 9, 'a'); };
  EXPECT_TRUE(scope.allows(of_length(OpenScope::max_target_bytes)));  // the matcher's memory suffices
  EXPECT_NO_THROW(scope.require(of_length(OpenScope::max_target_bytes)));
  EXPECT_FALSE(scope.allows(of_length(OpenScope::max_target_bytes + 1)));
  EXPECT_THROW(
      {
        try {
          scope.require(of_length(8u << 20));
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "the address is longer than 32767 bytes");
          throw;
        }
      },
      Error);
  EXPECT_FALSE(scope.allows(std::string(1 << 20, 'a')));
  EXPECT_TRUE(scope.allows("https://ab\xff\xfe"));  // invalid UTF-8 after the match: still searched
}

}  // namespace
}  // namespace norva
