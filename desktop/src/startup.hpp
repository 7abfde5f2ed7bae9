#pragma once

namespace pictavo {

// Composes the shell in its fixed order (the shell extension, the command table, the set-up
// hook), builds the application context on a roomy stack, then runs the app. Never returns;
// a start-up failure is a fatal stop.
[[noreturn]] void run();

}  // namespace pictavo
