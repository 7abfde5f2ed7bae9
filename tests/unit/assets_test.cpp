// Packaged pages as the local scheme serves them, from a fixture packed by the real build step.
#include <gtest/gtest.h>

#include "norva/core/local_scheme.hpp"

norva::Assets fixture_pages();  // packed from tests/unit/pages

namespace norva {
namespace {

std::string text(const Bytes& b) { return {b.begin(), b.end()}; }

TEST(Assets, KeysAndCandidates) {
  struct Case {
    std::string_view path, key;
  };
  for (const auto& c : {Case{"/", "/"}, Case{"", "/"}, Case{"//", "/"}, Case{"/./x", "/x"}, Case{"a/b/", "/a/b"},
                        Case{"/a/../b", "/a/../b"}, Case{"/a//b/./c/", "/a/b/c"}, Case{"/..", "/.."}}) {
    EXPECT_EQ(Assets::normalize(c.path), c.key) << c.path;
  }
  EXPECT_EQ(Assets::candidates("/"), (std::vector<std::string>{"/", "/.html", "/index.html", "/index.html"}));
  EXPECT_EQ(Assets::candidates("/docs/"),
            (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
}

TEST(Assets, LookupDecompressesAndFallsBack) {
  const auto assets = fixture_pages();
  EXPECT_EQ(assets.size(), 3u);
  EXPECT_EQ(text(assets.get("/app.js").value()), "console.log(\"app\");\n");
  EXPECT_FALSE(assets.get("/missing"));
  EXPECT_FALSE(assets.get("app.js"));  // exact keys only

  Config::Security security;
  security.csp = "default-src 'none'; script-src 'self';";
  const auto docs = serve_local(assets, security, "/docs/");
  EXPECT_EQ(text(docs.body), "<!doctype html><title>docs</title>\n");
  const auto js = serve_local(assets, security, "/app.js");
  EXPECT_EQ(js.mime_type, "text/javascript");
  EXPECT_TRUE(js.headers.empty());  // the policy goes with HTML only
  const auto fallback = serve_local(assets, security, "/no/such/page");
  EXPECT_EQ(fallback.status, 200);
  EXPECT_NE(text(fallback.body).find("var inline = 1;"), std::string::npos);
}

TEST(Assets, InlineScriptsAndStylesGetHashSourcesAndNonces) {
  const auto assets = fixture_pages();
  Config::Security security;
  security.csp = "default-src 'none'; script-src 'self'; style-src 'self';";
  const auto page = serve_local(assets, security, "/index.html");
  ASSERT_EQ(page.headers.size(), 1u);
  const std::string body = text(page.body);
  const auto at = body.find("nonce=\"") + 7;
  const std::string nonce = body.substr(at, body.find('"', at) - at);
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(page.headers[0].second, "default-src 'none'; script-src 'self' 'nonce-" + nonce +
                                        "' 'sha256-B2yPHKaXnvFWtRChIbabYmUBFZdVfKKXHbWtWidDVF8=' "
                                        "'sha256-2734gx11oYhW7Dw/xWLL+xflqowaWJCTrMfPvy93GvM='; "
                                        "style-src 'self' 'sha256-pckGv9YvNcB5xy+Y4fbqhyo+ib850wyiuWeNbZvLi00=';");
  EXPECT_NE(serve_local(assets, security, "/").body, page.body) << "a fresh nonce per response";

  security.dangerous_disable_asset_csp_modification = true;
  EXPECT_EQ(serve_local(assets, security, "/").headers[0].second, security.csp);
}

TEST(Assets, CorruptStreamCountsAsAbsent) {
  static constexpr std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
  static const AssetEntry entries[] = {{"/index.html", garbage}};
  const Assets assets(entries, {}, {});
  EXPECT_FALSE(assets.get("/index.html"));
  EXPECT_EQ(serve_local(assets, Config::Security{}, "/").status, 404);
  EXPECT_FALSE(brotli_decode({}));
}

TEST(Csp, SourcesGoIntoTheirDirectives) {
  EXPECT_EQ(csp_with_sources("default-src 'none';", {}, {}), "default-src 'none';");
  EXPECT_EQ(csp_with_sources("default-src 'none';", {"'a'"}, {"'b'"}),
            "default-src 'none'; script-src 'a'; style-src 'b';");
  EXPECT_EQ(csp_with_sources("script-src-elem x; script-src y", {"'a'"}, {}), "script-src-elem x; script-src y 'a';");
}

}  // namespace
}  // namespace norva
