#pragma once
// Downloads a page starts by itself (automatic_downloads.cpp; the rule in guard/downloads.hpp).
#include <webkit2/webkit2.h>

#include <string>

#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// Attached to every web view; a pop-up's `opener` is the view that opened it, whose site its
// downloads cost.
void attach_automatic_downloads(const WindowParts& parts, WebKitWebView* opener = nullptr);
// Called when the engine reports a new download, while its page may still be there.
void charge_download(WebKitDownload* download);
// Whether the page's download may be saved now. When not, the caller stops it unseen; if the
// user is asked and allows it, it starts again, and is admitted then with `name` replaced by the
// name given here.
bool admit_download(WebKitDownload* download, std::string& name);

}  // namespace norva::gtk
