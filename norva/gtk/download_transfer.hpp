#pragma once
// The download model: one download as the engine's side keeps it (downloads.cpp) and the panel
// shows it (download_panel.cpp).
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "norva/gtk/download_files.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {

enum class TransferState { starting, running, done, failed, cancelled };

struct DownloadRow;

// One download, from the engine's first word to its end. The panel's rows keep it for their
// buttons.
struct Transfer {
  GObjectPtr<WebKitDownload> download;  // while it runs
  std::optional<Reservation> files;
  std::string name;  // the file's name, as shown
  std::string path;  // where the file is, once done
  TransferState state = TransferState::starting;
  std::string note;  // why it failed, or why the last button did nothing
  guint64 received = 0;
  guint64 total = 0;  // 0 when the server did not say
  bool encoded = false;  // sent compressed: the announced length is not the file's
  bool refused = false;  // an automatic download the user did not let through, or a save the user cancelled: never shown
  GObjectPtr<GtkFileChooserNative> chooser;  // asking where a "Save … As" goes
  DownloadRow* row = nullptr;  // where it shows; the row clears it when it goes
};

// A size as the panel and its messages say it ("3.1 MB").
inline std::string size_text(guint64 bytes) {
  const GCharPtr text(g_format_size(bytes));
  return text.get();
}

}  // namespace norva::gtk
