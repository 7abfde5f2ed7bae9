#include "norva/gtk/shell_windows.hpp"

#include <algorithm>

namespace norva::gtk {
namespace {

std::vector<GtkWindow*>& windows() {
  static std::vector<GtkWindow*> list;
  return list;
}

void forget(GtkWidget* widget, gpointer) { std::erase(windows(), GTK_WINDOW(widget)); }

}  // namespace

void remember_shell_window(GtkWindow* window) {
  if (std::ranges::find(windows(), window) != windows().end()) return;
  windows().push_back(window);
  g_signal_connect(window, "destroy", G_CALLBACK(forget), nullptr);
}

std::vector<GtkWindow*> shell_windows() { return windows(); }

GtkWindow* active_shell_window() {
  const auto it = std::ranges::find_if(windows(), [](GtkWindow* w) { return gtk_window_is_active(w); });
  return it == windows().end() ? nullptr : *it;
}

}  // namespace norva::gtk
