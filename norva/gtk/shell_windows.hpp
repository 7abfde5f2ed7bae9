#pragma once
// The shell's own windows, in the order they were opened (not the engine's pop-ups), for parts
// that must pick one: a message's parent, the indicator that shows a pop-up's download.
// Main thread only.
#include <gtk/gtk.h>

#include <vector>

namespace norva::gtk {

// Remembers `window` until it is destroyed.
void remember_shell_window(GtkWindow* window);

std::vector<GtkWindow*> shell_windows();

// The shell window that has the focus; nullptr when none has.
GtkWindow* active_shell_window();

}  // namespace norva::gtk
