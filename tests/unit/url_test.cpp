#include "norva/core/url.hpp"

#include <gtest/gtest.h>

namespace norva {
namespace {

TEST(Url, SerialisesLikeTheUrlStandard) {
  struct Case {
    std::string_view in, href, host;
  };
  for (const auto& c : {
           Case{"https://pictavo.app", "https://pictavo.app/", "pictavo.app"},
           Case{"HTTPS://Pictavo.APP:443/", "https://pictavo.app/", "pictavo.app"},
           Case{"http://127.0.0.1:47180", "http://127.0.0.1:47180/", "127.0.0.1"},
           Case{"http://u:p@host:80/a/b?q=1#f", "http://host/a/b?q=1#f", "host"},
           Case{"https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]"},
           Case{"norva://localhost/index.html", "norva://localhost/index.html", "localhost"},
       }) {
    const auto url = Url::parse(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->href(), c.href) << c.in;
    EXPECT_EQ(url->host, c.host) << c.in;
  }
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrlWithAHost) {
  for (const std::string_view in : {"", "pictavo.app", "https://", "https:///x", "https://a b", "https://a:99999",
                                    "https://a:x", "1http://a", "mailto:x@y", "https://[::1", "https://a%zz"}) {
    EXPECT_FALSE(Url::parse(in)) << in;
  }
}

}  // namespace
}  // namespace norva
