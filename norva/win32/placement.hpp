#pragma once
// Where a new window goes: the arithmetic alone, apart from the calls that ask Windows for the
// monitor, its scale and the frame.
#include <cmath>

#include "norva/core/geometry.hpp"

namespace norva::win32 {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The frame's thickness on each side, in physical pixels, as AdjustWindowRectExForDpi adds it.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The client size in physical pixels: logical pixels times the monitor's scale, rounded.
inline Size physical(Size logical, double scale) {
  return {static_cast<int>(std::lround(logical.width * scale)), static_cast<int>(std::lround(logical.height * scale))};
}

// The scale of a monitor or window at `dpi`: 96 dpi is 100 %.
inline double scale_at(unsigned dpi) { return dpi / 96.0; }

// The outer size of a window with `client` physical pixels inside `frame`.
inline Size outer(Size client, Frame frame) {
  return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

// The smallest outer size that keeps `logical` pixels of client area at `dpi`; `frame` is the
// frame at that dpi. Asked again on every monitor: a limit kept in physical pixels from another
// monitor would shrink or grow with the new scale.
inline Size minimum_outer(Size logical, unsigned dpi, Frame frame) {
  return outer(physical(logical, scale_at(dpi)), frame);
}

// The outer rectangle of a window with `client` physical pixels inside `frame`, centred in the
// work area: halves truncated toward zero, and never shrunk or moved to fit a smaller area.
inline Rect centred(Size client, Frame frame, Rect work_area) {
  const Size size = outer(client, frame);
  const int left = work_area.left + (work_area.width() - size.width) / 2;
  const int top = work_area.top + (work_area.height() - size.height) / 2;
  return {left, top, left + size.width, top + size.height};
}

}  // namespace norva::win32
