// The configuration record as built into the shipping executable.
#include <gtest/gtest.h>

#include <set>

#include "desktop/config.hpp"
#include "desktop/setup_hook.hpp"
#include "norva/core/local_scheme.hpp"

namespace pictavo {
namespace {

const norva::Context& context() {
  static const norva::Context c = build_context();
  return c;
}

TEST(Config, PolicyTextByteForByte) {
  EXPECT_EQ(context().config.app.security.csp,
            "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: https:; connect-src https://pictavo.app https://*.pictavo.app; "
            "font-src 'self' https://fonts.gstatic.com;");
}

TEST(Config, IdentityVersionAndDescription) {
  const auto& c = context();
  EXPECT_EQ(c.config.identity.identifier, "com.pictavo.desktop");
  EXPECT_EQ(c.package.version, (norva::SemVer{1, 0, 0, {}, {}}));
  const Packaging packaging = build_packaging();
  EXPECT_EQ(packaging.description, "Pictavo Desktop — 550+ Image Tools");
  EXPECT_NE(packaging.description, window_title);
  EXPECT_EQ(packaging.crate_name, "pictavo-desktop");
  EXPECT_EQ(packaging.build.dev_url.href(), "https://pictavo.app/");
  EXPECT_EQ(packaging.build.frontend_dist, "../placeholder");
  EXPECT_TRUE(c.config.app.windows.empty());
  EXPECT_TRUE(c.config.app.with_global_api);
  EXPECT_EQ(c.config.app.security.pattern, "brownfield");
  EXPECT_TRUE(c.config.plugins.empty());
  ASSERT_EQ(c.global_api_scripts.size(), 2u);
}

TEST(PackagedContent, EveryPathAnswersWithThePlaceholderUnderThePolicy) {
  const auto& c = context();
  const auto page = c.assets.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html(page->begin(), page->end());
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html><html><head>"));
  EXPECT_NE(html.find(R"(<meta http-equiv="refresh" content="0; url=https://pictavo.app">)"), std::string::npos);
  EXPECT_NE(html.find("<title>Pictavo</title>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_LT(html.size(), 500u);
  EXPECT_EQ(c.assets.size(), 1u);
  EXPECT_TRUE(c.assets.page_hashes("/index.html").empty());
  const std::string long_path = "/" + std::string(64 * 1024, 'a');
  std::string dots;
  for (int i = 0; i < 2000; ++i) dots += "/..";
  for (const std::string& path :
       std::vector<std::string>{"/", "/index.html", "/index", "/anything/else", "/a/../b", "//", "/./x", "", "%00",
                                "/%00/index.html", "/../../etc/passwd", "/%zz", "/%", long_path, dots}) {
    const auto r = norva::serve_local(c.assets, c.config.app.security, path);
    EXPECT_EQ(r.status, 200) << path.substr(0, 40);
    EXPECT_EQ(r.mime_type, "text/html") << path.substr(0, 40);
    EXPECT_EQ(r.body, *page) << path.substr(0, 40);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0],
              (std::pair<std::string, std::string>{"Content-Security-Policy", c.config.app.security.csp}));
  }
}

}  // namespace
}  // namespace pictavo
