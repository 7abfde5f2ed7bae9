#include "norva/core/local_scheme.hpp"

#include <algorithm>
#include <array>

#include "norva/core/os.hpp"

namespace norva {
namespace {

std::string_view mime_type_of(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : types)
    if (key.ends_with(ext)) return type;
  return "application/octet-stream";
}

// Replaces each placeholder with its own nonce and returns the nonce sources it made.
std::vector<std::string> replace_nonces(Bytes& body, std::string_view placeholder) {
  std::vector<std::string> sources;
  std::string text(body.begin(), body.end());
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    const std::string nonce = os::random_hex<16>();
    text.replace(at, placeholder.size(), nonce);
    sources.push_back("'nonce-" + nonce + "'");
    at += nonce.size();
  }
  if (!sources.empty()) body.assign(text.begin(), text.end());
  return sources;
}

}  // namespace

std::string csp_with_sources(std::string_view csp, const std::vector<std::string>& script_sources,
                             const std::vector<std::string>& style_sources) {
  if (script_sources.empty() && style_sources.empty()) return std::string(csp);
  std::vector<std::string> directives;
  while (!csp.empty()) {
    const auto semi = csp.find(';');
    auto d = csp.substr(0, semi);
    while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    if (!d.empty()) directives.emplace_back(d);
    if (semi == std::string_view::npos) break;
    csp.remove_prefix(semi + 1);
  }
  const auto extend = [&](std::string_view name, const std::vector<std::string>& sources) {
    if (sources.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const std::string& d) { return d == name || d.starts_with(std::string(name) + " "); });
    if (it == directives.end()) it = directives.insert(directives.end(), std::string(name));
    for (const auto& s : sources) it->append(" ").append(s);
  };
  extend("script-src", script_sources);
  extend("style-src", style_sources);
  std::string out;
  for (const auto& d : directives) out.append(d).append("; ");
  out.pop_back();
  return out;
}

LocalResponse serve_local(const Assets& assets, const Config::Security& security, std::string_view request_path) {
  LocalResponse response;
  for (const auto& key : Assets::candidates(request_path)) {
    auto body = assets.get(key);
    if (!body) continue;
    response.status = 200;
    response.mime_type = mime_type_of(key);
    if (response.mime_type == "text/html" && !security.csp.empty()) {
      std::vector<std::string> scripts, styles;
      if (!security.dangerous_disable_asset_csp_modification) {
        scripts = replace_nonces(*body, script_nonce_placeholder);
        styles = replace_nonces(*body, style_nonce_placeholder);
        for (const auto list : {assets.page_hashes(key), assets.global_hashes()})
          for (const auto& h : list) (h.kind == CspKind::Script ? scripts : styles).emplace_back(h.source);
      }
      response.headers.emplace_back("Content-Security-Policy", csp_with_sources(security.csp, scripts, styles));
    }
    for (const auto& [name, value] : security.headers) response.headers.emplace_back(name, value);
    response.body = std::move(*body);
    return response;
  }
  return response;  // the usual not-found answer
}

}  // namespace norva
