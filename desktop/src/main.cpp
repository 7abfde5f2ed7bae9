#include "desktop/src/startup.hpp"

#ifdef _WIN32
#include <windows.h>

// A GUI program: no console, no arguments read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { pictavo::run(); }
#else
int main() { pictavo::run(); }
#endif
