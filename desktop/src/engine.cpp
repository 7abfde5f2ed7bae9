// The Linux back end's module: the whole app, GTK and the engine, loaded by the executable
// (main.cpp) when no running copy takes the launch.
#include "desktop/src/startup.hpp"

namespace pictavo {

// The only symbol the module shows; everything else in it stays its own.
extern "C" [[gnu::visibility("default")]] void pictavo_engine_run() { run(); }

}  // namespace pictavo
