// Which callers the Linux back end counts as local: documents of its own scheme, nothing else.
#include "norva/gtk/local_scheme.hpp"

#include <gtest/gtest.h>

namespace norva::gtk {
namespace {

TEST(LocalScheme, OnlyTheCustomSchemeIsLocal) {
  struct Case {
    std::string_view url;
    bool local;
  };
  for (const auto& c : {
           Case{"norva://localhost/", true},
           Case{"norva://localhost/deep/page.html?x#y", true},
           Case{"NORVA://localhost/", true},        // schemes are case-insensitive, and parsed lower-cased
           Case{"http://norva.localhost/", false},  // would reach the network here
           Case{"https://pictavo.app/", false},
           Case{"about:blank", false},
           Case{"data:text/html,norva://localhost/", false},
           Case{"norvax://localhost/", false},
           Case{"", false},
           Case{"norva", false},
       }) {
    EXPECT_EQ(is_local_url(c.url), c.local) << c.url;
  }
}

}  // namespace
}  // namespace norva::gtk
