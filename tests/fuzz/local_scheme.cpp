// The local scheme on any request path, over the shipping front end and over the fixture pages,
// with the application's real security settings.
// - Every path answers 200 (a missing page falls back to /index.html), and the body is exactly
//   one packaged file (once its fresh nonces are put back as placeholders): nothing is ever
//   served from anywhere else, however the path climbs.
// - HTML gets exactly one Content-Security-Policy header: the configured policy plus only hash and
//   nonce sources, each nonce used once in the body; other files get none.
// Input: one flags byte (bit 0: the fixture pages; bit 1: asset CSP changes disabled; bit 2: an
// extra configured header), then the path.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "norva/core/local_scheme.hpp"
#include "tests/fuzz/pictavo.hpp"

norva::Assets fuzz_pages();  // packed by the build from the fixture folders

namespace {

using namespace norva::fuzz;

// The packaged files as they are on disk (folders separated by '|'): content -> names.
using Files = std::multimap<std::string, std::string>;

Files read_folders(std::string_view folders) {
  namespace fs = std::filesystem;
  const std::string all(folders);
  Files files;
  while (!folders.empty()) {
    const auto bar = folders.find('|');
    const fs::path folder(std::string(folders.substr(0, bar)));
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                    entry.path().filename().string());
    }
    folders = bar == std::string_view::npos ? std::string_view{} : folders.substr(bar + 1);
  }
  check(!files.empty(), "no packaged files found", all);
  return files;
}

// The directives of a policy, each with its sources; hash and nonce sources left out if asked.
std::vector<std::string> directives(std::string_view policy, bool without_hashes) {
  std::vector<std::string> out;
  while (!policy.empty()) {
    const auto semi = policy.find(';');
    std::string_view d = policy.substr(0, semi);
    std::string kept;
    while (!d.empty()) {
      const auto space = d.find(' ');
      const auto token = d.substr(0, space);
      const bool hash = token.starts_with("'sha256-") || token.starts_with("'sha384-") ||
                        token.starts_with("'sha512-") || token.starts_with("'nonce-");
      if (!token.empty() && !(without_hashes && hash)) kept.append(kept.empty() ? "" : " ").append(token);
      d = space == std::string_view::npos ? std::string_view{} : d.substr(space + 1);
    }
    if (!kept.empty()) out.push_back(kept);
    policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
  }
  return out;
}

// The nonces of one directive of a policy.
std::vector<std::string> nonces(std::string_view policy, std::string_view directive) {
  std::vector<std::string> out;
  for (const auto& d : directives(policy, false)) {
    if (!d.starts_with(std::string(directive) + " ")) continue;
    for (std::size_t at = d.find("'nonce-"); at != std::string::npos; at = d.find("'nonce-", at + 1)) {
      const auto end = d.find('\'', at + 7);
      out.push_back(d.substr(at + 7, end - at - 7));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& context = pictavo_app().app->context();
  static const norva::Assets pages = fuzz_pages();
  static const Files shipping_files = read_folders(NORVA_FUZZ_FRONTEND_DIR);
  static const Files page_files = read_folders(NORVA_FUZZ_PAGE_DIRS);

  const unsigned flags = size ? data[0] : 0;
  const std::string path(text_of(data, size).substr(size ? 1 : 0));
  const bool fixture = flags & 1;
  norva::Config::Security security = context.config.app.security;
  security.dangerous_disable_asset_csp_modification = flags & 2;
  if (flags & 4) security.headers["X-Fuzz"] = "1";
  check(!security.csp.empty(), "the application has no content security policy");

  const auto response = norva::serve_local(fixture ? pages : context.assets, security, path);
  const Files& files = fixture ? page_files : shipping_files;
  const std::string shown = dump(norva::Json(path));
  check(response.status == 200, "a path was not answered with a packaged page", shown);

  std::vector<std::string> policies;
  std::multiset<std::pair<std::string, std::string>> others;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") policies.push_back(value);
    else others.emplace(name, value);
  }
  check(others == std::multiset<std::pair<std::string, std::string>>(security.headers.begin(), security.headers.end()),
        "the configured headers were not sent once each", shown);

  std::string body(response.body.begin(), response.body.end());
  const bool html = response.mime_type == "text/html";
  check(policies.size() == (html ? 1u : 0u), "HTML goes without exactly one policy, or another file with one", shown);
  if (html) {
    const auto& policy = policies.front();
    if (security.dangerous_disable_asset_csp_modification)
      check(policy == security.csp, "the policy was changed though asset CSP changes are disabled", policy);
    else
      check(directives(policy, true) == directives(security.csp, true),
            "the policy differs from the configured one by more than hash and nonce sources", policy);
    for (const auto& [directive, placeholder] : {std::pair{"script-src", norva::script_nonce_placeholder},
                                                 std::pair{"style-src", norva::style_nonce_placeholder}}) {
      for (const auto& nonce : nonces(policy, directive)) {
        const auto at = body.find(nonce);
        check(nonce.size() == 32 && at != std::string::npos && body.find(nonce, at + 1) == std::string::npos,
              "a nonce of the policy is not used exactly once in the page", nonce);
        body.replace(at, nonce.size(), placeholder);
      }
    }
  }
  const auto [first, last] = files.equal_range(body);
  check(first != last, "the body is not a packaged file", shown);
  const bool html_file = std::any_of(
      first, last, [](const auto& f) { return f.second.ends_with(".html") || f.second.ends_with(".htm"); });
  check(html == html_file, "the MIME type does not fit the file served", shown + " as " + response.mime_type);
  return 0;
}
