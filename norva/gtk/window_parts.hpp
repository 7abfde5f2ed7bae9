#pragma once
// What a shell window is made of, and what its parts share (the bar, names for screen readers,
// where the keyboard goes when a part does). Each part has a file and a header of its own
// (downloads.hpp, prompts.hpp, page_recovery.hpp, browser_keys.hpp, …) and is attached once,
// when the window is created, on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace norva::gtk {

struct WindowParts {
  GtkWindow* window;     // owned by GTK's toplevel list
  GtkBox* column;        // the window's child: bars that push the page down, then `overlay`
  GtkOverlay* overlay;   // the web view, with the parts' widgets over it
  WebKitWebView* view;   // owned by the overlay
  std::string site;      // the origin of the address the window was opened on ("https://pictavo.app")
  std::string data_dir;  // the web view data folder; empty when there is none
};

// The window's content as the parts expect it: an overlay for the web view (`view`, or one
// added later), in a column. The window takes it as its child.
struct WindowContent {
  GtkBox* column;
  GtkOverlay* overlay;
};
WindowContent add_window_content(GtkWindow* window, WebKitWebView* view = nullptr);

// Adds the parts' style sheet to the screen, once.
void use_window_parts_style();

// Calls `act(data)` for each click, key and touch of the user's in `view`, before the page sees
// it: the toolkit's events, which no page can make. `data` must live as long as `view`.
void watch_user_input(WebKitWebView* view, void (*act)(gpointer data), gpointer data);

// A bar at the top of the window (style class `css_class`), for a part to fill and add to the
// overlay; hidden until shown.
GtkWidget* new_top_bar(const char* css_class, GtkAlign halign);

// Gives `widget` the name a screen reader says, and a role when one is given.
void name_for_access(GtkWidget* widget, const std::string& name, AtkRole role = ATK_ROLE_INVALID);

// Whether the window's keyboard focus is on `part` or inside it.
bool focus_within(GtkWidget* part);

// Escape with no modifier: what puts a bar or panel away.
bool plain_escape(const GdkEventKey* event);

// Escape puts `part` away: `(part->*close)()` runs when it reaches `widget`, where the keyboard is.
// `part` is the handler's data, for g_signal_handlers_disconnect_by_data.
template <class Part, void (Part::*close)()>
void close_on_escape(GtkWidget* widget, Part* part) {
  g_signal_connect(widget, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, Part* p) -> gboolean {
                     if (!plain_escape(event)) return FALSE;
                     (p->*close)();
                     return TRUE;
                   }),
                   part);
}

// Called before `part` hides or goes: the keyboard focus, if it is in there, moves to the page
// rather than to nowhere.
void return_focus_to_page(GtkWidget* part, WebKitWebView* view);
}  // namespace norva::gtk
