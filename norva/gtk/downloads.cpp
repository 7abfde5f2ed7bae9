// Downloads: saved to the Downloads folder without ever touching a file that is not ours (see
// download_files.hpp), and shown in a small panel at the top right of the window.
#include "norva/gtk/downloads.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/gtk/automatic_downloads.hpp"
#include "norva/gtk/download_files.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_parts.hpp"
#include "norva/guard/downloads.hpp"

namespace norva::gtk {
namespace {

// After the last download ends, with neither the pointer nor the keyboard on the panel. A failed
// download keeps it open until the user dismisses it: the reason must not vanish unread.
constexpr guint hide_delay_ms = 5000;
constexpr gint64 update_interval_us = 100'000;  // progress repaints at most this often

enum class State { starting, running, done, failed, cancelled };

struct Row;

// One download, from the engine's first word to its end. Rows keep it for their buttons.
struct Transfer {
  GObjectPtr<WebKitDownload> download;  // while it runs
  std::optional<Reservation> files;
  std::string name;  // the file's name, as shown
  std::string path;  // where the file is, once done
  State state = State::starting;
  std::string note;  // why it failed, or why the last button did nothing
  guint64 received = 0;
  guint64 total = 0;  // 0 when the server did not say
  bool encoded = false;  // sent compressed: the announced length is not the file's
  bool refused = false;  // an automatic download the user did not let through, or a save the user cancelled: never shown
  GObjectPtr<GtkFileChooserNative> chooser;  // asking where a "Save … As" goes
  Row* row = nullptr;  // where it shows; the row clears it when it goes
};

struct Indicator;

// A download's line in the panel: name, progress, status and buttons.
struct Row {
  Indicator* indicator;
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

  Row(Indicator* i, std::shared_ptr<Transfer> t) : indicator(i), transfer(std::move(t)) { transfer->row = this; }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  ~Row() {
    if (transfer->row == this) transfer->row = nullptr;
  }
  void update(bool now);
};

// The panel of one shell window.
struct Indicator {
  GtkWindow* window;
  WebKitWebView* view;
  GtkRevealer* revealer = nullptr;  // the overlay child
  GtkWidget* hover = nullptr;       // tells when the pointer is over the panel
  GtkListBox* list = nullptr;
  std::vector<std::unique_ptr<Row>> rows;
  bool hovered = false;
  guint hide_timer = 0;

  Indicator(GtkWindow* w, WebKitWebView* v) : window(w), view(v) {}
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;
  ~Indicator() {
    if (hide_timer) g_source_remove(hide_timer);
  }

  void add(const std::shared_ptr<Transfer>& transfer);
  void remove(Row* row);
  void hide_later();
  void hide();
  bool focused() const { return focus_within(hover); }
  bool holds_failure() const {
    return std::ranges::any_of(rows, [](const auto& r) { return r->transfer->state == State::failed; });
  }
  bool busy() const {
    return std::ranges::any_of(rows, [](const auto& r) {
      return r->transfer->state == State::starting || r->transfer->state == State::running;
    });
  }
};

struct Downloads {
  std::vector<std::unique_ptr<Indicator>> indicators;  // in the order the windows opened
  std::map<WebKitDownload*, std::shared_ptr<Transfer>> running;
};

Downloads& downloads() {
  static Downloads all;
  return all;
}

// On a download that "Save Image As" or "Save Link As" started: the title of its file chooser.
constexpr const char* save_as_key = "norva-save-as";

// ---- Where files go --------------------------------------------------------------------------

std::string download_folder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && g_file_test(dir, G_FILE_TEST_IS_DIR)) return dir;
  return g_get_home_dir();
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// ---- Opening what was saved ------------------------------------------------------------------

struct Launch {
  std::shared_ptr<Transfer> transfer;
  std::string folder_uri;  // for "Show in folder"
};

void note(const std::shared_ptr<Transfer>& t, std::string text) {
  t->note = std::move(text);
  if (t->row) t->row->update(true);
}

GObjectPtr<GAppLaunchContext> launch_context() {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  gdk_app_launch_context_set_timestamp(context, gtk_get_current_event_time());
  return GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
}

void launch(const std::string& uri, std::unique_ptr<Launch> data, const char* failure) {
  struct Pending {
    std::unique_ptr<Launch> data;
    const char* failure;
  };
  auto pending = std::make_unique<Pending>(Pending{std::move(data), failure});
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch_context().get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer p) {
        const std::unique_ptr<Pending> done(static_cast<Pending*>(p));
        GError* raw = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &raw)) return;
        const GErrorPtr error(raw);
        // TRANSLATORS: what could not be done ("Cannot open the file"), then why, in the system's words.
        note(done->data->transfer, format(_("%s: %s"), _(done->failure), error->message));
      },
      pending.release());
}

