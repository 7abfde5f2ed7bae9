#include "norva/core/config.hpp"

#include <gtest/gtest.h>

#include "norva/core/error.hpp"

namespace norva {
namespace {

TEST(SemVer, ParsesCorePreReleaseAndBuild) {
  EXPECT_EQ(SemVer::parse("1.0.0"), (SemVer{1, 0, 0, {}, {}}));
  EXPECT_EQ(SemVer::parse("18446744073709551615.2.3"), (SemVer{18446744073709551615u, 2, 3, {}, {}}));
  EXPECT_EQ(SemVer::parse("1.2.3-beta.1+build.7-x"), (SemVer{1, 2, 3, {"beta", "1"}, {"build", "7-x"}}));
}

TEST(SemVer, RejectsMalformedText) {
  for (const std::string_view text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0",
                                      "-1.0.0", "18446744073709551616.0.0", "1.0.0-a..b"}) {
    EXPECT_THROW(SemVer::parse(text), Error) << text;
  }
}

}  // namespace
}  // namespace norva
