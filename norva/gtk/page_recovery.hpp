#pragma once
// The page shown when the main frame cannot load or the web process ends, and how it recovers
// (page_recovery.cpp).
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

void attach_page_recovery(const WindowParts& parts);

}  // namespace norva::gtk
