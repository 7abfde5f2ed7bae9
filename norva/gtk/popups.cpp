// A new-window request no page script took: the engine's own plain pop-up, sharing the session,
// and not one of the shell's windows. WebKit insists on a related view here, which shares the
// opener's user content, so the shell's scripts run in the pop-up too: its page calls are
// answered like any other view's, under a label of its own. Which requests get a window is the
// guard's decision (norva/guard/popups.hpp); a pop-up has the main window's browser keys.
#include <string>

#include "norva/gtk/backend.hpp"
#include "norva/gtk/page_drops.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/script_dialogs.hpp"
#include "norva/gtk/window_kinds.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {
namespace {

// The window was made with the view, for the parts that need one from the start; it shows now, at
// the size the page asked for.
void on_popup_ready(WebKitWebView* view, gpointer) {
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  gtk_window_set_default_size(window, geometry.width > 0 ? geometry.width : 800,
                              geometry.height > 0 ? geometry.height : 600);
  gtk_widget_show_all(GTK_WIDGET(window));
}

void on_popup_close(WebKitWebView* view, gpointer) {
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

}  // namespace

GtkWidget* GtkBackend::on_create(WebKitWebView* parent, WebKitNavigationAction* action, View* opener) {
  GtkBackend& self = *opener->backend;
  // Refused quietly, as browsers do: the page's window.open gets null.
  if (opener->activation.request_popup(webkit_navigation_action_is_user_gesture(action), self.popups_.size()) !=
      guard::PopupVerdict::open)
    return nullptr;
  auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(parent));
  auto view = std::make_unique<View>(View{&self, "popup-" + std::to_string(self.next_popup_++), opener->site});
  self.connect_view(popup, *view);
  refuse_outside_drops(popup);
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const auto content = add_window_content(window, popup);
  g_object_bind_property(popup, "title", window, "title", G_BINDING_SYNC_CREATE);
  const WindowParts parts{window, content.column, content.overlay, popup, view->site, self.data_dir_};
  attach_popup_parts(parts, parent);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_popup_ready), nullptr);
  g_signal_connect(popup, "close", G_CALLBACK(on_popup_close), nullptr);
  g_signal_connect(popup, "destroy", G_CALLBACK(+[](GtkWidget*, View* v) { v->backend->close_popup(v->label); }),
                   view.get());
  self.popups_.emplace(view->label, std::move(view));
  return GTK_WIDGET(popup);
}

void GtkBackend::close_popup(std::string label) {
  host_.on_view_closed(label);
  popups_.erase(label);  // frees the caller's View
}

}  // namespace norva::gtk
