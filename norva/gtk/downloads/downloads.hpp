#pragma once
// Downloads (downloads.cpp): saved to the Downloads folder, or where a "Save … As" chose, and
// shown in the downloads panel of the window they started in (panel.hpp).
#include <webkit2/webkit2.h>

#include <string>

namespace norva::gtk {

// Called once, when the web context is created.
void watch_downloads(WebKitWebContext* context);

// Downloads `address` in the session of `view`, asking first where, in a file chooser titled
// `title` (untranslated: N_()). What the user asked for from the menu: no page rule holds it up.
void save_as(WebKitWebView* view, const std::string& address, const char* title);

}  // namespace norva::gtk
