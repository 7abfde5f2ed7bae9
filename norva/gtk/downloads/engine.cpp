// Downloads, the engine's side: saved to the Downloads folder without ever touching a file that is
// not ours (see files.hpp), or where a "Save … As" chose. It keeps the engine's objects and writes
// what becomes of each download into the model (transfer.hpp), which the panels watch.
#include "norva/gtk/downloads/downloads.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "norva/core/error.hpp"
#include "norva/gtk/automatic_downloads.hpp"
#include "norva/gtk/downloads/files.hpp"
#include "norva/gtk/downloads/panel.hpp"
#include "norva/gtk/downloads/transfer.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/guard/downloads.hpp"

namespace norva::gtk {
namespace {

// A download while the engine has it: its engine objects and files, and which transfer of the
// model it is.
struct Running {
  unsigned id;
  GObjectPtr<WebKitDownload> download;
  std::optional<Reservation> files;
  GObjectPtr<GtkFileChooserNative> chooser;  // asking where a "Save … As" goes
  bool refused =
      false;  // an automatic download the user did not let through, or a save the user cancelled: never shown

  Transfer& transfer() const {
    // Only a finished download can be dismissed: a running one is in the model.
    return *Transfers::shared().find(id);
  }
};

std::map<WebKitDownload*, std::unique_ptr<Running>>& running() {
  static std::map<WebKitDownload*, std::unique_ptr<Running>> all;
  return all;
}

// On a download that "Save Image As" or "Save Link As" started: the title of its file chooser.
constexpr const char* save_as_key = "norva-save-as";

// The desktop's Downloads folder (XDG), made when it is missing, as browsers do; the home folder
// only when it cannot be made.
std::string download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string home = g_get_home_dir();
  const std::string dir = special ? special : home + "/Downloads";
  if (g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) return dir;
  if (g_mkdir_with_parents(dir.c_str(), 0755) == 0) return dir;
  return home;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// What the model shows now; a refused download never shows.
void publish(Running* r) {
  Transfer& t = r->transfer();
  if (!r->refused) t.shown = true;
  Transfers::shared().changed(t);
}

void close_chooser(Running* r) {
  if (!r->chooser) return;
  g_signal_handlers_disconnect_matched(r->chooser.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, r);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(r->chooser.get()));
  r->chooser = {};
}

// The download is over, one way or another: the model shows how, and the engine's object goes.
void end(Running* r, WebKitDownload* download) {
  close_chooser(r);
  Transfer& t = r->transfer();
  if (r->refused) t.shown = false;
  else publish(r);
  g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, r);
  const unsigned id = r->id;
  const bool refused = r->refused;
  running().erase(download);  // frees `r`
  if (refused) Transfers::shared().forget(id);
}

void read_response(Transfer& t, WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return;
  t.total = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  t.encoded = encoding && g_ascii_strcasecmp(encoding, "identity") != 0;
}

void set_destination(Running* r, WebKitDownload* download, Reservation files) {
  Transfer& t = r->transfer();
  r->files = std::move(files);
  t.name = base_name(r->files->path);
  t.path = r->files->path;
  t.folder = folder_of(r->files->path);
  t.state = TransferState::running;
  // The partial file is our own, made empty just now: the engine may write over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, r->files->part_path.c_str());
}

void fail(Running* r, WebKitDownload* download, const Error& e) {
  Transfer& t = r->transfer();
  t.state = TransferState::failed;
  t.note = e.what();
  webkit_download_cancel(download);
}

// Where the file goes, once the page may save it.
void place(Running* r, WebKitDownload* download, const std::string& suggested) {
  Transfer& t = r->transfer();
  t.name = safe_file_name(suggested);
  read_response(t, download);
  try {
    set_destination(r, download, reserve_download(download_folder(), t.name));
  } catch (const Error& e) {
    fail(r, download, e);
  }
  if (running().contains(download)) publish(r);
}

void on_chosen(GtkNativeDialog* dialog, gint answer, Running* r) {
  const GObjectPtr<WebKitDownload> download = r->download;
  const GCharPtr chosen(answer == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                                      : nullptr);
  close_chooser(r);
  if (!chosen) {
    // As if the user had never asked: no file, no line in the panel.
    r->refused = true;
    webkit_download_cancel(download.get());  // may end it, and free `r`, at once
    return;
  }
  try {
    set_destination(r, download.get(), reserve_replacement(chosen.get()));
  } catch (const Error& e) {
    fail(r, download.get(), e);
  }
  if (running().contains(download.get())) publish(r);
}

