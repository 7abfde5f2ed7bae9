#pragma once
// The engine module's one entry point (Linux), and the name the executable looks it up by.

extern "C" [[noreturn]] void norva_engine_run();

namespace norva::launch {

inline constexpr char engine_entry_name[] = "norva_engine_run";

}  // namespace norva::launch
