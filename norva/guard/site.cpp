/*
 * Compares addresses as parsed URLs, with the product site parsed once and kept.
 */
#include "norva/guard/site.hpp"

namespace norva::guard {

ProductSite::ProductSite(std::string_view origin) : site_(Url::parse(origin)) {
  if (site_) origin_ = site_->origin();
}

bool ProductSite::contains(std::string_view address) const {
  const auto url = Url::parse(address);
  // Both optionals are tested before within_site reads them; either one empty gives false.
  return site_ && url && url->within_site(*site_);
}

std::string origin_of(std::string_view address) {
  const auto url = Url::parse(address);
  return url && !url->host.empty() ? url->origin() : std::string();
}

}  // namespace norva::guard
