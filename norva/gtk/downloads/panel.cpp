// The downloads panel: a small panel at the top right of each window, with a line for each
// download of this run that started there: its name, progress, status and buttons. It watches the
// model and keeps no download of its own.
#include "norva/gtk/downloads/panel.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "norva/gtk/downloads/opener.hpp"
#include "norva/gtk/downloads/status.hpp"
#include "norva/gtk/downloads/transfer.hpp"
#include "norva/gtk/translations.hpp"

namespace norva::gtk {

struct DownloadPanel;

// A download's line in the panel: name, progress, status and buttons.
struct DownloadRow {
  DownloadPanel* panel;
  unsigned id;                  // the transfer's
  GtkWidget* widget = nullptr;  // the list row, owned by the list
  GtkLabel* name = nullptr;
  GtkProgressBar* progress = nullptr;
  GtkLabel* status = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* folder = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* dismiss = nullptr;
  gint64 last_update = 0;

  DownloadRow(DownloadPanel* p, unsigned i) : panel(p), id(i) {}
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;
  void update(const Transfer& t, bool now);
};

// The panel of one window.
struct DownloadPanel {
  GtkWindow* window;
  WebKitWebView* view;
  bool main;                        // a shell window's, not a pop-up's
  GtkRevealer* revealer = nullptr;  // the overlay child
  GtkWidget* hover = nullptr;       // tells when the pointer is over the panel
  GtkListBox* list = nullptr;
  GtkWidget* empty = nullptr;  // says there is nothing yet, when asked for with none
  std::vector<std::unique_ptr<DownloadRow>> rows;
  bool hovered = false;
  guint hide_timer = 0;
  unsigned watcher = 0;

  DownloadPanel(GtkWindow* w, WebKitWebView* v, bool m) : window(w), view(v), main(m) {}
  DownloadPanel(const DownloadPanel&) = delete;
  DownloadPanel& operator=(const DownloadPanel&) = delete;
  ~DownloadPanel() {
    if (hide_timer) g_source_remove(hide_timer);
    if (watcher) Transfers::shared().unwatch(watcher);
  }

