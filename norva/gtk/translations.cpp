#include "norva/gtk/translations.hpp"

#include <glib.h>
#include <libintl.h>

#include <cstdarg>
#include <filesystem>
#include <system_error>

#include "norva/core/error.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/launch/executable.hpp"

#ifndef NORVA_LOCALE_FROM_EXECUTABLE  // an app its build does not install
#define NORVA_LOCALE_FROM_EXECUTABLE "../share/locale"
#endif

namespace norva::gtk {

void use_translations(const std::string& domain) {
  if (domain.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Found from the executable's own folder, like the web-process extension: the same tree works
  // under any prefix.
  const fs::path bin = launch::executable_dir();
  const std::string dir =
      (fs::is_directory(bin / "locale", ec) ? bin / "locale" : bin / NORVA_LOCALE_FROM_EXECUTABLE).string();
  if (!bindtextdomain(domain.c_str(), dir.c_str()) || !bind_textdomain_codeset(domain.c_str(), "UTF-8") ||
      !textdomain(domain.c_str()))
    throw Error("cannot use the text domain " + domain + " in " + dir);
}

std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const GCharPtr text(g_strdup_vprintf(format, args));
  va_end(args);
  return text.get();
}

std::string interface_language() {
  // The catalogue in use says its language in its header; without one, the texts are English.
  const char* header_id = "";  // not a literal in the call: it is no text to translate
  const std::string header = gettext(header_id);
  const auto at = header.find("Language: ");
  if (at == std::string::npos) return "en";
  std::string language = header.substr(at + 10, header.find('\n', at) - at - 10);
  for (char& c : language)
    if (c == '_') c = '-';
  return language.empty() ? "en" : language;
}

}  // namespace norva::gtk
