#include "norva/core/data_folder.hpp"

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
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    const auto shown = folder.u8string();
    throw Error("failed to create the web view data folder " + std::string(shown.begin(), shown.end()) + ": " +
                ec.message());
  }
  return folder;
}

}  // namespace norva
