#pragma once
// What a page may do to the window around it (page_screen.cpp): full screen stays inside the web
// view, and script-made print dialogs are throttled and never hold the window.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// Attached to every web view, the engine's pop-ups included.
void attach_page_screen(const WindowParts& parts);

}  // namespace norva::gtk
