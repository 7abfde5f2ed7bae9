#pragma once
// The engine module's one entry point (Linux), and the names the executable looks entry points up
// by: the engine module's, and the GTK stage's (norva/gtk/first_window.cpp).
#include "norva/launch/first_window.hpp"
#include "norva/launch/handoff.hpp"

extern "C" [[noreturn]] void norva_engine_run(norva::launch::Handoff* handoff);
extern "C" void norva_show_first_window(const norva::launch::FirstWindow* look, const char* identifier,
                                        norva::launch::Handoff* handoff);

namespace norva::launch {

inline constexpr char engine_entry_name[] = "norva_engine_run";
inline constexpr char first_window_entry_name[] = "norva_show_first_window";
inline constexpr char first_window_module[] = "norva-window.so";

}  // namespace norva::launch
