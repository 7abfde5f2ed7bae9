#pragma once
// What a shell window is made of, for the parts that attach to it (downloads, prompts, pages
// shown when a load fails or the web process ends, browser keys). Each part lives in a file of
// its own and is attached once, when the window is created, on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace norva::gtk {

struct WindowParts {
  GtkWindow* window;    // owned by GTK's toplevel list
  GtkOverlay* overlay;  // the window's child: the web view, with the parts' widgets above it
  WebKitWebView* view;  // owned by the overlay
  std::string site;     // the origin of the address the window was opened on ("https://pictavo.app")
  std::string data_dir; // the web view data folder; empty when there is none
};

// Adds the parts' style sheet to the screen, once.
void use_window_parts_style();

// A bar at the top of the window (style class `css_class`), for a part to fill and add to the
// overlay; hidden until shown.
GtkWidget* new_top_bar(const char* css_class, GtkAlign halign);

// Context-wide parts: called once, when the web context is created.
void watch_downloads(WebKitWebContext* context);
void load_permissions(WebKitWebContext* context, const std::string& data_dir);

// Window parts.
void attach_download_indicator(const WindowParts& parts);
void attach_permission_prompts(const WindowParts& parts);
void attach_page_recovery(const WindowParts& parts);
void attach_browser_keys(const WindowParts& parts);

}  // namespace norva::gtk