void open_file(const std::shared_ptr<Transfer>& t) {
  t->note.clear();
  const GCharPtr uri(g_filename_to_uri(t->path.c_str(), nullptr, nullptr));
  if (!uri) return;
  launch(uri.get(), std::make_unique<Launch>(Launch{t, {}}), N_("Cannot open the file"));
}

// The desktop's file manager selects the file in its folder; without one, the folder opens.
void show_in_folder(const std::shared_ptr<Transfer>& t) {
  t->note.clear();
  const GCharPtr dir(g_path_get_dirname(t->path.c_str()));
  const GCharPtr dir_uri(g_filename_to_uri(dir.get(), nullptr, nullptr));
  if (!dir_uri) return;
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Launch> got(static_cast<Launch*>(p));
        const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
        const GCharPtr file_uri(g_filename_to_uri(got->transfer->path.c_str(), nullptr, nullptr));
        if (!bus || !file_uri) {
          const std::string uri = got->folder_uri;
          launch(uri, std::move(got), N_("Cannot show the folder"));
          return;
        }
        const char* uris[] = {file_uri.get(), nullptr};
        g_dbus_connection_call(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* called, gpointer q) {
              std::unique_ptr<Launch> asked(static_cast<Launch*>(q));
              const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), called, nullptr));
              if (reply) return;
              const std::string uri = asked->folder_uri;
              launch(uri, std::move(asked), N_("Cannot show the folder"));
            },
            got.release());
      },
      std::make_unique<Launch>(Launch{t, dir_uri.get()}).release());
}

// ---- The panel -------------------------------------------------------------------------------

std::string size_text(guint64 bytes) {
  const GCharPtr text(g_format_size(bytes));
  return text.get();
}

void Row::update(bool now) {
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
  const bool running = t.state == State::starting || t.state == State::running;
  // A button the keyboard is on may hide now (Cancel, once cancelled): the keyboard stays on the line.
  const bool on_button = focus_within(widget) && !gtk_widget_has_focus(widget);
  gtk_widget_set_visible(GTK_WIDGET(progress), running);
  gtk_widget_set_visible(cancel, running);
  gtk_widget_set_visible(folder, t.state == State::done);
  gtk_widget_set_visible(open, t.state == State::done);
  gtk_widget_set_visible(dismiss, t.state == State::failed || t.state == State::cancelled);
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
    case State::starting:
      text = _("Starting…");
      gtk_progress_bar_pulse(progress);
      break;
    case State::running:
      if (t.total > 0) {
        // TRANSLATORS: a download's progress, "3.1 MB of 12.0 MB".
        text = format(_("%s of %s"), size_text(t.received).c_str(), size_text(t.total).c_str());
        gtk_progress_bar_set_fraction(progress, std::min(1.0, static_cast<double>(t.received) / t.total));
      } else {
        text = size_text(t.received);
        gtk_progress_bar_pulse(progress);
      }
      break;
    case State::done:
      text = t.note.empty() ? format(_("Done · %s"), size_text(t.received).c_str()) : t.note;
      break;
    case State::cancelled:
      text = _("Cancelled");
      break;
    case State::failed:
      // TRANSLATORS: %s is why, in the system's words or one of ours.
      text = format(_("Failed: %s"), t.note.empty() ? _("the download stopped") : t.note.c_str());
      break;
  }
  gtk_label_set_text(status, text.c_str());
  // A screen reader says the row's name, the file's, then this. Not each step of the progress,
  // which its bar tells.
  AtkObject* line = gtk_widget_get_accessible(widget);
  if (const char* said = atk_object_get_description(line); t.state != State::running && (!said || text != said))
    atk_object_set_description(line, text.c_str());
}

