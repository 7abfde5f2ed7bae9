#pragma once
// Spell checking in the page's text fields (spelling.cpp).
#include <webkit2/webkit2.h>

namespace norva::gtk {

// Called once, when the web context is created.
void check_spelling(WebKitWebContext* context);

}  // namespace norva::gtk
