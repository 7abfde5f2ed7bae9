// A close request first runs the page's beforeunload through the engine
// (webkit_web_view_try_close), which emits the view's "close" when the page lets it go. The engine
// keeps its own rule: a page the user has not interacted with cannot ask. What it cannot keep is
// a page that never answers, its process stuck or its handler looping: after a few seconds
// without an answer or a question, the window closes anyway.
#include "norva/gtk/closing.hpp"

#include <memory>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr const char* closing_key = "norva-closing";
// How long a page has to answer a close, or to finish leaving once the user said Leave.
constexpr unsigned answer_limit_ms = 3000;

class Closing {
 public:
  Closing(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  ~Closing() { stop_limit(); }

  // The window manager, the close button or Ctrl+W asks the window to close.
  static gboolean on_delete(GtkWidget*, GdkEvent*, Closing* self) {
    if (self->gone_) return FALSE;
    if (self->closing_) return TRUE;  // one question per close: a second request waits for it
    self->closing_ = true;
    self->start_limit();
    // May emit "close" at once (no page, no handler): the window, and this, can be gone after it.
    webkit_web_view_try_close(self->view_);
    return TRUE;
  }

  // The page let it go.
  static void on_close(WebKitWebView*, Closing* self) {
    if (self->closing_) self->leave();
  }

  void seen(LeaveQuestion question) {
    if (!closing_) return;  // a reload's or a link's question, not ours
    switch (question) {
      case LeaveQuestion::asked:
        stop_limit();  // the user takes the time they need
        break;
      case LeaveQuestion::stay: closing_ = false; break;
      case LeaveQuestion::leave:
        start_limit();  // the page's unload handlers may still hang
        break;
    }
  }

  // The window is going all the same.
  void view_destroyed() {
    gone_ = true;
    stop_limit();
    g_signal_handlers_disconnect_by_data(window_, this);
  }

 private:
  void leave() {
    if (gone_) return;
    gone_ = true;
    stop_limit();
    gtk_widget_destroy(GTK_WIDGET(window_));  // frees this, with the view
  }

  void start_limit() {
    stop_limit();
    limit_ = g_timeout_add(
        answer_limit_ms,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Closing*>(data);
          self->limit_ = 0;  // this source ends now
          self->leave();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void stop_limit() {
    if (limit_) g_source_remove(limit_);
    limit_ = 0;
  }

  GtkWindow* window_;     // owned by GTK's toplevel list
  WebKitWebView* view_;   // owns this
  bool closing_ = false;  // a close waits for the page
  bool gone_ = false;     // the window is being destroyed
  unsigned limit_ = 0;
};

}  // namespace

LeaveQuestionSeen attach_closing(const WindowParts& parts) {
  auto& held = keep_with(
      parts.view, closing_key,
      std::make_unique<std::shared_ptr<Closing>>(std::make_shared<Closing>(parts.window, parts.view)));
  Closing* closing = held.get();
  g_signal_connect(parts.window, "delete-event", G_CALLBACK(Closing::on_delete), closing);
  g_signal_connect(parts.view, "close", G_CALLBACK(Closing::on_close), closing);
  g_signal_connect(parts.view, "destroy", G_CALLBACK(+[](GtkWidget*, Closing* self) { self->view_destroyed(); }),
                   closing);
  return [weak = std::weak_ptr<Closing>(held)](LeaveQuestion question) {
    if (const auto alive = weak.lock()) alive->seen(question);
  };
}

}  // namespace norva::gtk
