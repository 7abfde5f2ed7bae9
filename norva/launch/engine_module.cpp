// The engine module's side of the launch: the app, GTK and the engine, entered from the
// executable (main.cpp) once no running copy has taken the launch.
#include "norva/launch/engine_module.hpp"

#include "norva/launch/launch.hpp"

// The only symbol the module shows; everything else in it stays its own.
extern "C" [[gnu::visibility("default")]] void norva_engine_run(norva::launch::Handoff* handoff) {
  norva::launch::keep_handoff(handoff);
  norva::launch::app_main();
}
