#pragma once
// Where a download is written, without ever touching a file that is not ours: the final name is
// reserved as an empty file of our own (O_CREAT|O_EXCL), the engine writes beside it under a
// partial name, also ours, and the complete file is renamed over the reservation.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace norva::gtk {

// The name a suggested download name is saved under: valid UTF-8, no folder in it, no control or
// direction-changing characters, not hidden by leading dots, never empty, short enough to number.
std::string safe_file_name(std::string_view suggested);

// The name "Save Image As" and "Save Link As" offer for `address`: the name in the response's
// Content-Disposition (`filename*` first), else the address's last path segment (with the MIME
// type's extension when it has none), else one made from the MIME type ("image.png"). A `data:`
// or `blob:` address never names the file: its text is the payload or a random id. `mime_type`
// is the response's; for a `data:` address without one, the address's own. Made safe as
// safe_file_name makes it.
std::string name_for_saving(std::string_view address, std::string_view content_disposition, std::string_view mime_type);

// `name` with " (n)" before its extension ("result (2).png", "photos (1).tar.gz"); n == 0 gives
// `name` itself.
std::string numbered_name(const std::string& name, unsigned n);

// WebKit writes a download into "<destination>.wkdownload" and moves it to the destination at
// the end; it removes that file on failure, and would move one in its way to a "~" backup.
inline constexpr const char* engine_suffix = ".wkdownload";

struct Reservation {
  std::string folder;
  std::string name;       // the safe name asked for, before numbering
  std::string path;       // the final name: our empty file until the download completes
  std::string part_path;  // the engine's destination: path + ".part"
  dev_t device = 0;       // which file the reservation is, so that we only ever remove our own
  ino_t inode = 0;
  bool replaces = false;  // `path` is the user's choice, not ours: the complete file replaces it
};

// Reserves the first free numbered name for `name` in `folder`, with its partial file beside it,
// both new and empty, where the engine's file names are free too. Throws norva::Error with a
// text for the user.
Reservation reserve_download(const std::string& folder, const std::string& name);

// The first numbered name for `name` that nothing in `folder` has, to offer in a file chooser.
std::string first_free_name(const std::string& folder, const std::string& name);

// For a file the user chose in a file chooser, which may exist: the engine writes a new partial
// file of our own beside it, and the complete file is renamed over `path` (never written into).
// Throws norva::Error with a text for the user.
Reservation reserve_replacement(const std::string& path);

// Moves the complete partial file over the reservation and returns where the file now is. When
// the reservation is no longer our empty file, the file takes a fresh numbered name instead.
// Throws norva::Error; the partial file is then left where it is.
std::string complete_download(const Reservation& reservation);

// Removes the partial files and the reservation, the latter only while it is still our empty file.
void discard_download(const Reservation& reservation);

}  // namespace norva::gtk
