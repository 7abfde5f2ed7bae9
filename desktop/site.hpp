#pragma once
// The product site: the one remote origin the app is made for.
#include <string_view>

namespace pictavo {

// The product site's origin: a build setting (PICTAVO_SITE_ORIGIN), "https://pictavo.app" when
// shipped. Only site.cpp differs between the executables built for different origins.
extern const std::string_view site_origin;

// Whether a document at `url` belongs to the product site: its origin's scheme and port, and its
// host or any subdomain of it (www. included).
bool on_product_site(std::string_view url);

}  // namespace pictavo
