// The main window's look, for the launch, which shows it before the engine is loaded. Built into
// the executable, so data alone.
#include "desktop/setup_hook.hpp"

const norva::launch::FirstWindow& norva::launch::first_window() { return pictavo::main_window; }
