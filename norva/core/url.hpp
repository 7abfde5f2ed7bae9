#pragma once
// A small parser for absolute URLs with an authority ("scheme://host[:port]/path?query#fragment"),
// serialising as the WHATWG URL standard does for them: scheme and host lower-cased, default
// port dropped, empty path written "/". It serves constant addresses and URLs the engine has
// already normalised; it is not a general-purpose URL parser (no IDNA, no relative references).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norva {

// The scheme an absolute address starts with ("https" of "https://x", "mailto" of "mailto:a"), as
// written; nothing when the text starts with none.
std::optional<std::string_view> scheme_of(std::string_view text);

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;      // starts with "/"
  std::string query;     // with its "?", or empty
  std::string fragment;  // with its "#", or empty

  static std::optional<Url> parse(std::string_view text);
  [[nodiscard]] std::string origin() const;  // scheme://host[:port]
  // Whether this address belongs to `site`: the same scheme and port, and its host or, for a
  // named host, any subdomain of it (`www.` included). An IP address has no subdomains.
  [[nodiscard]] bool within_site(const Url& site) const;
  [[nodiscard]] std::string href() const;
};

}  // namespace norva
