#pragma once
// What the Windows files' version information says beside the record's own values. The
// executable's resources and the installer both take it from here.
#include <string>

#include "norva/core/config.hpp"

namespace pictavo {

// The record carries no copyright.
inline constexpr const char* copyright = "Copyright (C) 2026 Pictavo";

// The version as Windows' four numbers, "1.0.0.0" (resource scripts write them "1,0,0,0").
inline std::string four_part_version(const norva::SemVer& v, char separator = '.') {
  const std::string s(1, separator);
  return std::to_string(v.major) + s + std::to_string(v.minor) + s + std::to_string(v.patch) + s + "0";
}

}  // namespace pictavo
