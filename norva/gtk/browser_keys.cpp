// The browser keys users expect: reload, back and forward, print, find in page.
#include "norva/gtk/browser_keys.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "norva/gtk/browser_key_commands.hpp"
#include "norva/gtk/downloads/files.hpp"
#include "norva/gtk/downloads/panel.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {
namespace {

constexpr const char* keys_key = "norva-browser-keys";
constexpr guint find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint max_matches = 1000;

// The letter a key press means for shortcuts: on a non-Latin layout, the one its key carries
// in the first layout, so Ctrl+R reloads whatever the layout.
guint shortcut_letter(const GdkEventKey* event) {
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (key < 0x100) return key;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint base = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), 0, &base,
                                          nullptr, nullptr, nullptr))
    return gdk_keyval_to_lower(base);
  return key;
}

BrowserCommand command_of(const GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool ctrl = mods & GDK_CONTROL_MASK;
  const bool alt = mods & GDK_MOD1_MASK;
  const KeyPress key{event->keyval, ctrl && !alt ? shortcut_letter(event) : 0,
                     ctrl,          (mods & GDK_SHIFT_MASK) != 0,
                     alt,           (mods & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0};
  return browser_command(key);
}

// Find in page: a small bar in the window's top right corner over WebKit's find controller.
class FindBar {
 public:
  explicit FindBar(const WindowParts& parts)
      : view_(parts.view), overlay_(parts.overlay), finder_(webkit_web_view_get_find_controller(parts.view)) {
    build(parts.overlay);
    // The count comes from a search of its own: "found-text" after a step counts only the step.
    g_signal_connect(finder_, "counted-matches",
                     G_CALLBACK(+[](WebKitFindController*, guint count, FindBar* self) { self->show_count(count); }),
                     this);
    g_signal_connect(finder_, "failed-to-find-text",
                     G_CALLBACK(+[](WebKitFindController*, FindBar* self) { self->show_count(0); }), this);
  }

  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  ~FindBar() {
    if (bar_) g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }

  // While the view is being destroyed, with the controller and the overlay still there.
  void detach() {
    g_signal_handlers_disconnect_by_data(finder_, this);
    g_signal_handlers_disconnect_by_data(overlay_, this);
    g_signal_handlers_disconnect_by_data(gtk_clipboard_get(GDK_SELECTION_PRIMARY), this);
  }

  bool open() const { return bar_ && gtk_widget_get_visible(bar_); }

  bool focused() const { return open() && focus_within(bar_); }

  // Shows the bar with its last text selected, so typing replaces it.
  void show() {
    if (!bar_) return;
    gtk_widget_show(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(entry_));
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    reselect_ = *gtk_entry_get_text(GTK_ENTRY(entry_)) != '\0';
    search();
  }

  void hide() {
    if (!open()) return;
    const bool had_focus = focused();
    gtk_widget_hide(bar_);
    webkit_find_controller_search_finish(finder_);  // clears the highlight
    set_status("", false);
    if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // A new search from the current match rather than search_next(): that one drops the
  // highlights of the other matches.
  void step(bool backwards) {
    reselect_ = false;
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (!*text) return;
    webkit_find_controller_search(finder_, text, find_options | (backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0),
                                  max_matches);
    if (count_ > 0 && count_ <= max_matches) {
      current_ = backwards ? (current_ + count_ - 2) % count_ + 1 : current_ % count_ + 1;
      show_count(count_);
    }
  }

 private:
  void search() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (!*text) {
      webkit_find_controller_search_finish(finder_);
      set_status("", false);
      return;
    }
    // A new text is searched from the top, so that its first match is the one selected and the
    // bar can say which one it is on: the engine starts at the page's selection, which goes first
    // (in a script world of ours, where the page cannot redefine it).
    current_ = 1;
    count_ = 0;
    using Alive = std::weak_ptr<FindBar*>;
    webkit_web_view_evaluate_javascript(
        view_, "getSelection().removeAllRanges()", -1, "norva-find", nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Alive> alive(static_cast<Alive*>(data));
          GError* failure = nullptr;
          const auto value = GObjectPtr<JSCValue>::adopt(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &failure));
          const GErrorPtr error(failure);  // a page without a document: searched all the same
          if (const auto self = alive->lock()) (*self)->search_from_top();
        },
        new Alive(alive_));
  }

  void search_from_top() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (!*text) return;
    current_ = 1;
    webkit_find_controller_search(finder_, text, find_options, max_matches);
    webkit_find_controller_count_matches(finder_, text, find_options, max_matches);
  }

  void show_count(guint count) {
    count_ = count;
    if (count == 0) {
      set_status(_("No matches"), true);
    } else if (count > max_matches) {
      set_status(_("1,000+ matches"), false);
    } else {
      // TRANSLATORS: which match of the page's is selected: "3 of 12".
      set_status(format(_("%u of %u"), std::min(current_, count), count).c_str(), false);
    }
  }

  void set_status(const char* text, bool failed) {
    gtk_label_set_text(status_, text);
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(entry_));
    failed ? gtk_style_context_add_class(style, "error") : gtk_style_context_remove_class(style, "error");
  }

  GtkWidget* icon_button(const char* icon, const char* tip) {
    auto* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, tip);
    name_for_access(button, tip);
    gtk_widget_set_focus_on_click(button, FALSE);  // the entry keeps the keyboard
    return button;
  }

  void build(GtkOverlay* overlay) {
    bar_ = new_top_bar("norva-find", GTK_ALIGN_END);
    name_for_access(bar_, _("Find in page"), ATK_ROLE_TOOL_BAR);

    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    entry_ = GTK_SEARCH_ENTRY(gtk_search_entry_new());
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), _("Find in page"));
    name_for_access(GTK_WIDGET(entry_), _("Find in page"));
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
    status_ = GTK_LABEL(gtk_label_new(nullptr));
    // A fixed width: the buttons stay put while the count changes.
    gtk_label_set_width_chars(status_, 14);
    gtk_label_set_xalign(status_, 1);
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(status_)), "dim-label");
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(status_)), "norva-find-status");
    auto* previous = icon_button("go-up-symbolic", _("Previous match (Shift+Enter)"));
    auto* next = icon_button("go-down-symbolic", _("Next match (Enter)"));
    auto* close = icon_button("window-close-symbolic", _("Close (Escape)"));
    gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(entry_), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(status_), FALSE, FALSE, 0);
    for (auto* button : {previous, next, close}) gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);

    g_signal_connect(entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, FindBar* self) { self->search(); }),
                     this);
    g_signal_connect(entry_, "changed", G_CALLBACK(+[](GtkEditable*, FindBar* self) { self->reselect_ = false; }),
                     this);
    // The match the search selects in the page takes the X11 primary selection, and an entry
    // that loses it drops its own selection: take it back once, so typing still replaces.
    g_signal_connect(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "owner-change",
                     G_CALLBACK(+[](GtkClipboard* primary, GdkEvent*, FindBar* self) {
                       if (!self->reselect_ || gtk_clipboard_get_owner(primary) == G_OBJECT(self->entry_)) return;
                       self->reselect_ = false;
                       if (self->focused()) gtk_editable_select_region(GTK_EDITABLE(self->entry_), 0, -1);
                     }),
                     this);
    g_signal_connect(previous, "clicked", G_CALLBACK(+[](GtkButton*, FindBar* self) { self->step(true); }), this);
    g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, FindBar* self) { self->step(false); }), this);
    g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, FindBar* self) { self->hide(); }), this);

    gtk_container_add(GTK_CONTAINER(bar_), row);
    gtk_widget_show_all(row);
    gtk_widget_set_no_show_all(bar_, TRUE);  // shown by Ctrl+F only
    gtk_overlay_add_overlay(overlay, bar_);
    g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place), this);
  }

  // The top right corner, below any other part showing at the top where they would meet.
  static gboolean place(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* out, FindBar* self) {
    if (widget != self->bar_) return FALSE;
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(widget, nullptr, &natural);
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
    out->width = std::min(natural.width, width);
    out->height = natural.height;
    out->x = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL ? 0 : width - out->width;
    out->y = 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* l = children; l; l = l->next) {
      auto* other = static_cast<GtkWidget*>(l->data);
      if (other == widget || other == gtk_bin_get_child(GTK_BIN(overlay)) || !gtk_widget_get_mapped(other) ||
          gtk_widget_get_valign(other) != GTK_ALIGN_START)
        continue;
      int x = 0, y = 0;
      if (!gtk_widget_translate_coordinates(other, GTK_WIDGET(overlay), 0, 0, &x, &y)) continue;
      const int w = gtk_widget_get_allocated_width(other), h = gtk_widget_get_allocated_height(other);
      if (x < out->x + out->width && out->x < x + w && y <= out->y && out->y < y + h) out->y = y + h;
    }
    g_list_free(children);
    out->y = std::max(0, std::min(out->y, height - out->height));
    return TRUE;
  }

  WebKitWebView* view_;
  GtkOverlay* overlay_;
  WebKitFindController* finder_;  // owned by the view
  GtkWidget* bar_ = nullptr;      // owned by the overlay; cleared when it goes
  GtkSearchEntry* entry_ = nullptr;
  GtkLabel* status_ = nullptr;
  bool reselect_ = false;  // the bar's text is to stay selected until the user types
  guint current_ = 0;      // which match is selected, from 1
  guint count_ = 0;        // of how many, once counted
  std::shared_ptr<FindBar*> alive_ = std::make_shared<FindBar*>(this);  // for the answers of the page
};