  void changed(const Transfer& t, TransferChange change);
  DownloadRow* row_of(unsigned id) const {
    const auto it = std::ranges::find_if(rows, [id](const auto& r) { return r->id == id; });
    return it == rows.end() ? nullptr : it->get();
  }
  void add(const Transfer& t);
  void remove(DownloadRow* row);
  void show();
  void hide_later();
  void hide();
  bool showing() const { return gtk_revealer_get_reveal_child(revealer); }
  bool focused() const { return focus_within(hover); }
  bool any(bool (*test)(TransferState)) const {
    return std::ranges::any_of(rows, [test](const auto& r) {
      const Transfer* t = Transfers::shared().find(r->id);
      return t && test(t->state);
    });
  }
  bool holds_failure() const {
    return any([](TransferState s) { return s == TransferState::failed; });
  }
  bool busy() const {
    return any([](TransferState s) { return s == TransferState::starting || s == TransferState::running; });
  }
};

namespace {

// After the last download ends, with neither the pointer nor the keyboard on the panel. A failed
// download keeps it open until the user dismisses it: the reason must not vanish unread.
constexpr guint hide_delay_ms = 5000;
constexpr gint64 update_interval_us = 100'000;  // progress repaints at most this often

std::vector<std::unique_ptr<DownloadPanel>>& panels() {
  static std::vector<std::unique_ptr<DownloadPanel>> all;  // in the order the windows opened
  return all;
}

void (*last_panel_gone)() = nullptr;

// The panel a download shows in: its window's, else (its pop-up gone, or none started it) the
// first window's.
DownloadPanel* panel_for(const Transfer& t) {
  auto& all = panels();
  const auto it = std::ranges::find_if(all, [&t](const auto& p) { return t.source && p->view == t.source; });
  if (it != all.end()) return it->get();
  return all.empty() ? nullptr : all.front().get();
}

// Puts why the last button did nothing on the line.
Failed noted(unsigned id) {
  return [id](std::string why) {
    if (Transfer* t = Transfers::shared().find(id)) {
      t->note = std::move(why);
      Transfers::shared().changed(*t);
    }
  };
}

GtkWidget* button(const char* label, GCallback on_click, DownloadRow* row) {
  GtkWidget* b = gtk_button_new_with_label(label);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  gtk_widget_set_no_show_all(b, TRUE);
  g_signal_connect(b, "clicked", on_click, row);
  return b;
}

// The web view does not repaint by itself what the panel uncovers when it comes, goes, grows or
// shrinks: it is asked to.
void on_revealed(GtkRevealer* revealer, GParamSpec*, DownloadPanel* self) {
  gtk_widget_queue_draw(GTK_WIDGET(self->view));
  if (gtk_revealer_get_child_revealed(revealer) || gtk_revealer_get_reveal_child(revealer)) return;
  // Folded away: hidden, so that it takes no clicks from the page. Its lines stay for next time.
  gtk_widget_hide(GTK_WIDGET(revealer));
}

void on_window_destroy(GtkWidget* window, gpointer) {
  auto& all = panels();
  const auto it = std::ranges::find_if(all, [window](const auto& i) { return GTK_WIDGET(i->window) == window; });
  if (it == all.end()) return;
  DownloadPanel* gone = it->get();
  // Its widgets outlive it by a moment: they must not call it back.
  g_signal_handlers_disconnect_by_data(gone->revealer, gone);
  g_signal_handlers_disconnect_by_data(gone->hover, gone);
  g_signal_handlers_disconnect_by_data(gone->window, gone);
  for (const auto& row : gone->rows)
    for (GtkWidget* b : {row->cancel, row->folder, row->open, row->dismiss})
      g_signal_handlers_disconnect_by_data(b, row.get());
  const void* view = gone->view;
  all.erase(it);  // its rows go with it
  if (std::ranges::none_of(all, [](const auto& p) { return p->main; })) {
    if (last_panel_gone) last_panel_gone();
    return;
  }
  // Its downloads go on showing in the first window.
  Transfers::shared().source_gone(view);
}

}  // namespace

void DownloadRow::update(const Transfer& t, bool now) {
  const gint64 time = g_get_monotonic_time();
  if (!now && time - last_update < update_interval_us) return;
  last_update = time;
  const TransferLook look = look_of(t);
  const char* shown = t.name.empty() ? _("Download") : t.name.c_str();
  gtk_label_set_text(name, shown);
  name_for_access(widget, shown);
  name_for_access(GTK_WIDGET(progress), format(_("Progress of %s"), shown));
  gtk_widget_set_tooltip_text(GTK_WIDGET(name), (t.path.empty() ? t.name : t.path).c_str());
  // A button the keyboard is on may hide now (Cancel, once cancelled): the keyboard stays on the line.
  const bool on_button = focus_within(widget) && !gtk_widget_has_focus(widget);
  gtk_widget_set_visible(GTK_WIDGET(progress), look.progress);
  gtk_widget_set_visible(cancel, look.cancel);
  gtk_widget_set_visible(folder, look.show_in_folder);
  gtk_widget_set_visible(open, look.open);
  gtk_widget_set_visible(dismiss, look.dismiss);
  if (on_button && !focus_within(widget)) {
    GtkWidget* next = widget;
    for (GtkWidget* b : {cancel, folder, open, dismiss})
      if (gtk_widget_get_visible(b)) {
        next = b;
        break;
      }
    gtk_widget_grab_focus(next);
  }
  if (look.progress)
    look.fraction ? gtk_progress_bar_set_fraction(progress, *look.fraction) : gtk_progress_bar_pulse(progress);
  gtk_label_set_text(status, look.status.c_str());
  // A screen reader says the row's name, the file's, then this. Not each step of the progress,
  // which its bar tells.
  AtkObject* line = gtk_widget_get_accessible(widget);
  if (const char* said = atk_object_get_description(line);
      t.state != TransferState::running && (!said || look.status != said))
    atk_object_set_description(line, look.status.c_str());
}

void DownloadPanel::changed(const Transfer& t, TransferChange change) {
  DownloadRow* row = row_of(t.id);
  if (change == TransferChange::forgotten || !t.shown || panel_for(t) != this) {
    if (row) remove(row);
    return;
  }
  if (!row) {
    add(t);
    return;
  }
  row->update(t, change != TransferChange::progress);
  if (t.state != TransferState::starting && t.state != TransferState::running) hide_later();
}

void DownloadPanel::add(const Transfer& t) {
  auto owned = std::make_unique<DownloadRow>(this, t.id);
  DownloadRow* row = owned.get();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  row->name = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_xalign(row->name, 0);
  gtk_label_set_ellipsize(row->name, PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(row->name, 34);
  gtk_label_set_max_width_chars(row->name, 34);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(row->name)), "norva-download-name");
  row->progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
  gtk_widget_set_no_show_all(GTK_WIDGET(row->progress), TRUE);
  row->status = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_xalign(row->status, 0);
  gtk_label_set_line_wrap(row->status, TRUE);
  gtk_label_set_line_wrap_mode(row->status, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(row->status, 34);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(row->status)), "dim-label");
  row->cancel = button(_("Cancel"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) { Transfers::shared().cancel(r->id); }),
                       row);
  row->folder = button(_("Show in folder"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) {
                         Transfer* done = Transfers::shared().find(r->id);
                         if (!done) return;
                         done->note.clear();
                         show_in_folder(done->path, noted(r->id));
                       }),
                       row);
  row->open = button(_("Open"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) {
                       Transfer* done = Transfers::shared().find(r->id);
                       if (!done) return;
                       done->note.clear();
                       open_saved_file(done->path, noted(r->id));
                     }),
                     row);
  row->dismiss = button(_("Dismiss"),
                        G_CALLBACK(+[](GtkButton*, DownloadRow* r) { Transfers::shared().forget(r->id); }), row);
  // The status has a line of its own, as wide as the panel, and the buttons the line below: beside
  // the buttons, a long note wrapped into a narrow column taller than the row was given.
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  for (GtkWidget* b : {row->cancel, row->folder, row->open, row->dismiss})
    gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(row->name), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(row->progress), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(row->status), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);

  row->widget = gtk_list_box_row_new();
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row->widget), FALSE);
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row->widget), FALSE);
  gtk_container_add(GTK_CONTAINER(row->widget), box);
  gtk_widget_show_all(row->widget);
  gtk_list_box_prepend(list, row->widget);  // newest first
  rows.push_back(std::move(owned));
  row->update(t, true);
  gtk_widget_hide(empty);
  show();
  if (t.state != TransferState::starting && t.state != TransferState::running) hide_later();
}

