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

GtkWidget* new_top_bar(const char* css_class, GtkAlign halign) {
  use_window_parts_style();
  GtkWidget* bar = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(bar), GTK_SHADOW_NONE);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), css_class);
  gtk_widget_set_halign(bar, halign);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  return bar;
}

}  // namespace norva::gtk
