#pragma once
// Closing a window asks its page first (closing.cpp): the close button, Alt+F4, the window
// manager and Ctrl+W all run the page's leave question through the engine, and the window goes
// only when the page lets it, or does not answer in time.
#include "norva/gtk/script_dialogs.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// From now on `parts.window` closes through its page. Returns what the window's script dialogs
// tell about the leave question (attach_script_dialogs).
LeaveQuestionSeen attach_closing(const WindowParts& parts);

}  // namespace norva::gtk
