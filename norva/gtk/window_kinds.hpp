#pragma once
// The parts each kind of window gets, stated once and side by side, so that what a pop-up lacks
// (the site's permission requests, clipboard pictures, page recovery) is read in one place.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// A shell window: the product site's own.
void attach_main_window_parts(const WindowParts& parts);

// The engine's own pop-up, opened from `opener`, whose site its automatic downloads cost.
void attach_popup_parts(const WindowParts& parts, WebKitWebView* opener);

}  // namespace norva::gtk
