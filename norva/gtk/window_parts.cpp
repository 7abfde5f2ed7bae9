#include "norva/gtk/window_parts.hpp"

#include "norva/gtk/gobject.hpp"
#include "norva/gtk/window_parts_css.hpp"

namespace norva::gtk {

void use_window_parts_style() {
  static bool added = false;
  if (added) return;
  added = true;
  const auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), window_parts_css.data(), static_cast<gssize>(window_parts_css.size()),
                                  nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

WindowContent add_window_content(GtkWindow* window, WebKitWebView* view) {
  auto* column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  auto* overlay = GTK_OVERLAY(gtk_overlay_new());
  if (view) gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_box_pack_end(column, GTK_WIDGET(overlay), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column));
  return {column, overlay};
}

void watch_user_input(WebKitWebView* view, void (*act)(gpointer data), gpointer data) {
  struct Watch {
    void (*act)(gpointer);
    gpointer data;
  };
  const auto connect = [view](const char* signal, GCallback handler, Watch watch) {
    g_signal_connect_data(
        view, signal, handler, new Watch(watch), [](gpointer w, GClosure*) { delete static_cast<Watch*>(w); },
        static_cast<GConnectFlags>(0));
  };
  const Watch watch{act, data};
  for (const char* signal : {"button-press-event", "key-press-event"})
    connect(signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, Watch* w) {
              w->act(w->data);
              return FALSE;
            }),
            watch);
  connect("touch-event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, Watch* w) {
            if (event->type == GDK_TOUCH_END) w->act(w->data);
            return FALSE;
          }),
          watch);
}

GtkWidget* new_top_bar(const char* css_class, GtkAlign halign) {
  use_window_parts_style();
  GtkWidget* bar = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(bar), GTK_SHADOW_NONE);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), css_class);
  gtk_widget_set_halign(bar, halign);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  return bar;
}

void name_for_access(GtkWidget* widget, const std::string& name, AtkRole role) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (role != ATK_ROLE_INVALID) atk_object_set_role(accessible, role);
  const char* now = atk_object_get_name(accessible);
  if (!now || name != now) atk_object_set_name(accessible, name.c_str());
}

bool focus_within(GtkWidget* part) {
  GtkWidget* toplevel = part ? gtk_widget_get_toplevel(part) : nullptr;
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus && (focus == part || gtk_widget_is_ancestor(focus, part));
}

bool plain_escape(const GdkEventKey* event) {
  return event->keyval == GDK_KEY_Escape && (event->state & gtk_accelerator_get_default_mod_mask()) == 0;
}

void return_focus_to_page(GtkWidget* part, WebKitWebView* view) {
  if (focus_within(part)) gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace norva::gtk
