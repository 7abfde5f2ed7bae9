#pragma once
// "Save Image As" and "Save Link As" in the context menu (save_menu.cpp).
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// "Save Image As" and "Save Link As" in the context menu ask where.
void attach_save_menu(const WindowParts& parts);

}  // namespace norva::gtk
