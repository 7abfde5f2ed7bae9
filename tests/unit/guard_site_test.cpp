// The product site, as every decision of the guard reads it.
#include "norva/guard/site.hpp"

#include <gtest/gtest.h>

namespace norva::guard {
namespace {

// Checks which addresses belong to the product site and how an origin is cut out of an address. An
// address belongs when scheme and port are equal and its host is the site's or a subdomain of it;
// path and query play no part.
TEST(ProductSite, HostAndSubdomainsOnTheSameSchemeAndPort) {
  const ProductSite site("https://pictavo.app");
  EXPECT_EQ(site.origin(), "https://pictavo.app");
  // Host case is ignored, and an explicit 443 equals the https default.
  for (const char* inside : {"https://pictavo.app/", "https://www.pictavo.app/tools?x", "https://a.b.pictavo.app",
                             "https://PICTAVO.app:443/"})
    EXPECT_TRUE(site.contains(inside)) << inside;
  // "evilpictavo.app" ends in the same letters, but without a dot before them it is no subdomain.
  for (const char* outside : {"http://pictavo.app/", "https://pictavo.app:8443/", "https://evilpictavo.app/",
                              "https://pictavo.app.evil.example/", "about:blank", "data:text/html,x", "", "null"})
    EXPECT_FALSE(site.contains(outside)) << outside;

  const ProductSite loopback("http://127.0.0.1:47180");
  EXPECT_TRUE(loopback.contains("http://127.0.0.1:47180/page"));
  EXPECT_FALSE(loopback.contains("http://1.127.0.0.1:47180/"));  // an address has no subdomains
  // A site that can't be read as an origin contains nothing.
  EXPECT_FALSE(ProductSite("not an origin").contains("https://pictavo.app/"));
}

TEST(ProductSite, OriginOf) {
  // The default port is left out, so equal origins compare equal as text; 8080 below stays.
  EXPECT_EQ(origin_of("https://www.pictavo.app:443/a?b#c"), "https://www.pictavo.app");
  EXPECT_EQ(origin_of("http://localhost:8080/x"), "http://localhost:8080");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of("null"), "");
}

}  // namespace
}  // namespace norva::guard