void DownloadPanel::show() {
  if (hide_timer) g_source_remove(std::exchange(hide_timer, 0));
  gtk_widget_show(GTK_WIDGET(revealer));
  gtk_revealer_set_reveal_child(revealer, TRUE);
}

// The row goes; the keyboard, if it was on it, moves to the next row's buttons or to the page.
void DownloadPanel::remove(DownloadRow* row) {
  const auto it = std::ranges::find_if(rows, [row](const auto& r) { return r.get() == row; });
  if (it == rows.end()) return;
  const bool had_focus = focused();
  std::unique_ptr<DownloadRow> gone = std::move(*it);
  rows.erase(it);
  for (GtkWidget* b : {gone->cancel, gone->folder, gone->open, gone->dismiss})
    g_signal_handlers_disconnect_by_data(b, gone.get());
  gtk_widget_destroy(gone->widget);
  if (had_focus && !focused() && (rows.empty() || !gtk_widget_child_focus(GTK_WIDGET(list), GTK_DIR_TAB_FORWARD)))
    gtk_widget_grab_focus(GTK_WIDGET(view));
  rows.empty() ? hide() : hide_later();
}

void DownloadPanel::hide_later() {
  if (hide_timer) g_source_remove(std::exchange(hide_timer, 0));
  if (hovered || focused() || busy() || holds_failure() || rows.empty()) return;
  hide_timer = g_timeout_add_once(
      hide_delay_ms,
      [](gpointer p) {
        auto* self = static_cast<DownloadPanel*>(p);
        self->hide_timer = 0;
        self->hide();
      },
      this);
}

void DownloadPanel::hide() {
  return_focus_to_page(hover, view);
  gtk_revealer_set_reveal_child(revealer, FALSE);
}

void toggle_downloads(GtkWindow* window) {
  const auto& all = panels();
  const auto it = std::ranges::find_if(all, [window](const auto& p) { return p->window == window; });
  if (it == all.end()) return;
  DownloadPanel& panel = **it;
  if (panel.showing() && panel.focused()) {
    panel.hide();
    return;
  }
  gtk_widget_set_visible(panel.empty, panel.rows.empty());
  panel.show();
  // The keyboard goes to the newest line, as F6 would take it; the panel stays while it is there.
  if (!gtk_widget_child_focus(GTK_WIDGET(panel.list), GTK_DIR_TAB_FORWARD)) gtk_widget_grab_focus(panel.hover);
  panel.hide_later();
}