class Keys {
 public:
  explicit Keys(const WindowParts& parts)
      : window_(parts.window), view_(parts.view), column_(parts.column), overlay_(parts.overlay), find_(parts) {}

  // Before the page sees the key: the reserved keys, and every key while the keyboard is in one
  // of our bars or panels rather than in the page.
  gboolean before_page(const GdkEventKey* event) {
    const auto command = command_of(event);
    if (reserved(command)) return act(command);
    if (gtk_window_get_focus(window_) == GTK_WIDGET(view_)) return FALSE;  // the page's first
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool shift = mods & GDK_SHIFT_MASK;
    const guint key = event->keyval;
    if (find_.focused() && (mods & ~GDK_SHIFT_MASK) == 0 &&
        (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter)) {
      find_.step(shift);
      return TRUE;
    }
    // Here, before the search entry's own Escape (stop-search) takes it.
    if (find_.focused() && plain_escape(event)) {
      find_.hide();
      return TRUE;
    }
    return act(command);
  }

  // The page had the key and did not take it (no preventDefault, nothing of the page's own):
  // the engine hands it back to the view, where this runs after its own handler.
  gboolean page_left(const GdkEventKey* event) { return act(command_of(event)); }

  // What the window does for a command; false when it does nothing with it.
  gboolean act(BrowserCommand command) {
    using enum BrowserCommand;
    switch (command) {
      case close:
        gtk_window_close(window_);  // through the page's leave question, as the close button (closing.cpp)
        return TRUE;
      case reload: webkit_web_view_reload(view_); return TRUE;
      case reload_fresh: webkit_web_view_reload_bypass_cache(view_); return TRUE;
      case back:
        if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
        return TRUE;
      case forward:
        if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
        return TRUE;
      case print: this->print(); return TRUE;
      case find: find_.show(); return TRUE;
      case find_next:
      case find_previous: find_.open() ? find_.step(command == find_previous) : find_.show(); return TRUE;
      case next_part:
      case previous_part: cycle_focus(command == previous_part); return TRUE;
      case downloads: toggle_downloads(window_); return TRUE;
      case none: break;
    }
    return FALSE;
  }

