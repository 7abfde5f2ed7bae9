#pragma once
// Addresses for other applications (external_addresses.cpp): mail, phone and the schemes the
// engine cannot show, handed to the desktop once the user allows it.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// Attached to every window, also the engine's pop-ups: a pop-up that an address going elsewhere
// leaves empty closes.
void attach_external_addresses(const WindowParts& parts, bool popup);

}  // namespace norva::gtk
