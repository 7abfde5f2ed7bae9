#include "norva/core/data_folder.hpp"

#include <cstdio>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/os.hpp"

namespace norva {
namespace {

// Paths from UTF-8 text on every OS (a plain std::string would take the ANSI code page on Windows).
std::filesystem::path utf8_path(std::string_view text) { return std::u8string(text.begin(), text.end()); }

}  // namespace

std::optional<std::filesystem::path> web_view_data_folder(std::string_view identifier) {
  const std::string base = os::local_data_dir();
  if (base.empty()) return std::nullopt;
  const auto folder = utf8_path(base) / utf8_path(identifier);
  const auto utf8 = folder.u8string();
  const std::string shown(utf8.begin(), utf8.end());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error("failed to create the web view data folder " + shown + ": " + ec.message());
  // Made with the process's umask (usually 022): the cookies must not be readable by others.
  if (const auto why = os::keep_private(shown); !why.empty())
    std::fprintf(stderr, "norva: the web view data folder %s stays open to other users: %s\n", shown.c_str(),
                 why.c_str());
  return folder;
}

}  // namespace norva
