#pragma once
// The app's first window as it shows before the engine is loaded: on Linux the launch maps it
// with GTK alone while the engine's libraries load, and the back end then takes it for the app's
// first window of that label. Constant data only.
#include <optional>
#include <string_view>

#include "norva/core/geometry.hpp"

namespace norva::launch {

struct FirstWindow {
  std::string_view label;
  std::string_view title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool resizable = true;
  bool maximized = false;
  bool center = false;
};

// Defined by an app that opens a window first, in a source of its own (norva_executable()'s
// FIRST_WINDOW), which the executable is built with: data alone, nothing of the shell.
const FirstWindow& first_window();

}  // namespace norva::launch
