// The downloads panel: a small panel at the top right of each window, with a row for each
// download: its name, progress, status and buttons.
#include "norva/gtk/download_panel.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "norva/gtk/download_opener.hpp"
#include "norva/gtk/translations.hpp"

namespace norva::gtk {

struct DownloadPanel;

// A download's line in the panel: name, progress, status and buttons.
struct DownloadRow {
  DownloadPanel* panel;
  std::shared_ptr<Transfer> transfer;
  GtkWidget* widget = nullptr;  // the list row, owned by the list
  GtkLabel* name = nullptr;
  GtkProgressBar* progress = nullptr;
  GtkLabel* status = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* folder = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* dismiss = nullptr;
  gint64 last_update = 0;

  DownloadRow(DownloadPanel* p, std::shared_ptr<Transfer> t) : panel(p), transfer(std::move(t)) {
    transfer->row = this;
  }
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;
  ~DownloadRow() {
    if (transfer->row == this) transfer->row = nullptr;
  }
  void update(bool now);
};

// The panel of one shell window.
struct DownloadPanel {
  GtkWindow* window;
  WebKitWebView* view;
  GtkRevealer* revealer = nullptr;  // the overlay child
  GtkWidget* hover = nullptr;       // tells when the pointer is over the panel
  GtkListBox* list = nullptr;
  std::vector<std::unique_ptr<DownloadRow>> rows;
  bool hovered = false;
  guint hide_timer = 0;

  DownloadPanel(GtkWindow* w, WebKitWebView* v) : window(w), view(v) {}
  DownloadPanel(const DownloadPanel&) = delete;
  DownloadPanel& operator=(const DownloadPanel&) = delete;
  ~DownloadPanel() {
    if (hide_timer) g_source_remove(hide_timer);
  }

  void add(const std::shared_ptr<Transfer>& transfer);
  void remove(DownloadRow* row);
  void hide_later();
  void hide();
  bool focused() const { return focus_within(hover); }
  bool holds_failure() const {
    return std::ranges::any_of(rows, [](const auto& r) { return r->transfer->state == TransferState::failed; });
  }
  bool busy() const {
    return std::ranges::any_of(rows, [](const auto& r) {
      return r->transfer->state == TransferState::starting || r->transfer->state == TransferState::running;
    });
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

// Puts why the last button did nothing on the row.
Failed noted(const std::shared_ptr<Transfer>& t) {
  return [t](std::string why) {
    t->note = std::move(why);
    if (t->row) t->row->update(true);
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
  // Folded away: hidden, so that it takes no clicks from the page, and emptied.
  gtk_widget_hide(GTK_WIDGET(revealer));
  for (auto& row : self->rows) gtk_widget_destroy(row->widget);
  self->rows.clear();
}

DownloadPanel* panel_for(WebKitDownload* download) {
  auto& all = panels();
  WebKitWebView* view = webkit_download_get_web_view(download);
  const auto it = std::ranges::find_if(all, [view](const auto& i) { return view && i->view == view; });
  if (it != all.end()) return it->get();
  // A pop-up's download, or one no view started: the first window shows it.
  return all.empty() ? nullptr : all.front().get();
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
  std::vector<std::shared_ptr<Transfer>> moving;
  for (const auto& row : gone->rows) {
    g_signal_handlers_disconnect_by_data(row->cancel, row.get());
    g_signal_handlers_disconnect_by_data(row->folder, row.get());
    g_signal_handlers_disconnect_by_data(row->open, row.get());
    g_signal_handlers_disconnect_by_data(row->dismiss, row.get());
    if (row->transfer->download) moving.push_back(row->transfer);
  }
  all.erase(it);  // its rows go with it
  if (all.empty()) {
    if (last_panel_gone) last_panel_gone();
    return;
  }
  // Downloads still running go on showing in the first window.
  for (const auto& t : moving) all.front()->add(t);
}

}  // namespace

void DownloadRow::update(bool now) {
  const gint64 time = g_get_monotonic_time();
  if (!now && time - last_update < update_interval_us) return;
  last_update = time;
  const Transfer& t = *transfer;
  const char* shown = t.name.empty() ? _("Download") : t.name.c_str();
  gtk_label_set_text(name, shown);
  name_for_access(widget, shown);
  name_for_access(GTK_WIDGET(progress), format(_("Progress of %s"), shown));
  const std::string& where = !t.path.empty() ? t.path : t.files ? t.files->path : t.name;
  gtk_widget_set_tooltip_text(GTK_WIDGET(name), where.c_str());
  const bool running = t.state == TransferState::starting || t.state == TransferState::running;
  // A button the keyboard is on may hide now (Cancel, once cancelled): the keyboard stays on the line.
  const bool on_button = focus_within(widget) && !gtk_widget_has_focus(widget);
  gtk_widget_set_visible(GTK_WIDGET(progress), running);
  gtk_widget_set_visible(cancel, running);
  gtk_widget_set_visible(folder, t.state == TransferState::done);
  gtk_widget_set_visible(open, t.state == TransferState::done);
  gtk_widget_set_visible(dismiss, t.state == TransferState::failed || t.state == TransferState::cancelled);
  if (on_button && !focus_within(widget)) {
    GtkWidget* next = widget;
    for (GtkWidget* b : {cancel, folder, open, dismiss})
      if (gtk_widget_get_visible(b)) {
        next = b;
        break;
      }
    gtk_widget_grab_focus(next);
  }
  std::string text;
  switch (t.state) {
    case TransferState::starting:
      text = _("Starting…");
      gtk_progress_bar_pulse(progress);
      break;
    case TransferState::running:
      if (t.total > 0) {
        // TRANSLATORS: a download's progress, "3.1 MB of 12.0 MB".
        text = format(_("%s of %s"), size_text(t.received).c_str(), size_text(t.total).c_str());
        gtk_progress_bar_set_fraction(progress, std::min(1.0, static_cast<double>(t.received) / t.total));
      } else {
        text = size_text(t.received);
        gtk_progress_bar_pulse(progress);
      }
      break;
    case TransferState::done:
      text = t.note.empty() ? format(_("Done · %s"), size_text(t.received).c_str()) : t.note;
      break;
    case TransferState::cancelled:
      text = _("Cancelled");
      break;
    case TransferState::failed:
      // TRANSLATORS: %s is why, in the system's words or one of ours.
      text = format(_("Failed: %s"), t.note.empty() ? _("the download stopped") : t.note.c_str());
      break;
  }
  gtk_label_set_text(status, text.c_str());
  // A screen reader says the row's name, the file's, then this. Not each step of the progress,
  // which its bar tells.
  AtkObject* line = gtk_widget_get_accessible(widget);
  if (const char* said = atk_object_get_description(line); t.state != TransferState::running && (!said || text != said))
    atk_object_set_description(line, text.c_str());
}

void DownloadPanel::add(const std::shared_ptr<Transfer>& transfer) {
  auto owned = std::make_unique<DownloadRow>(this, transfer);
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
  row->cancel = button(_("Cancel"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) {
                         if (r->transfer->download) webkit_download_cancel(r->transfer->download.get());
                       }),
                       row);
  row->folder = button(_("Show in folder"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) {
                         r->transfer->note.clear();
                         show_in_folder(r->transfer->path, noted(r->transfer));
                       }),
                       row);
  row->open = button(_("Open"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) {
                       r->transfer->note.clear();
                       open_saved_file(r->transfer->path, noted(r->transfer));
                     }),
                     row);
  row->dismiss = button(_("Dismiss"), G_CALLBACK(+[](GtkButton*, DownloadRow* r) { r->panel->remove(r); }), row);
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
  row->update(true);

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
  gtk_widget_destroy(gone->widget);
  if (had_focus && !focused() && (rows.empty() || !gtk_widget_child_focus(GTK_WIDGET(list), GTK_DIR_TAB_FORWARD)))
    gtk_widget_grab_focus(GTK_WIDGET(view));
  rows.empty() ? hide() : hide_later();
}

