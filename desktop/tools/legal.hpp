#pragma once
// What the Windows files' version information says beside the record: the record carries no
// copyright. The executable's resources and the installer both take it from here.
namespace pictavo {
inline constexpr const char* copyright = "Copyright (C) 2026 Pictavo";
}
