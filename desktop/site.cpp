// The product site's address is a build setting, never read at run time.
#include "desktop/site.hpp"

#include "norva/core/url.hpp"

#ifndef PICTAVO_SITE_ORIGIN
#error "PICTAVO_SITE_ORIGIN must be set by the build"
#endif

namespace pictavo {

const std::string_view site_origin = PICTAVO_SITE_ORIGIN;

bool on_product_site(std::string_view url) {
  const auto caller = norva::Url::parse(url);
  const auto site = norva::Url::parse(site_origin);
  return caller && site && caller->within_site(*site);
}

}  // namespace pictavo
