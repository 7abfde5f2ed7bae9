#include "norva/gtk/downloads/files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "norva/core/error.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/hidden_characters.hpp"
#include "norva/gtk/translations.hpp"

namespace norva::gtk {
namespace {

// Room for " (9999)" and ".part" within the 255 bytes most file systems allow.
constexpr std::size_t max_name_bytes = 200;
constexpr unsigned max_number = 9999;

// Splits "photo.tar.gz" into "photo" and ".tar.gz". Only a short, space-free ending after a
// first character counts: "My.Holiday photos" has none.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  std::string ext = name.substr(dot);
  if (ext.size() > 12 || ext.find(' ') != std::string::npos) return {name, ""};
  std::string stem = name.substr(0, dot);
  if (stem.size() > 4 && g_ascii_strcasecmp(stem.c_str() + stem.size() - 4, ".tar") == 0) {
    ext = stem.substr(stem.size() - 4) + ext;
    stem.resize(stem.size() - 4);
  }
  return {stem, ext};
}

// The longest prefix of valid UTF-8 `text` of at most `bytes` bytes that ends between characters.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

std::string system_text(int error) { return g_strerror(error); }

struct Reserved {
  std::string path;
  dev_t device;
  ino_t inode;
};

// Creates `path` as a new empty file; false when something already has that name.
bool create_new(const std::string& path, struct stat* made) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw Error(
        format(_("Cannot save in %s: %s"), path.substr(0, path.rfind('/')).c_str(), system_text(errno).c_str()));
  }
  const int ok = ::fstat(fd, made);
  const int error = errno;
  ::close(fd);
  if (ok != 0)
    throw Error(
        format(_("Cannot save in %s: %s"), path.substr(0, path.rfind('/')).c_str(), system_text(error).c_str()));
  return true;
}

bool still_ours(const std::string& path, dev_t device, ino_t inode) {
  struct stat now {};
  return ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == device && now.st_ino == inode &&
         now.st_size == 0;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The first free numbered name, created empty; beside it, each of `made` (suffixes) must be free
// and is created empty too, and each of `unused` must be free.
Reserved reserve_name(const std::string& folder, const std::string& name, const std::vector<std::string>& made,
                      const std::vector<std::string>& unused) {
  for (unsigned n = 0; n <= max_number; ++n) {
    const std::string path = folder + "/" + numbered_name(name, n);
    if (std::ranges::any_of(unused, [&](const std::string& suffix) { return exists(path + suffix); })) continue;
    struct stat mine {};
    if (!create_new(path, &mine)) continue;
    std::vector<std::string> taken;
    // Undoes this attempt: only files made in it, and the reservation while still ours.
    const auto undo = [&] {
      for (const auto& t : taken) ::unlink(t.c_str());
      if (still_ours(path, mine.st_dev, mine.st_ino)) ::unlink(path.c_str());
    };
    bool free = true;
    try {
      for (const auto& suffix : made) {
        struct stat other {};
        if (!create_new(path + suffix, &other)) {
          free = false;
          break;
        }
        taken.push_back(path + suffix);
      }
    } catch (...) {
      undo();
      throw;
    }
    if (!free) {
      undo();
      continue;
    }
    return {path, mine.st_dev, mine.st_ino};
  }
  throw Error(format(_("Cannot save %s: too many files with this name in %s"), name.c_str(), folder.c_str()));
}

struct MimeName {
  std::string_view type, extension;
};

// The types pages save most, with the extension a file of each is known by.
constexpr MimeName mime_names[] = {
    {"image/png", ".png"},         {"image/jpeg", ".jpg"},
    {"image/gif", ".gif"},         {"image/webp", ".webp"},
    {"image/avif", ".avif"},       {"image/svg+xml", ".svg"},
    {"image/bmp", ".bmp"},         {"image/tiff", ".tif"},
    {"image/x-icon", ".ico"},      {"image/vnd.microsoft.icon", ".ico"},
    {"application/pdf", ".pdf"},   {"application/zip", ".zip"},
    {"application/json", ".json"}, {"text/plain", ".txt"},
    {"text/html", ".html"},        {"text/csv", ".csv"},
    {"video/mp4", ".mp4"},         {"video/webm", ".webm"},
    {"audio/mpeg", ".mp3"},        {"audio/ogg", ".ogg"},
};

// "Image/PNG; charset=x" as "image/png".
std::string bare_mime_type(std::string_view type) {
  type = type.substr(0, type.find(';'));
  const GCharPtr lower(g_ascii_strdown(std::string(type).c_str(), -1));
  return g_strstrip(lower.get());
}

// A data: address's own type, before its parameters and payload; text/plain when it names none.
std::string data_mime_type(std::string_view address) {
  const std::string_view header = address.substr(
      5, address.find(',') == std::string_view::npos ? std::string_view::npos : address.find(',') - 5);
  const std::string type = bare_mime_type(header);
  return type.empty() ? "text/plain" : type;
}

std::string_view extension_for(const std::string& type) {
  for (const auto& m : mime_names)
    if (m.type == type) return m.extension;
  return {};
}

std::string disposition_name(std::string_view header) {
  if (header.empty()) return {};
  // Parses `filename*` (RFC 5987) too, and keeps it over a plain `filename`.
  GHashTable* raw = soup_header_parse_semi_param_list(std::string(header).c_str());
  if (!raw) return {};
  const auto* name = static_cast<const char*>(g_hash_table_lookup(raw, "filename"));
  std::string found = name ? name : "";
  soup_header_free_param_list(raw);
  return found;
}

std::string last_path_segment(std::string_view address) {
  GUri* raw = g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!raw) return {};
  std::string path = g_uri_get_path(raw);
  g_uri_unref(raw);
  const std::string segment = path.substr(path.rfind('/') + 1);
  const GCharPtr unescaped(g_uri_unescape_string(segment.c_str(), nullptr));
  return unescaped ? unescaped.get() : "";
}

