#pragma once
// What a shell window is made of, for the parts that attach to it (downloads, prompts, pages
// shown when a load fails or the web process ends, browser keys). Each part lives in a file of
// its own and is attached once, when the window is created, on the main thread.
#include <glib/gi18n.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norva::gtk {

struct WindowParts {
  GtkWindow* window;    // owned by GTK's toplevel list
  GtkBox* column;       // the window's child: bars that push the page down, then `overlay`
  GtkOverlay* overlay;  // the web view, with the parts' widgets over it
  WebKitWebView* view;  // owned by the overlay
  std::string site;     // the origin of the address the window was opened on ("https://pictavo.app")
  std::string data_dir; // the web view data folder; empty when there is none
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

// Called before `part` hides or goes: the keyboard focus, if it is in there, moves to the page
// rather than to nowhere.
void return_focus_to_page(GtkWidget* part, WebKitWebView* view);

// Context-wide parts: called once, when the web context is created.
void watch_downloads(WebKitWebContext* context);
void load_permissions(WebKitWebContext* context, const std::string& data_dir);
void check_spelling(WebKitWebContext* context);

// Window parts.
void attach_download_indicator(const WindowParts& parts);
void attach_permission_prompts(const WindowParts& parts);
// The bar alone, for questions other parts ask (the engine's pop-ups: their pages get the
// engine's refusal for permission requests).
void attach_prompt_bar(const WindowParts& parts);
// Also for the engine's pop-ups, with the address of the `opener`'s document: a pop-up that an
// address going elsewhere leaves empty closes.
void attach_external_addresses(const WindowParts& parts, std::optional<std::string> opener);
void attach_page_recovery(const WindowParts& parts);
void attach_browser_keys(const WindowParts& parts);
// Drops from outside the view are refused; the page's own drags drop in the page (page_drops.cpp).
void refuse_outside_drops(WebKitWebView* view);

// "Save Image As" and "Save Link As" in the context menu ask where (save_menu.cpp).
void attach_save_menu(const WindowParts& parts);

// Downloads `address` in the session of `view`, asking first where, in a file chooser titled
// `title` (untranslated: N_()). What the user asked for from the menu: no page rule holds it up.
void save_as(WebKitWebView* view, const std::string& address, const char* title);

// A question for the user in a window's prompt bar (prompts.cpp), about its current document
// unless it names who asks.
struct Question {
  std::string origin;  // who asks, and whose answer is kept; the window's document when empty
  std::string host;    // how the question names them
  std::string title;  // in bold, above `wants`
  // A sentence to translate, "%s wants to …": its first %s is the document's host (in bold when
  // there is no title), a second one is `detail`. May be null when there is a title.
  const char* wants = nullptr;
  std::string detail;
  const char* icon = nullptr;
  std::vector<std::string> remember_as;  // the answer is kept for the document's origin under these
  bool remember_when_ticked = false;     // only an Allow, and only with "Always allow for this site"
  const char* allow = N_("Allow");  // untranslated here: the bar translates them
  const char* refuse = N_("Block");
  // While a question of the same kind waits in the window, a new one joins it (gets the same
  // answer) or, if it may not join, is dropped (refused at once): a page cannot pile them up.
  std::string kind;
  bool joins = false;
};

// Asks in the window of `view`. `reply` runs exactly once: at once with a remembered answer, or
// with false when the view has no prompt bar or the question is dropped; later with the user's
// answer, or with false when the document goes. Main thread only.
void ask_user(WebKitWebView* view, Question question, std::function<void(bool)> reply);

// Whether the user has refused or dismissed questions of `kind` from the document of `view` so
// often that it may not ask them again.
bool refused_too_often(WebKitWebView* view, const std::string& kind);

// What the user answered before for `origin` (an origin, "https://pictavo.app") and `permission`
// (as Question::remember_as names it), in the web context of `view`; nothing when never asked.
std::optional<bool> remembered_answer(WebKitWebView* view, const std::string& origin, const std::string& permission);

// Automatic downloads (automatic_downloads.cpp, the rule in guard/downloads.hpp). Attached to
// every web view; a pop-up's `opener` is the view that opened it, whose site its downloads cost.
void attach_automatic_downloads(const WindowParts& parts, WebKitWebView* opener = nullptr);
// Called when the engine reports a new download, while its page may still be there.
void charge_download(WebKitDownload* download);
// Whether the page's download may be saved now. When not, the caller stops it unseen; if the
// user is asked and allows it, it starts again, and is admitted then with `name` replaced by the
// name given here.
bool admit_download(WebKitDownload* download, std::string& name);

}  // namespace norva::gtk