// "Save … As": the desktop's file chooser asks where, offering a name the page cannot fill with
// its payload, numbered when the Downloads folder already has it. The user asked for this one
// download from the menu: the automatic-download rule has nothing to refuse.
void ask_where(Running* r, WebKitDownload* download, const char* title) {
  Transfer& t = r->transfer();
  read_response(t, download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = response  ? webkit_uri_response_get_uri(response)
                        : request ? webkit_uri_request_get_uri(request)
                                  : "";
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  t.name = name_for_saving(address ? address : "", disposition ? disposition : "", mime ? mime : "");

  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  r->chooser = GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(_(title), parent, GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel")));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(r->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string folder = download_folder();
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, first_free_name(folder, t.name).c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_chosen), r);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The engine waits for the destination until it is set. A download the page may not save now
// ends unseen, as if the page had never asked (automatic_downloads.cpp starts it again should the
// user allow it).
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, Running* r) {
  if (const auto* title = static_cast<const char*>(g_object_get_data(G_OBJECT(download), save_as_key))) {
    ask_where(r, download, title);
    return TRUE;
  }
  std::string name = suggested ? suggested : "";
  if (admit_download(download, name)) {
    place(r, download, name);
    return TRUE;
  }
  r->refused = true;
  webkit_download_cancel(download);
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, Running* r) {
  Transfer& t = r->transfer();
  t.received = webkit_download_get_received_data_length(download);
  if (t.shown) Transfers::shared().changed(t, TransferChange::progress);
}

void on_failed(WebKitDownload* download, GError* error, Running* r) {
  Transfer& t = r->transfer();
  if (t.state != TransferState::failed) {  // else we stopped it, and said why
    const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    t.state = cancelled ? TransferState::cancelled : TransferState::failed;
    if (!cancelled) t.note = error ? error->message : "";
  }
  if (r->files) discard_download(*r->files);
  end(r, download);
}

void on_finished(WebKitDownload* download, Running* r) {
  Transfer& t = r->transfer();
  t.received = webkit_download_get_received_data_length(download);
  try {
    if (!r->files) throw Error(_("the download had no destination"));
    // A connection closed early ends an HTTP/1.0 body as if it were whole: only the announced
    // length tells. The partial file is not the user's file.
    if (!guard::whole({t.total, t.encoded, t.received})) {
      discard_download(*r->files);
      throw Error(format(_("the server sent %s of %s"), size_text(t.received).c_str(), size_text(t.total).c_str()));
    }
    t.path = complete_download(*r->files);
    t.name = base_name(t.path);
    t.folder = folder_of(t.path);
    t.state = TransferState::done;
    GStatBuf saved{};
    if (g_stat(t.path.c_str(), &saved) == 0) t.received = static_cast<guint64>(saved.st_size);
  } catch (const Error& e) {
    t.state = TransferState::failed;
    t.note = e.what();
  }
  end(r, download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  Transfer& transfer = Transfers::shared().start(webkit_download_get_web_view(download));
  // Until the server suggests a name, should the download fail before that.
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    const GCharPtr path(g_uri_unescape_string(webkit_uri_request_get_uri(request), nullptr));
    if (path) transfer.name = safe_file_name(base_name(path.get()));
  }
  auto owned = std::make_unique<Running>(
      Running{transfer.id, GObjectPtr<WebKitDownload>::ref(download), {}, {}, false});
  Running* r = owned.get();
  running().emplace(download, std::move(owned));
  charge_download(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), r);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), r);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), r);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), r);
}

// The app is closing: downloads stop, and leave no partial files behind.
void cancel_all() {
  auto stopping = std::move(running());
  running().clear();
  for (auto& [download, r] : stopping) {
    g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, r.get());
    close_chooser(r.get());
    webkit_download_cancel(download);
    if (r->files) discard_download(*r->files);
  }
}

}  // namespace

void save_as(WebKitWebView* view, const std::string& address, const char* title) {
  const auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(view, address.c_str()));
  g_object_set_data(G_OBJECT(download.get()), save_as_key, const_cast<char*>(title));
  // Shown should it fail before the server answers: not a data: address's payload.
  if (const auto it = running().find(download.get()); it != running().end())
    it->second->transfer().name = name_for_saving(address, "", "");
}

void watch_downloads(WebKitWebContext* context) {
  when_last_panel_goes(cancel_all);
  Transfers::shared().on_cancel([](unsigned id) {
    for (const auto& [download, r] : running())
      if (r->id == id) {
        webkit_download_cancel(download);
        return;
      }
  });
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace norva::gtk
