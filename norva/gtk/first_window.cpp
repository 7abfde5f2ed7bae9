// The launch's GTK stage (Linux): a module of its own, GTK and no engine, that maps the app's
// first window while the engine module loads. The back end takes the window over once the engine
// is up (backend.cpp, create_window).
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "norva/gtk/placement.hpp"
#include "norva/launch/first_window.hpp"
#include "norva/launch/handoff.hpp"

namespace {

// Closed before the engine is up: the user is done with the app, which has nothing to save yet.
gboolean on_early_close(GtkWidget*, GdkEvent*, gpointer) { std::_Exit(0); }

void on_first_draw(GtkWidget* widget, cairo_t*, norva::launch::Handoff* handoff) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), handoff);
  handoff->first_window_drawn = true;
}

}  // namespace

// The module's one entry point: shows `look` as the app `identifier` would (its window class, its
// program name), and records it in `handoff`. Without a display it shows nothing; the back end
// then says why, in its own words.
extern "C" [[gnu::visibility("default")]] void norva_show_first_window(const norva::launch::FirstWindow* look,
                                                                       const char* identifier,
                                                                       norva::launch::Handoff* handoff) {
  // As the back end does (open_display): the window class is the app's identifier.
  g_set_prgname(identifier);
  if (!gtk_init_check(nullptr, nullptr)) return;
  gdk_set_program_class(identifier);
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  norva::gtk::set_up_window(window, std::string(look->title), look->inner_size, look->min_inner_size, look->resizable,
                            look->maximized);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_early_close), handoff);
  g_signal_connect_after(window, "draw", G_CALLBACK(on_first_draw), handoff);
  handoff->first_window = window;
  handoff->first_window_label = look->label;
  norva::gtk::show_placed(window, look->inner_size, look->center);
}
