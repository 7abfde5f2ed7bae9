#pragma once
// Addresses for other applications (external_addresses.cpp): mail, phone and the schemes the
// engine cannot show, handed to the desktop once the user allows it.
#include <optional>
#include <string>

#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// Attached to every window, also the engine's pop-ups: a pop-up that an address going elsewhere
// leaves empty closes.
void attach_external_addresses(const WindowParts& parts, bool popup);

// The origin of the frame of `view` whose link to `address` the user clicked just now, if any
// (empty when opaque).
std::optional<std::string> clicked_frame(WebKitWebView* view, const std::string& address);

}  // namespace norva::gtk
