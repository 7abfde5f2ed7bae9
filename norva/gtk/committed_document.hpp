#pragma once
// The document a view shows, as the engine committed it (committed_document.cpp): the one every
// part of the window judges by, never the address a load is on its way to, recorded once before
// any part hears of the change.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace norva::gtk {

struct CommittedDocument {
  std::string uri;           // empty before the first commit
  std::string origin;        // empty when it has none (about:blank, data:)
  std::uint64_t number = 0;  // documents committed in the view so far
};

// The view's current document. Main thread only.
const CommittedDocument& committed_document(WebKitWebView* view);

// Calls `act(data)` after each new document of `view` is recorded, in the order the parts asked.
// `data` must live as long as the view.
void on_new_document(WebKitWebView* view, void (*act)(gpointer data), gpointer data);

}  // namespace norva::gtk