GtkWidget* button(const char* label, GCallback on_click, Row* row) {
  GtkWidget* b = gtk_button_new_with_label(label);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  gtk_widget_set_no_show_all(b, TRUE);
  g_signal_connect(b, "clicked", on_click, row);
  return b;
}

void Indicator::add(const std::shared_ptr<Transfer>& transfer) {
  auto owned = std::make_unique<Row>(this, transfer);
  Row* row = owned.get();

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
  row->cancel = button(_("Cancel"), G_CALLBACK(+[](GtkButton*, Row* r) {
                         if (r->transfer->download) webkit_download_cancel(r->transfer->download.get());
                       }),
                       row);
  row->folder = button(_("Show in folder"), G_CALLBACK(+[](GtkButton*, Row* r) { show_in_folder(r->transfer); }), row);
  row->open = button(_("Open"), G_CALLBACK(+[](GtkButton*, Row* r) { open_file(r->transfer); }), row);
  row->dismiss = button(_("Dismiss"), G_CALLBACK(+[](GtkButton*, Row* r) { r->indicator->remove(r); }), row);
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
void Indicator::remove(Row* row) {
  const auto it = std::ranges::find_if(rows, [row](const auto& r) { return r.get() == row; });
  if (it == rows.end()) return;
  const bool had_focus = focused();
  std::unique_ptr<Row> gone = std::move(*it);
  rows.erase(it);
  gtk_widget_destroy(gone->widget);
  if (had_focus && !focused() && (rows.empty() || !gtk_widget_child_focus(GTK_WIDGET(list), GTK_DIR_TAB_FORWARD)))
    gtk_widget_grab_focus(GTK_WIDGET(view));
  rows.empty() ? hide() : hide_later();
}

void Indicator::hide_later() {
  if (hide_timer) g_source_remove(std::exchange(hide_timer, 0));
  if (hovered || focused() || busy() || holds_failure() || rows.empty()) return;
  hide_timer = g_timeout_add_once(hide_delay_ms, [](gpointer p) {
    auto* self = static_cast<Indicator*>(p);
    self->hide_timer = 0;
    self->hide();
  }, this);
}

void Indicator::hide() {
  return_focus_to_page(hover, view);
  gtk_revealer_set_reveal_child(revealer, FALSE);
}

// The web view does not repaint by itself what the panel uncovers when it comes, goes, grows or
// shrinks: it is asked to.
void on_revealed(GtkRevealer* revealer, GParamSpec*, Indicator* self) {
  gtk_widget_queue_draw(GTK_WIDGET(self->view));
  if (gtk_revealer_get_child_revealed(revealer) || gtk_revealer_get_reveal_child(revealer)) return;
  // Folded away: hidden, so that it takes no clicks from the page, and emptied.
  gtk_widget_hide(GTK_WIDGET(revealer));
  for (auto& row : self->rows) gtk_widget_destroy(row->widget);
  self->rows.clear();
}

// ---- The engine's side -----------------------------------------------------------------------

Indicator* indicator_for(WebKitDownload* download) {
  auto& all = downloads().indicators;
  WebKitWebView* view = webkit_download_get_web_view(download);
  const auto it = std::ranges::find_if(all, [view](const auto& i) { return view && i->view == view; });
  if (it != all.end()) return it->get();
  // A pop-up's download, or one no view started: the first window shows it.
  return all.empty() ? nullptr : all.front().get();
}

void show(Transfer* t, WebKitDownload* download) {
  if (t->row) {
    t->row->update(true);
    return;
  }
  const auto it = downloads().running.find(download);
  if (it == downloads().running.end()) return;
  if (Indicator* indicator = indicator_for(download)) indicator->add(it->second);
}

// The download is over, one way or another: the row shows how, and the engine's object goes.
void close_chooser(Transfer* t) {
  if (!t->chooser) return;
  g_signal_handlers_disconnect_matched(t->chooser.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(t->chooser.get()));
  t->chooser = {};
}

void end(Transfer* t, WebKitDownload* download) {
  close_chooser(t);
  if (!t->refused) show(t, download);
  if (t->row) t->row->indicator->hide_later();
  g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t);
  t->download = {};
  downloads().running.erase(download);  // may free `t`
}

