/*
 * Keeps one record per web view, made by whichever call needs it first, and refreshes it from the
 * view's load-changed signal before running the registered callbacks.
 */
#include "norva/gtk/committed_document.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "norva/gtk/gobject.hpp"
#include "norva/guard/site.hpp"

namespace norva::gtk {
namespace {

constexpr const char* key = "norva-committed-document";

struct Tracker {
  CommittedDocument document;
  std::vector<std::pair<void (*)(gpointer), gpointer>> listeners;
};

// Made with the view's first part, before the view loads anything.
Tracker& tracker(WebKitWebView* view) {
  if (auto* kept = static_cast<Tracker*>(g_object_get_data(G_OBJECT(view), key))) return *kept;
  Tracker& made = keep_with(view, key, std::make_unique<Tracker>());
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Tracker* t) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     const char* uri = webkit_web_view_get_uri(v);
                     // The engine may give a null uri, which a std::string cannot be assigned.
                     t->document.uri = uri ? uri : "";
                     t->document.origin = guard::origin_of(t->document.uri);
                     ++t->document.number;
                     // Last, so that listeners read the new values: number is already 1 at the
                     // first commit. A listener must not register another here, as growing the
                     // vector would invalidate this loop.
                     for (const auto& [act, data] : t->listeners) act(data);
                   }),
                   &made);
  return made;
}

}  // namespace

const CommittedDocument& committed_document(WebKitWebView* view) { return tracker(view).document; }

// Nothing is replayed: a listener added after a commit first runs at the next one.
void on_new_document(WebKitWebView* view, void (*act)(gpointer data), gpointer data) {
  tracker(view).listeners.emplace_back(act, data);
}

}  // namespace norva::gtk
