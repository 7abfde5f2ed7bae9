#pragma once
// The engine's permission requests of a page (permission_requests.cpp): notifications, location,
// camera and microphone, the screen, …, asked in the window's prompt bar as the guard's rules say
// (norva/guard/page_permissions.hpp), and the Permissions API's queries answered from the same.
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// The main windows' views; the engine's pop-ups keep WebKit's default, a refusal.
void attach_permission_prompts(const WindowParts& parts);

}  // namespace norva::gtk