void read_response(Transfer* t, WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return;
  t->total = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  t->encoded = encoding && g_ascii_strcasecmp(encoding, "identity") != 0;
}

// Where the file goes, once the page may save it.
void place(const std::shared_ptr<Transfer>& t, WebKitDownload* download, const std::string& suggested) {
  t->name = safe_file_name(suggested);
  read_response(t.get(), download);
  try {
    t->files = reserve_download(download_folder(), t->name);
    t->name = base_name(t->files->path);
    t->state = State::running;
    // The partial file is our own, made empty just now: the engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, t->files->part_path.c_str());
  } catch (const Error& e) {
    t->state = State::failed;
    t->note = e.what();
    webkit_download_cancel(download);
  }
  show(t.get(), download);
}

void on_chosen(GtkNativeDialog* dialog, gint answer, Transfer* t) {
  const GObjectPtr<WebKitDownload> download = t->download;
  const auto it = downloads().running.find(download.get());
  if (it == downloads().running.end()) return;
  const std::shared_ptr<Transfer> kept = it->second;  // a cancel below may end the download at once
  const GCharPtr chosen(answer == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
  close_chooser(t);
  if (!chosen) {
    // As if the user had never asked: no file, no line in the panel.
    t->refused = true;
    webkit_download_cancel(download.get());
    return;
  }
  try {
    t->files = reserve_replacement(chosen.get());
    t->name = base_name(t->files->path);
    t->state = State::running;
    webkit_download_set_allow_overwrite(download.get(), TRUE);  // the partial file is ours, made just now
    webkit_download_set_destination(download.get(), t->files->part_path.c_str());
  } catch (const Error& e) {
    t->state = State::failed;
    t->note = e.what();
    webkit_download_cancel(download.get());
  }
  show(kept.get(), download.get());
}

// "Save … As": the desktop's file chooser asks where, offering a name the page cannot fill with
// its payload, numbered when the Downloads folder already has it. The user asked for this one
// download from the menu: the automatic-download rule has nothing to refuse.
void ask_where(Transfer* t, WebKitDownload* download, const char* title) {
  read_response(t, download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = response ? webkit_uri_response_get_uri(response) : request ? webkit_uri_request_get_uri(request) : "";
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  t->name = name_for_saving(address ? address : "", disposition ? disposition : "", mime ? mime : "");

  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  t->chooser = GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(_(title), parent, GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel")));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(t->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string folder = download_folder();
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, first_free_name(folder, t->name).c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_chosen), t);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The engine waits for the destination until it is set. A download the page may not save now
// ends unseen, as if the page had never asked (automatic_downloads.cpp starts it again should the
// user allow it).
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, Transfer* t) {
  const auto it = downloads().running.find(download);
  if (it == downloads().running.end()) return FALSE;
  if (const auto* title = static_cast<const char*>(g_object_get_data(G_OBJECT(download), save_as_key))) {
    ask_where(t, download, title);
    return TRUE;
  }
  std::string name = suggested ? suggested : "";
  if (admit_download(download, name)) {
    place(it->second, download, name);
    return TRUE;
  }
  t->refused = true;
  webkit_download_cancel(download);
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, Transfer* t) {
  t->received = webkit_download_get_received_data_length(download);
  if (t->row) t->row->update(false);
}

void on_failed(WebKitDownload* download, GError* error, Transfer* t) {
  if (t->state != State::failed) {  // else we stopped it, and said why
    const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    t->state = cancelled ? State::cancelled : State::failed;
    if (!cancelled) t->note = error ? error->message : "";
  }
  if (t->files) discard_download(*t->files);
  end(t, download);
}

void on_finished(WebKitDownload* download, Transfer* t) {
  t->received = webkit_download_get_received_data_length(download);
  try {
    if (!t->files) throw Error(_("the download had no destination"));
    // A connection closed early ends an HTTP/1.0 body as if it were whole: only the announced
    // length tells. The partial file is not the user's file.
    if (!guard::whole({t->total, t->encoded, t->received})) {
      discard_download(*t->files);
      throw Error(format(_("the server sent %s of %s"), size_text(t->received).c_str(), size_text(t->total).c_str()));
    }
    t->path = complete_download(*t->files);
    t->name = base_name(t->path);
    t->state = State::done;
    GStatBuf saved{};
    if (g_stat(t->path.c_str(), &saved) == 0) t->received = static_cast<guint64>(saved.st_size);
  } catch (const Error& e) {
    t->state = State::failed;
    t->note = e.what();
  }
  end(t, download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto transfer = std::make_shared<Transfer>();
  transfer->download = GObjectPtr<WebKitDownload>::ref(download);
  // Until the server suggests a name, should the download fail before that.
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    const GCharPtr path(g_uri_unescape_string(webkit_uri_request_get_uri(request), nullptr));
    if (path) transfer->name = safe_file_name(base_name(path.get()));
  }
  Transfer* t = transfer.get();
  downloads().running.emplace(download, std::move(transfer));
  charge_download(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), t);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), t);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), t);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), t);
}

