// Build step: the installer's !defines from the configuration record, so the installer names,
// versions and registers what the record says and nothing typed a second time.
// Usage: pictavo-installer-defines OUT.nsh
#include <cstdio>
#include <fstream>
#include <string>

#include "desktop/config.hpp"
#include "norva/win32/channels.hpp"
#include "packaging/windows/version_info.hpp"

namespace {

// An NSIS string in double quotes: `$` and `"` escaped; no line breaks in a one-line define.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '$') out += "$$";
    else if (c == '"') out += "$\\\"";
    else out += c;
  }
  return out + "\"";
}

bool has_control(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The name becomes a folder and a shortcut's file name; the identifier a registry key and a folder.
bool usable_name(const std::string& text) {
  return !text.empty() && !has_control(text) && text.find_first_of("\\/:*?\"<>|") == std::string::npos &&
         text.back() != '.' && text.back() != ' ';
}

bool usable_identifier(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (const char c : text)
    if (!(c == '.' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pictavo-installer-defines OUT.nsh\n");
    return 2;
  }
  const norva::Context context = pictavo::build_context();
  const auto& identity = context.config.identity;
  const auto& package = context.package;
  const pictavo::Packaging packaging = pictavo::build_packaging();
  if (!usable_name(identity.product_name) || !usable_identifier(identity.identifier) ||
      !usable_identifier(packaging.crate_name) || has_control(packaging.authors) ||
      has_control(packaging.description) || has_control(identity.version)) {
    std::fprintf(stderr, "pictavo-installer-defines: the record's names do not fit a file name or registry key\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "; Generated from the configuration record (desktop/config.cpp) by pictavo-installer-defines.\n"
      << "!define PRODUCT_NAME " << quoted(identity.product_name) << "\n"
      << "!define PRODUCT_VERSION " << quoted(identity.version) << "\n"
      << "!define PRODUCT_VERSION_NUMBERS " << quoted(pictavo::four_part_version(package.version)) << "\n"
      << "!define PRODUCT_IDENTIFIER " << quoted(identity.identifier) << "\n"
      << "!define PRODUCT_PUBLISHER " << quoted(packaging.authors) << "\n"
      << "!define PRODUCT_COPYRIGHT " << quoted(pictavo::copyright) << "\n"
      << "!define PRODUCT_DESCRIPTION " << quoted(packaging.description) << "\n"
      << "!define PRODUCT_STEM " << quoted(packaging.crate_name) << "\n";
  // Where a runtime's install is recorded, read as the app reads it (norva/win32/channels.hpp):
  // RUNTIME_CHANNELS inserts macro M once per channel, most stable first, with the channel's name
  // and its key under Software.
  out << "!define RUNTIME_OLDEST " << quoted(std::string(norva::win32::oldest_runtime)) << "\n"
      << "!define RUNTIME_CLIENT_STATE_VALUE " << quoted(std::string(norva::win32::client_state_value)) << "\n"
      << "!macro RUNTIME_CHANNELS M\n";
  for (const auto& channel : norva::win32::channels)
    out << "  !insertmacro ${M} " << quoted(std::string(channel.name)) << " "
        << quoted(std::string(norva::win32::client_state_key) + std::string(channel.client_id)) << "\n";
  out << "!macroend\n";
  return out ? 0 : 1;
}
