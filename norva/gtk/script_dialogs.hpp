#pragma once
// A page's alert, confirm, prompt and leave question as the window's own dialog
// (script_dialogs.cpp): the engine draws them inside the page, where no screen reader finds them
// and nothing says which site asks.
#include <functional>

#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// What becomes of a leave question the page asks.
enum class LeaveQuestion { asked, stay, leave };
using LeaveQuestionSeen = std::function<void(LeaveQuestion)>;

// Shows the page's questions in `parts.window` from now on. `seen`, when given, is told when a
// leave question shows and how the user answered it.
void attach_script_dialogs(const WindowParts& parts, LeaveQuestionSeen seen = {});

}  // namespace norva::gtk