  // The page's context menu ends with the window's own items: a page that takes Ctrl+F and F3
  // still leaves the user the find bar.
  void extend(WebKitContextMenu* menu) {
    if (!find_action_) {
      find_action_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("find-in-page", nullptr));
      g_signal_connect(find_action_.get(), "activate",
                       G_CALLBACK(+[](GSimpleAction*, GVariant*, Keys* self) { self->find_.show(); }), this);
      downloads_action_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("downloads", nullptr));
      g_signal_connect(downloads_action_.get(), "activate",
                       G_CALLBACK(+[](GSimpleAction*, GVariant*, Keys* self) { toggle_downloads(self->window_); }),
                       this);
    }
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(find_action_.get()), _("Find in page"), nullptr));
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(downloads_action_.get()), _("Downloads"), nullptr));
  }

  // A new document: the old one's matches are gone.
  void committed() { find_.hide(); }

  void detach() {
    g_signal_handlers_disconnect_by_data(window_, this);
    find_.detach();
  }

 private:
  // The dialog runs its own loop until it closes; it is modal, so no second one can start.
  void print() {
    const auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
    // "Print to File" offers the page's title as the file's name (the dialog adds the
    // extension), made safe as a download's name is: a page's title is the page's to choose.
    const char* title = webkit_web_view_get_title(view_);
    const auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME,
                           safe_file_name(title && *title ? title : _("Page")).c_str());
    webkit_print_operation_set_print_settings(operation.get(), settings.get());
    webkit_print_operation_run_dialog(operation.get(), window_);
  }

  // F6 (Shift+F6 backwards): the keyboard goes from the page to each bar or panel showing over
  // it, in turn, and back to the page, as in browsers.
  void cycle_focus(bool backwards) {
    std::vector<GtkWidget*> stops{GTK_WIDGET(view_)};
    for (auto* container : {GTK_CONTAINER(column_), GTK_CONTAINER(overlay_)}) {
      GList* children = gtk_container_get_children(container);
      for (GList* l = children; l; l = l->next) {
        auto* child = static_cast<GtkWidget*>(l->data);
        if (child != GTK_WIDGET(view_) && child != GTK_WIDGET(overlay_) && gtk_widget_get_mapped(child))
          stops.push_back(child);
      }
      g_list_free(children);
    }
    const auto n = stops.size();
    std::size_t current = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (focus_within(stops[i])) current = i;
    for (std::size_t step = 1; step <= n; ++step) {
      GtkWidget* next = stops[(current + (backwards ? n - step : step)) % n];
      if (next == GTK_WIDGET(view_)) {
        gtk_widget_grab_focus(next);
        return;
      }
      if (gtk_widget_child_focus(next, GTK_DIR_TAB_FORWARD)) return;
    }
  }

  GtkWindow* window_;
  WebKitWebView* view_;
  GtkBox* column_;
  GtkOverlay* overlay_;
  FindBar find_;
  GObjectPtr<GSimpleAction> find_action_;  // made with the first menu
  GObjectPtr<GSimpleAction> downloads_action_;
};

}  // namespace

void attach_browser_keys(const WindowParts& parts) {
  auto keys = std::make_unique<Keys>(parts);
  Keys* k = keys.get();
  // Connected before the window's own handler runs, which passes keys on to the web view.
  g_signal_connect(parts.window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, Keys* self) { return self->before_page(event); }), k);
  // After the view's own handler: it stops every key on its way to the page, and the engine sends
  // the ones the page left through the window again, when this runs.
  g_signal_connect_after(parts.view, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, Keys* self) { return self->page_left(event); }),
                         k);
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Keys* self) {
                     if (event == WEBKIT_LOAD_COMMITTED) self->committed();
                   }),
                   k);
  g_signal_connect(
      parts.view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, Keys* self) {
        self->extend(menu);
        return FALSE;
      }),
      k);
  g_signal_connect(parts.view, "destroy", G_CALLBACK(+[](GtkWidget*, Keys* self) { self->detach(); }), k);
  keep_with(parts.view, keys_key, std::move(keys));
}

}  // namespace norva::gtk
