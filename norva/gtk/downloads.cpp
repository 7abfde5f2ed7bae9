// Downloads, the engine's side: saved to the Downloads folder without ever touching a file that is
// not ours (see download_files.hpp), or where a "Save … As" chose, and shown in the window's
// downloads panel (download_panel.cpp).
#include "norva/gtk/downloads.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "norva/core/error.hpp"
#include "norva/gtk/automatic_downloads.hpp"
#include "norva/gtk/download_files.hpp"
#include "norva/gtk/download_panel.hpp"
#include "norva/gtk/download_transfer.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/guard/downloads.hpp"

namespace norva::gtk {
namespace {

std::map<WebKitDownload*, std::shared_ptr<Transfer>>& running() {
  static std::map<WebKitDownload*, std::shared_ptr<Transfer>> all;
  return all;
}

// On a download that "Save Image As" or "Save Link As" started: the title of its file chooser.
constexpr const char* save_as_key = "norva-save-as";

std::string download_folder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && g_file_test(dir, G_FILE_TEST_IS_DIR)) return dir;
  return g_get_home_dir();
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void show(Transfer* t, WebKitDownload* download) {
  if (t->row) {
    show_progress(*t, true);
    return;
  }
  const auto it = running().find(download);
  if (it == running().end()) return;
  add_to_panel(it->second, download);
}

void close_chooser(Transfer* t) {
  if (!t->chooser) return;
  g_signal_handlers_disconnect_matched(t->chooser.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(t->chooser.get()));
  t->chooser = {};
}

// The download is over, one way or another: the row shows how, and the engine's object goes.
void end(Transfer* t, WebKitDownload* download) {
  close_chooser(t);
  if (!t->refused) show(t, download);
  transfer_over(*t);
  g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t);
  t->download = {};
  running().erase(download);  // may free `t`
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
    t->state = TransferState::running;
    // The partial file is our own, made empty just now: the engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, t->files->part_path.c_str());
  } catch (const Error& e) {
    t->state = TransferState::failed;
    t->note = e.what();
    webkit_download_cancel(download);
  }
  show(t.get(), download);
}

void on_chosen(GtkNativeDialog* dialog, gint answer, Transfer* t) {
  const GObjectPtr<WebKitDownload> download = t->download;
  const auto it = running().find(download.get());
  if (it == running().end()) return;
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
    t->state = TransferState::running;
    webkit_download_set_allow_overwrite(download.get(), TRUE);  // the partial file is ours, made just now
    webkit_download_set_destination(download.get(), t->files->part_path.c_str());
  } catch (const Error& e) {
    t->state = TransferState::failed;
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
  const auto it = running().find(download);
  if (it == running().end()) return FALSE;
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
  show_progress(*t, false);
}

void on_failed(WebKitDownload* download, GError* error, Transfer* t) {
  if (t->state != TransferState::failed) {  // else we stopped it, and said why
    const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    t->state = cancelled ? TransferState::cancelled : TransferState::failed;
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
    t->state = TransferState::done;
    GStatBuf saved{};
    if (g_stat(t->path.c_str(), &saved) == 0) t->received = static_cast<guint64>(saved.st_size);
  } catch (const Error& e) {
    t->state = TransferState::failed;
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
  running().emplace(download, std::move(transfer));
  charge_download(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), t);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), t);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), t);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), t);
}

// The app is closing: downloads stop, and leave no partial files behind.
void cancel_all() {
  auto stopping = std::move(running());
  running().clear();
  for (auto& [download, t] : stopping) {
    g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, t.get());
    close_chooser(t.get());
    webkit_download_cancel(download);
    if (t->files) discard_download(*t->files);
  }
}

}  // namespace

void save_as(WebKitWebView* view, const std::string& address, const char* title) {
  const auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(view, address.c_str()));
  g_object_set_data(G_OBJECT(download.get()), save_as_key, const_cast<char*>(title));
  // Shown should it fail before the server answers: not a data: address's payload.
  if (const auto it = running().find(download.get()); it != running().end())
    it->second->name = name_for_saving(address, "", "");
}

void watch_downloads(WebKitWebContext* context) {
  when_last_panel_goes(cancel_all);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace norva::gtk
