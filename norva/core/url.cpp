#include "norva/core/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace norva {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool forbidden_in_host(char c) {
  static constexpr std::string_view forbidden = " #%/:<>?@[\\]^|\t\r\n";
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || forbidden.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  for (const char c : text.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return text.substr(0, colon);
}

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  const auto scheme = scheme_of(text);
  if (!scheme) return std::nullopt;
  for (const char c : *scheme) url.scheme += lower(c);
  text.remove_prefix(scheme->size() + 1);
  if (!text.starts_with("//")) return std::nullopt;
  text.remove_prefix(2);

  const auto authority_end = std::min(text.find_first_of("/?#"), text.size());
  auto authority = text.substr(0, authority_end);
  text.remove_prefix(authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host.assign(authority.substr(0, close + 1));
    std::transform(url.host.begin(), url.host.end(), url.host.begin(), lower);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && !authority.starts_with(':')) return std::nullopt;
    if (!authority.empty()) port = authority.substr(1);
  } else {
    const auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos) port = authority.substr(port_colon + 1);
    for (const char c : authority.substr(0, port_colon)) {
      if (forbidden_in_host(c)) return std::nullopt;
      url.host += lower(c);
    }
  }
  if (url.host.empty()) return std::nullopt;
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) return std::nullopt;
    if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
  }

  const auto path_end = std::min(text.find_first_of("?#"), text.size());
  url.path = path_end == 0 ? "/" : std::string(text.substr(0, path_end));
  text.remove_prefix(path_end);
  const auto hash = text.find('#');
  url.query = std::string(text.substr(0, hash));
  if (hash != std::string_view::npos) url.fragment = std::string(text.substr(hash));
  return url;
}

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string Url::href() const { return origin() + path + query + fragment; }

bool Url::within_site(const Url& site) const {
  if (scheme != site.scheme || port != site.port) return false;
  if (host == site.host) return true;
  const bool named = site.host.find_first_not_of("0123456789.") != std::string::npos && !site.host.starts_with('[');
  return named && host.ends_with("." + site.host);
}

}  // namespace norva