void when_last_panel_goes(void (*act)()) { last_panel_gone = act; }

void attach_download_indicator(const WindowParts& parts, bool main) {
  use_window_parts_style();
  auto indicator = std::make_unique<DownloadPanel>(parts.window, parts.view, main);
  DownloadPanel* self = indicator.get();

  self->revealer = GTK_REVEALER(gtk_revealer_new());
  gtk_revealer_set_transition_type(self->revealer, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  gtk_widget_set_halign(GTK_WIDGET(self->revealer), GTK_ALIGN_END);
  gtk_widget_set_valign(GTK_WIDGET(self->revealer), GTK_ALIGN_START);
  gtk_widget_set_no_show_all(GTK_WIDGET(self->revealer), TRUE);  // shown with its first download
  g_signal_connect(self->revealer, "notify::child-revealed", G_CALLBACK(on_revealed), self);
  g_signal_connect(self->revealer, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, DownloadPanel* i) {
                     gtk_widget_queue_draw(GTK_WIDGET(i->view));
                   }),
                   self);

  GtkWidget* hover = self->hover = gtk_event_box_new();
  // A window of its own, holding its children's: the pointer's crossings into them reach it.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(hover), TRUE);
  gtk_widget_add_events(hover, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(hover, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, DownloadPanel* i) {
                     i->hovered = true;
                     if (i->hide_timer) g_source_remove(std::exchange(i->hide_timer, 0));
                     return FALSE;
                   }),
                   self);
  g_signal_connect(hover, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, DownloadPanel* i) {
                     if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;  // onto one of its buttons
                     i->hovered = false;
                     i->hide_later();
                     return FALSE;
                   }),
                   self);

  // Escape puts the panel away and gives the keyboard back to the page.
  close_on_escape<DownloadPanel, &DownloadPanel::hide>(hover, self);
  // The keyboard leaving the panel counts as the pointer leaving it.
  g_signal_connect_after(parts.window, "set-focus", G_CALLBACK(+[](GtkWindow*, GtkWidget*, DownloadPanel* i) {
                           if (!i->rows.empty() && gtk_revealer_get_reveal_child(i->revealer)) i->hide_later();
                         }),
                         self);

  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), "norva-downloads");
  // Announced when it shows, as a notice; its rows are a list of the downloads.
  name_for_access(panel, _("Downloads"), ATK_ROLE_NOTIFICATION);
  gtk_widget_set_margin_top(panel, 10);  // room for the shadow
  gtk_widget_set_margin_end(panel, 12);
  gtk_widget_set_margin_start(panel, 12);
  gtk_widget_set_margin_bottom(panel, 12);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 420);
  self->empty = gtk_label_new(_("No downloads yet"));
  gtk_widget_set_no_show_all(self->empty, TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(self->empty), "dim-label");
  gtk_widget_set_margin_top(self->empty, 12);
  gtk_widget_set_margin_bottom(self->empty, 12);
  gtk_box_pack_start(GTK_BOX(panel), self->empty, FALSE, FALSE, 0);
  self->list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(self->list, GTK_SELECTION_NONE);
  gtk_list_box_set_header_func(
      self->list,
      [](GtkListBoxRow* row, GtkListBoxRow* before, gpointer) {
        if (before && !gtk_list_box_row_get_header(row))
          gtk_list_box_row_set_header(row, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        else if (!before) gtk_list_box_row_set_header(row, nullptr);
      },
      nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroller), GTK_WIDGET(self->list));
  gtk_container_add(GTK_CONTAINER(panel), scroller);
  gtk_container_add(GTK_CONTAINER(hover), panel);
  gtk_container_add(GTK_CONTAINER(self->revealer), hover);
  gtk_widget_show_all(hover);
  gtk_overlay_add_overlay(parts.overlay, GTK_WIDGET(self->revealer));

  g_signal_connect(parts.window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  self->watcher = Transfers::shared().watch(
      [self](const Transfer& t, TransferChange change) { self->changed(t, change); });
  panels().push_back(std::move(indicator));
  // This run's downloads that show here (the first window's, after a pop-up's went).
  for (const auto& t : Transfers::shared().all()) self->changed(*t, TransferChange::changed);
}

}  // namespace norva::gtk
