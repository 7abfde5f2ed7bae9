#pragma once
#include <webkit2/webkit-web-extension.h>

namespace norva::gtk::webext {

// Tells the host, for every frame of every page, about the user's own clicks and keys there and
// about each subframe's document, in a script world of its own that page scripts cannot reach.
void watch_user_input(WebKitWebExtension* extension);

// The number of the user's activation of `page`'s main document while the engine holds it live;
// 0 when none.
guint64 live_activation(WebKitWebPage* page);

}  // namespace norva::gtk::webext
