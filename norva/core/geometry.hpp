#pragma once

namespace norva {

// Positions and sizes of windows. Configurations give logical pixels; window queries answer
// in physical ones.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace norva
