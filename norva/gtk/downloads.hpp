#pragma once
// The downloads panel at the top right of each window, and the downloads that fill it
// (downloads.cpp): saved to the Downloads folder, or where a "Save … As" chose.
#include <webkit2/webkit2.h>

#include <string>

#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// Called once, when the web context is created.
void watch_downloads(WebKitWebContext* context);

void attach_download_indicator(const WindowParts& parts);

// Downloads `address` in the session of `view`, asking first where, in a file chooser titled
// `title` (untranslated: N_()). What the user asked for from the menu: no page rule holds it up.
void save_as(WebKitWebView* view, const std::string& address, const char* title);

}  // namespace norva::gtk
