#pragma once
// The browser keys users expect (browser_keys.cpp): reload, back and forward, print, find, and
// F6 between the page and the bars.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

void attach_browser_keys(const WindowParts& parts);

}  // namespace norva::gtk
