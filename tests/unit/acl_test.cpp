#include "norva/core/acl.hpp"

#include <gtest/gtest.h>

namespace norva {
namespace {

TEST(Wildcard, MatchesLikeAShellCaseSensitively) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  for (const auto& c : {
           Case{"main", "main", true},
           Case{"main", "Main", false},
           Case{"main", "main2", false},
           Case{"*", "", true},
           Case{"*", "anything", true},
           Case{"m*n", "main", true},
           Case{"m*n", "mainx", false},
           Case{"ma?n", "main", true},
           Case{"ma?n", "man", false},
           Case{"[mn]ain", "nain", true},
           Case{"[!m]ain", "main", false},
           Case{"[a-c]x", "bx", true},
           Case{"*a*b*c", "xxaybzc", true},
           Case{"[", "[", true},
           Case{"a*", "b", false},
       }) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace norva
