#pragma once
// Showing a new window where it belongs.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "norva/core/geometry.hpp"

namespace norva::gtk {

// Gives a new window its title, size, size limits and maximized state, before it is shown.
void set_up_window(GtkWindow* window, const std::string& title, Size inner, std::optional<Size> min_inner,
                   bool resizable, bool maximized);

// Maps `window`. With `center`, first moves it so that its outer rectangle (`inner` plus the frame
// the window manager will draw) sits centred in the primary monitor's work area. On X11 a tiny
// probe window asks the window manager for the frame, so that `window` is not realized before it
// is shown: realized early, its web view renders once at the restored size and keeps the buffers.
// Without an answer within 200 ms (no window manager) there is no frame. May return before the
// window is shown; nothing happens if it is destroyed first.
void show_placed(GtkWindow* window, Size inner, bool center);

}  // namespace norva::gtk
