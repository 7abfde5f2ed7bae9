#pragma once
// The default window icon as Windows takes it.
#include <windows.h>

#include "norva/core/config.hpp"

namespace norva::win32 {

// A system icon from top-down RGBA pixels, the mask set where alpha is 0; null when Windows
// cannot make one. The caller owns it (DestroyIcon).
HICON icon_from(const Image& image);

}  // namespace norva::win32
