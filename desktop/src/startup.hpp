#pragma once

namespace pictavo {

// Composes the shell in its fixed order (the shell extension, the command table, the set-up
// hook), builds the application context on a roomy stack, then runs the app. Never returns;
// a start-up failure is a fatal stop.
[[noreturn]] void run();

// On Linux the executable only hands a launch over to a running copy; everything else, GTK and
// the engine included, is a module of ours beside it (engine.cpp), loaded when no copy takes the
// launch. This is the module's one entry point, and the name the executable looks it up by.
extern "C" [[noreturn]] void pictavo_engine_run();
inline constexpr char engine_entry_name[] = "pictavo_engine_run";

}  // namespace pictavo
