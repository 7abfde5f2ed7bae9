// Drag and drop into the page: what the page drags within itself drops there, as in any browser;
// what comes from outside the view (files from the desktop, text from another application or
// window) never reaches the page as HTML drag events.
#include "norva/gtk/page_drops.hpp"

namespace norva::gtk {
namespace {

// The source widget is known only for drags this process started; the engine starts a page's
// own drags from the view itself.
bool from_outside(GtkWidget* view, GdkDragContext* context) { return gtk_drag_get_source_widget(context) != view; }

// Connected before the engine's class handlers: TRUE ends the signal there.
gboolean refuse_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean refuse_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// The engine's leave handler expects a motion it saw first.
void refuse_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (from_outside(view, context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

}  // namespace

void refuse_outside_drops(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(refuse_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(refuse_drop), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(refuse_leave), nullptr);
}

}  // namespace norva::gtk