bool has_scheme(std::string_view address, std::string_view scheme) {
  return address.size() > scheme.size() && address[scheme.size()] == ':' &&
         g_ascii_strncasecmp(address.data(), scheme.data(), scheme.size()) == 0;
}

}  // namespace

std::string name_for_saving(std::string_view address, std::string_view content_disposition,
                            std::string_view mime_type) {
  const bool data = has_scheme(address, "data");
  std::string type = bare_mime_type(mime_type);
  if (type.empty() && data) type = data_mime_type(address);
  const std::string_view extension = extension_for(type);

  if (std::string named = disposition_name(content_disposition); !named.empty()) return safe_file_name(named);
  if (!data && !has_scheme(address, "blob")) {
    std::string segment = last_path_segment(address);
    if (!segment.empty()) {
      if (split_extension(segment).second.empty()) segment += extension;
      return safe_file_name(segment);
    }
  }
  const std::string group = type.substr(0, type.find('/'));
  const bool media = group == "image" || group == "video" || group == "audio";
  return safe_file_name((media ? group : std::string("download")) + std::string(extension));
}

std::string safe_file_name(std::string_view suggested) {
  const std::string valid = valid_utf8(suggested);
  std::string name;
  for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c == '/' || c == '\\' || is_control(c) || is_direction_mark(c)) {
      name += '_';
    } else {
      name.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
  }
  // Leading dots hide a file; surrounding spaces are easy to miss and awkward to type.
  const auto first = name.find_first_not_of(". \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty()) return "download";
  if (name.size() <= max_name_bytes) return name;
  auto [stem, ext] = split_extension(name);
  return utf8_prefix(stem, max_name_bytes - ext.size()) + ext;
}

std::string numbered_name(const std::string& name, unsigned n) {
  if (n == 0) return name;
  const auto [stem, ext] = split_extension(name);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

Reservation reserve_download(const std::string& folder, const std::string& name) {
  Reservation r;
  r.folder = folder;
  r.name = name;
  // The engine makes its own file, and a backup ("~") of one in its way: both names must be free.
  const std::string engine = std::string(".part") + engine_suffix;
  const Reserved made = reserve_name(folder, name, {".part"}, {engine, engine + "~"});
  r.path = made.path;
  r.part_path = made.path + ".part";
  r.device = made.device;
  r.inode = made.inode;
  return r;
}

std::string first_free_name(const std::string& folder, const std::string& name) {
  for (unsigned n = 0; n <= max_number; ++n)
    if (const std::string numbered = numbered_name(name, n); !exists(folder + "/" + numbered)) return numbered;
  return name;  // the chooser asks before it replaces one
}

Reservation reserve_replacement(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    throw Error(format(_("Cannot save %s: %s"), path.c_str(), system_text(EINVAL).c_str()));
  Reservation r;
  r.folder = slash == 0 ? "/" : path.substr(0, slash);
  r.name = path.substr(slash + 1);
  r.path = path;
  r.replaces = true;
  const std::string engine = engine_suffix;
  const Reserved part = reserve_name(r.folder, r.name + ".part", {}, {engine, engine + "~"});
  r.part_path = part.path;
  r.device = part.device;
  r.inode = part.inode;
  return r;
}

std::string complete_download(const Reservation& r) {
  if (r.replaces) {
    // One step: the chosen name holds the old file or the new one, never a partial one.
    if (::rename(r.part_path.c_str(), r.path.c_str()) != 0)
      throw Error(format(_("Cannot save %s: %s"), r.path.c_str(), system_text(errno).c_str()));
    ::unlink((r.part_path + engine_suffix).c_str());
    return r.path;
  }
  Reserved target{r.path, r.device, r.inode};
  // Someone removed or replaced the reservation meanwhile: never write over what is there now.
  if (!still_ours(r.path, r.device, r.inode)) target = reserve_name(r.folder, r.name, {}, {});
  if (::rename(r.part_path.c_str(), target.path.c_str()) != 0) {
    const int error = errno;
    if (target.path != r.path && still_ours(target.path, target.device, target.inode)) ::unlink(target.path.c_str());
    throw Error(format(_("Cannot save %s: %s"), target.path.c_str(), system_text(error).c_str()));
  }
  ::unlink((r.part_path + engine_suffix).c_str());  // ours, should the engine not have used it
  return target.path;
}

void discard_download(const Reservation& r) {
  ::unlink(r.part_path.c_str());
  ::unlink((r.part_path + engine_suffix).c_str());
  if (!r.replaces && still_ours(r.path, r.device, r.inode)) ::unlink(r.path.c_str());
}

}  // namespace norva::gtk
