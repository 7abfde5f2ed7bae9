// A test helper that plays the desktop's file manager: a window to drag a file from, and a
// second window that accepts file drops, to show that a drag through this X server works at all.
// Prints "received <uri>" when the control window gets a drop.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

GtkWidget* box_window(const char* title, int x, int y, const char* text) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(text));
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return box;
}

void give_file(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  static const char* uris[] = {"file:///tmp/picture.png", nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

void take_file(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  std::printf("received %s\n", uris && uris[0] ? uris[0] : "(nothing)");
  std::fflush(stdout);
  g_strfreev(uris);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};

  GtkWidget* source = box_window("norva-drag-source", 10, 10, "drag me");
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(give_file), nullptr);

  GtkWidget* control = box_window("norva-drop-control", 10, 300, "drop here");
  gtk_drag_dest_set(control, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(control, "drag-data-received", G_CALLBACK(take_file), nullptr);

  gtk_widget_show_all(gtk_widget_get_toplevel(source));
  gtk_widget_show_all(gtk_widget_get_toplevel(control));
  gtk_main();
}
