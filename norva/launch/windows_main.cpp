// The Windows executable's entry: the whole app, with nothing to hand over before it.
#include <windows.h>

#include "norva/launch/launch.hpp"

// A GUI program: no console, no arguments read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { norva::launch::app_main(); }
