// The product site's address is a build setting, never read at run time.
#include "desktop/src/lib.hpp"

#ifndef PICTAVO_SITE_ORIGIN
#error "PICTAVO_SITE_ORIGIN must be set by the build"
#endif

namespace pictavo {
const std::string_view site_origin = PICTAVO_SITE_ORIGIN;
}