// The app is closing: downloads stop, and leave no partial files behind.
void cancel_all() {
  auto running = std::move(downloads().running);
  downloads().running.clear();
  for (auto& [download, t] : running) {
    g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t.get());
    close_chooser(t.get());
    webkit_download_cancel(download);
    if (t->files) discard_download(*t->files);
  }
}

void on_window_destroy(GtkWidget* window, gpointer) {
  auto& all = downloads().indicators;
  const auto it = std::ranges::find_if(all, [window](const auto& i) { return GTK_WIDGET(i->window) == window; });
  if (it == all.end()) return;
  Indicator* gone = it->get();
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
    cancel_all();
    return;
  }
  // Downloads still running go on showing in the first window.
  for (const auto& t : moving) all.front()->add(t);
}

}  // namespace

void save_as(WebKitWebView* view, const std::string& address, const char* title) {
  const auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(view, address.c_str()));
  g_object_set_data(G_OBJECT(download.get()), save_as_key, const_cast<char*>(title));
  // Shown should it fail before the server answers: not a data: address's payload.
  if (const auto it = downloads().running.find(download.get()); it != downloads().running.end())
    it->second->name = name_for_saving(address, "", "");
}

void watch_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void attach_download_indicator(const WindowParts& parts) {
  use_window_parts_style();
  auto indicator = std::make_unique<Indicator>(parts.window, parts.view);
  Indicator* self = indicator.get();

  self->revealer = GTK_REVEALER(gtk_revealer_new());
  gtk_revealer_set_transition_type(self->revealer, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  gtk_widget_set_halign(GTK_WIDGET(self->revealer), GTK_ALIGN_END);
  gtk_widget_set_valign(GTK_WIDGET(self->revealer), GTK_ALIGN_START);
  gtk_widget_set_no_show_all(GTK_WIDGET(self->revealer), TRUE);  // shown with its first download
  g_signal_connect(self->revealer, "notify::child-revealed", G_CALLBACK(on_revealed), self);
  g_signal_connect(self->revealer, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, Indicator* i) {
                     gtk_widget_queue_draw(GTK_WIDGET(i->view));
                   }),
                   self);

  GtkWidget* hover = self->hover = gtk_event_box_new();
  // A window of its own, holding its children's: the pointer's crossings into them reach it.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(hover), TRUE);
  gtk_widget_add_events(hover, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(hover, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, Indicator* i) {
                     i->hovered = true;
                     if (i->hide_timer) g_source_remove(std::exchange(i->hide_timer, 0));
                     return FALSE;
                   }),
                   self);
  g_signal_connect(hover, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, Indicator* i) {
                     if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;  // onto one of its buttons
                     i->hovered = false;
                     i->hide_later();
                     return FALSE;
                   }),
                   self);

  // Escape puts the panel away and gives the keyboard back to the page.
  g_signal_connect(hover, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, Indicator* i) -> gboolean {
                     if (!plain_escape(e)) return FALSE;
                     i->hide();
                     return TRUE;
                   }),
                   self);
  // The keyboard leaving the panel counts as the pointer leaving it.
  g_signal_connect_after(parts.window, "set-focus", G_CALLBACK(+[](GtkWindow*, GtkWidget*, Indicator* i) {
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
  downloads().indicators.push_back(std::move(indicator));
}

}  // namespace norva::gtk
