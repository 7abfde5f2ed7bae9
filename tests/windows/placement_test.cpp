// Centring a new window: the arithmetic, one row per case.
#include "norva/win32/placement.hpp"

#include <gtest/gtest.h>

namespace norva::win32 {
namespace {

TEST(Placement, CentresTheOuterRectangleInTheWorkArea) {
  const Frame frame{8, 31, 8, 8};  // a standard frame at 100 %
  struct Case {
    double scale;
    Rect work_area;
    Rect expected;
  };
  for (const auto& c : {
           // 1280x900 client + frame = 1296x939 in a 1920x1040 work area
           Case{1.0, {0, 0, 1920, 1040}, {312, 50, 1608, 989}},
           // 150 %: a 1920x1350 client
           Case{1.5, {0, 0, 3840, 2100}, {952, 355, 2888, 1744}},
           Case{2.0, {0, 0, 3840, 2100}, {632, 130, 3208, 1969}},
           // a work area that does not start at the origin (a task bar on the left or top)
           Case{1.0, {48, 40, 1968, 1080}, {360, 90, 1656, 1029}},
           // smaller than the window: it extends past both edges, halves truncated toward zero
           Case{1.0, {0, 0, 1024, 700}, {-136, -119, 1160, 820}},
           Case{1.0, {0, 0, 1025, 701}, {-135, -119, 1161, 820}},
       }) {
    EXPECT_EQ(centred(physical({1280, 900}, c.scale), frame, c.work_area), c.expected) << c.scale;
  }
}

TEST(Placement, MinimumKeepsTheLogicalClientSizeAtEveryDpi) {
  struct Case {
    unsigned dpi;
    Frame frame;  // as Windows draws it at that dpi
    Size expected;
  };
  for (const auto& c : {
           Case{96, {8, 31, 8, 8}, {916, 639}},
           Case{120, {10, 38, 10, 10}, {1145, 798}},
           // a 150 % monitor: 1350 x 900 of client area, not the 900 x 600 physical of 100 %
           Case{144, {12, 45, 12, 12}, {1374, 957}},
           Case{168, {13, 52, 13, 13}, {1601, 1115}},  // 900 x 600 at 175 %: 1575 x 1050
           Case{192, {16, 59, 16, 16}, {1832, 1275}},
       }) {
    EXPECT_EQ(minimum_outer({900, 600}, c.dpi, c.frame), c.expected) << c.dpi;
  }
  EXPECT_EQ(minimum_outer({901, 601}, 144, {}), (Size{1352, 902})) << "halves round up";
}

TEST(Placement, ScalesTheClientSize) {
  EXPECT_EQ(physical({1280, 900}, 1.5), (Size{1920, 1350}));
  EXPECT_EQ(physical({1280, 900}, 1.25), (Size{1600, 1125}));
  EXPECT_EQ(physical({900, 600}, 1.75), (Size{1575, 1050}));
}

}  // namespace
}  // namespace norva::win32
