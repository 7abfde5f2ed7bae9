/*
 * Works out a transfer's status text, progress and buttons from its state, byte counts and note.
 * Nothing is kept between calls, so a line is worked out afresh each time; only the home folder
 * comes from outside the transfer.
 */
#include "norva/gtk/downloads/status.hpp"

#include <algorithm>

#include "norva/gtk/translations.hpp"

namespace norva::gtk {

std::string folder_text(const std::string& folder, const std::string& home) {
  // The character after the prefix must end a path component: with home /home/ann, /home/ann/x
  // becomes ~/x, but /home/anna stays whole.
  if (!home.empty() && home != "/" && folder.starts_with(home) &&
      (folder.size() == home.size() || folder[home.size()] == '/'))
    return "~" + folder.substr(home.size());
  return folder;
}

TransferLook look_of(const Transfer& t) {
  TransferLook look;
  switch (t.state) {
    case TransferState::starting:
      look.status = _("Starting…");
      look.progress = look.cancel = true;
      break;
    case TransferState::running:
      look.progress = look.cancel = true;
      if (t.total > 0) {
        // TRANSLATORS: a download's progress, "3.1 MB of 12.0 MB".
        look.status = format(_("%s of %s"), size_text(t.received).c_str(), size_text(t.total).c_str());
        // The bytes received can pass the announced total: 12 of 10 would give 1.2, held at 1.0.
        look.fraction = std::min(1.0, static_cast<double>(t.received) / static_cast<double>(t.total));
      } else {
        look.status = size_text(t.received);
      }
      break;
    case TransferState::done: {
      const std::string folder = "\u2068" + folder_text(t.folder, g_get_home_dir()) + "\u2069";
      // TRANSLATORS: a finished download, "Done · 3.1 MB · in ~/Downloads".
      look.status = t.note.empty() ? format(_("Done · %s · in %s"), size_text(t.received).c_str(), folder.c_str())
                                   : t.note;
      // A note replaces the text above but leaves both buttons in place.
      look.show_in_folder = look.open = true;
      break;
    }
    case TransferState::cancelled:
      look.status = _("Cancelled");
      look.dismiss = true;
      break;
    case TransferState::failed:
      // TRANSLATORS: %s is why, in the system's words or one of ours.
      look.status = format(_("Failed: %s"), t.note.empty() ? _("the download stopped") : t.note.c_str());
      look.dismiss = true;
      break;
  }
  return look;
}

}  // namespace norva::gtk
