#pragma once
// Characters that a file name or an address must not show as they are: controls, and marks that
// reorder the text around them.
#include <glib.h>

#include <string>
#include <string_view>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {

inline std::string valid_utf8(std::string_view text) {
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

inline bool is_control(gunichar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Invisible marks that reorder the text around them: "photo\u202Egnp.exe" would show as "photoexe.png".
inline bool is_direction_mark(gunichar c) {
  return c == 0x200e || c == 0x200f || c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace norva::gtk
