#pragma once
// What a page may ask of the desktop is decided here, once for every back end: each decision is
// a pure function of what the back end saw (who asked, from which frame, after which input, what
// the user answered before). The back ends only report the engine's signals and carry out the
// answer.
//
// The product site: its origin, `www.` and every other subdomain, on the same scheme and port.
// The one definition every decision uses.
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/url.hpp"

namespace norva::guard {

class ProductSite {
 public:
  // `origin` is the product site's own ("https://pictavo.app"); an address that does not parse
  // makes a site that contains nothing.
  explicit ProductSite(std::string_view origin);

  // Whether `address` (a document's or a frame's URL, or an origin) belongs to the site.
  [[nodiscard]] bool contains(std::string_view address) const;
  [[nodiscard]] const std::string& origin() const { return origin_; }

 private:
  std::optional<Url> site_;
  std::string origin_;
};

// The origin of `address` ("https://a.example:8443"), or empty when it has none (about:blank,
// data:, a sandboxed frame's opaque origin as engines report it).
std::string origin_of(std::string_view address);

}  // namespace norva::guard
