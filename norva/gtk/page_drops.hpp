#pragma once
// Drag and drop into the page (page_drops.cpp).
#include <webkit2/webkit2.h>

namespace norva::gtk {

// Drops from outside the view are refused; the page's own drags drop in the page.
void refuse_outside_drops(WebKitWebView* view);

}  // namespace norva::gtk
