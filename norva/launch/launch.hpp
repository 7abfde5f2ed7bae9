#pragma once
// How an app starts. The app writes its composition as app_main and builds itself with
// norva_executable() (norva/launch/CMakeLists.txt); the launch owns everything before that.
// On Linux the executable links GLib and the core alone: it hands a launch over to the running
// owner of the app's data folder without loading GTK or the engine, and loads the rest, a module
// beside it holding the app and its back end, only when no copy takes the launch. On Windows the
// executable is the whole app and app_main is all it runs.

namespace norva::launch {

// The app's entry: composes the shell and runs it, never returning (a failure is a fatal stop).
// Defined by the app; called once, on the main thread, once no running copy has taken the launch.
[[noreturn]] void app_main();

}  // namespace norva::launch
