// Full screen as WebView2 has it by default: the element fills the web view, and the window keeps
// its frame, its size and the desktop around it. A page cannot paint the whole screen (a fake
// desktop, a fake password box) nor keep the user from the window's own controls.
//
// Print dialogs a page's script opens are throttled (norva/guard/print.hpp) and never hold the
// window: while one is open the window is in a window group of its own, away from the dialog's
// grab (GTK ignores a close request for a window under another's grab), so that it keeps its
// clicks, keys and close button; closing the window closes the dialog.
#include "norva/gtk/page_screen.hpp"

#include <memory>

#include "norva/gtk/gobject.hpp"
#include "norva/guard/print.hpp"

namespace norva::gtk {
namespace {

constexpr const char* key = "norva-page-screen";

class PageScreen {
 public:
  PageScreen(WebKitWebView* view, GtkWindow* window) : view_(view), window_(window) {}

  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, PageScreen* self) {
    if (self->prints_.show(guard::Clock::now())) self->show_later(operation);
    return TRUE;  // ours to show, or refused quietly: the page's print() returns either way
  }

  void user_input() { prints_.user_input(); }

 private:
  struct Showing {
    PageScreen* self;
    GObjectPtr<WebKitWebView> view;  // keeps this (kept with it) alive
    GObjectPtr<WebKitPrintOperation> operation;
  };

  // From the main loop, not inside the page's print(): the page runs on meanwhile, and its next
  // print() finds this one open.
  void show_later(WebKitPrintOperation* operation) {
    auto showing = std::make_unique<Showing>(
        Showing{this, GObjectPtr<WebKitWebView>::ref(view_), GObjectPtr<WebKitPrintOperation>::ref(operation)});
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) {
          auto* s = static_cast<Showing*>(p);
          if (!gtk_widget_in_destruction(GTK_WIDGET(s->view.get()))) s->self->show(s->operation.get());
          return G_SOURCE_REMOVE;
        },
        showing.release(), [](gpointer p) { delete static_cast<Showing*>(p); });
  }

  void show(WebKitPrintOperation* operation) {
    const auto window = GObjectPtr<GtkWindow>::ref(window_);  // it may close while the dialog shows
    const auto group = GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new());
    const gulong closing = g_signal_connect(window.get(), "destroy", G_CALLBACK(close_print_dialogs), nullptr);
    // Once the dialog is up (made transient for the window, it joined the window's group and holds
    // its grab there), the window moves to a group of its own, out of the grab's reach.
    struct Leave {
      GtkWindowGroup* group;
      GtkWindow* window;
    } leave{group.get(), window.get()};
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer p) {
          const auto* l = static_cast<Leave*>(p);
          gtk_window_group_add_window(l->group, l->window);
          return G_SOURCE_REMOVE;
        },
        &leave, nullptr);
    webkit_print_operation_run_dialog(operation, window.get());
    g_source_remove_by_user_data(&leave);
    // A window that closed meanwhile lost its handlers, and its group with them.
    if (g_signal_handler_is_connected(window.get(), closing)) {
      g_signal_handler_disconnect(window.get(), closing);
      if (gtk_window_has_group(window.get())) gtk_window_group_remove_window(group.get(), window.get());
    }
    prints_.dismissed(guard::Clock::now());
  }

  // The print dialog goes with the window it is for.
  static void close_print_dialogs(GtkWidget* window, gpointer) {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      auto* dialog = GTK_WINDOW(l->data);
      if (GTK_IS_DIALOG(dialog) && gtk_window_get_transient_for(dialog) == GTK_WINDOW(window))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    g_list_free(all);
  }

  WebKitWebView* view_;  // owns this
  GtkWindow* window_;
  guard::ScriptPrints prints_;
};

}  // namespace

void attach_page_screen(const WindowParts& parts) {
  // Handled: the engine leaves the window as it is; the element still fills the view.
  g_signal_connect(parts.view, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer) { return TRUE; }), nullptr);
  auto& screen = keep_with(parts.view, key, std::make_unique<PageScreen>(parts.view, parts.window));
  g_signal_connect(parts.view, "print", G_CALLBACK(PageScreen::on_print), &screen);
  watch_user_input(
      parts.view, [](gpointer s) { static_cast<PageScreen*>(s)->user_input(); }, &screen);
}

}  // namespace norva::gtk
