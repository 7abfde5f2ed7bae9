#pragma once
// The downloads panel at the top right of each window (panel.cpp): this run's downloads that
// started in the window, as the model (transfer.hpp) has them.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// `main`: a window of the shell's own, not an engine pop-up. A pop-up's downloads show in it
// while it is open, then in the first window.
void attach_download_indicator(const WindowParts& parts, bool main = true);

// Shows the panel of `window`, with the keyboard on it, or puts it away when it shows.
void toggle_downloads(GtkWindow* window);

// `act` runs when the last of the shell's windows' panels goes, with the app.
void when_last_panel_goes(void (*act)());

}  // namespace norva::gtk