void DownloadPanel::hide_later() {
  if (hide_timer) g_source_remove(std::exchange(hide_timer, 0));
  if (hovered || focused() || busy() || holds_failure() || rows.empty()) return;
  hide_timer = g_timeout_add_once(hide_delay_ms, [](gpointer p) {
    auto* self = static_cast<DownloadPanel*>(p);
    self->hide_timer = 0;
    self->hide();
  }, this);
}

void DownloadPanel::hide() {
  return_focus_to_page(hover, view);
  gtk_revealer_set_reveal_child(revealer, FALSE);
}

void add_to_panel(const std::shared_ptr<Transfer>& transfer, WebKitDownload* download) {
  if (DownloadPanel* panel = panel_for(download)) panel->add(transfer);
}

void show_progress(Transfer& transfer, bool now) {
  if (transfer.row) transfer.row->update(now);
}

void transfer_over(Transfer& transfer) {
  if (transfer.row) transfer.row->panel->hide_later();
}

void when_last_panel_goes(void (*act)()) { last_panel_gone = act; }

void attach_download_indicator(const WindowParts& parts) {
  use_window_parts_style();
  auto indicator = std::make_unique<DownloadPanel>(parts.window, parts.view);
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
  self->list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(self->list, GTK_SELECTION_NONE);
  gtk_list_box_set_header_func(
      self->list,
      [](GtkListBoxRow* row, GtkListBoxRow* before, gpointer) {
        if (before && !gtk_list_box_row_get_header(row))
          gtk_list_box_row_set_header(row, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        else if (!before)
          gtk_list_box_row_set_header(row, nullptr);
      },
      nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroller), GTK_WIDGET(self->list));
  gtk_container_add(GTK_CONTAINER(panel), scroller);
  gtk_container_add(GTK_CONTAINER(hover), panel);
  gtk_container_add(GTK_CONTAINER(self->revealer), hover);
  gtk_widget_show_all(hover);
  gtk_overlay_add_overlay(parts.overlay, GTK_WIDGET(self->revealer));

  g_signal_connect(parts.window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  panels().push_back(std::move(indicator));
}

}  // namespace norva::gtk
