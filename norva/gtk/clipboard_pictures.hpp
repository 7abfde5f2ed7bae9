#pragma once
// Pictures pasted from the desktop's clipboard reach the page as files (clipboard_pictures.cpp).
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// The user's own paste of a picture in the window's page (its main frame) gives the page a
// paste event that carries the picture as a file.
void attach_clipboard_pictures(const WindowParts& parts);

}  // namespace norva::gtk
