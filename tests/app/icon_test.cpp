// The icon as the build rendered it: the Windows icon file read back byte by byte, the art where
// it belongs, and the default window icon derived from the file's first image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/config.hpp"

namespace pictavo {
namespace {

const std::string& ico_file() {
  static const std::string data = [] {
    std::ifstream in(PICTAVO_ICON_DIR "/icon.ico", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return data;
}

std::uint32_t u32(std::size_t at) {
  const auto& f = ico_file();
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(f.at(at + static_cast<std::size_t>(i)));
  return v;
}
std::uint16_t u16(std::size_t at) { return static_cast<std::uint16_t>(u32(at) & 0xFFFF); }

struct Image {
  int size;
  std::size_t offset;  // of its BITMAPINFOHEADER
  // Straight RGBA of the pixel at column x, row y (0 at the top).
  std::array<unsigned, 4> rgba(int x, int y) const {
    const auto& f = ico_file();
    const std::size_t at = offset + 40 + static_cast<std::size_t>(4 * ((size - 1 - y) * size + x));
    return {static_cast<unsigned char>(f[at + 2]), static_cast<unsigned char>(f[at + 1]),
            static_cast<unsigned char>(f[at]), static_cast<unsigned char>(f[at + 3])};
  }
  bool mask_bit(int x, int y) const {
    const int row_bytes = (size + 31) / 32 * 4;
    const std::size_t at = offset + 40 + static_cast<std::size_t>(4 * size * size + row_bytes * (size - 1 - y) + x / 8);
    return (static_cast<unsigned char>(ico_file().at(at)) >> (7 - x % 8)) & 1;
  }
};

Image image(int index) {
  const std::size_t entry = 6 + 16 * static_cast<std::size_t>(index);
  const int size = static_cast<unsigned char>(ico_file().at(entry)) == 0 ? 256 : ico_file()[entry];
  return {size, u32(entry + 12)};
}

TEST(Icon, FileHoldsFiveBitmapsWithTheirSizes) {
  ASSERT_FALSE(ico_file().empty());
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), 1);
  ASSERT_EQ(u16(4), 5);
  const std::array<int, 5> sizes = {16, 32, 48, 64, 256};
  const std::array<std::uint32_t, 5> bytes = {1128, 4264, 9640, 16936, 270376};
  for (int i = 0; i < 5; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const auto stored = static_cast<unsigned char>(ico_file()[entry]);
    EXPECT_EQ(stored, sizes[i] == 256 ? 0 : sizes[i]) << i;
    EXPECT_EQ(static_cast<unsigned char>(ico_file()[entry + 1]), stored) << i;
    EXPECT_EQ(ico_file()[entry + 2], 0) << i;  // colour count
    EXPECT_EQ(u16(entry + 4), 1) << i;         // planes
    EXPECT_EQ(u16(entry + 6), 32) << i;        // bits per pixel
    EXPECT_EQ(u32(entry + 8), bytes[i]) << i;
    const std::size_t header = u32(entry + 12);
    EXPECT_EQ(u32(header), 40u);
    EXPECT_EQ(u32(header + 4), static_cast<std::uint32_t>(sizes[i]));
    EXPECT_EQ(u32(header + 8), static_cast<std::uint32_t>(2 * sizes[i]));
    EXPECT_EQ(u16(header + 12), 1);
    EXPECT_EQ(u16(header + 14), 32);
    for (std::size_t field = 16; field < 40; field += 4) EXPECT_EQ(u32(header + field), 0u) << i << " " << field;
    if (i == 4) {
      EXPECT_EQ(header + bytes[i], ico_file().size());
    }
  }
}

TEST(Icon, MaskBitsAreSetExactlyWhereAlphaIsZero) {
  for (int i = 0; i < 5; ++i) {
    const Image img = image(i);
    int transparent = 0, mismatched = 0;
    for (int y = 0; y < img.size; ++y)
      for (int x = 0; x < img.size; ++x) {
        const bool clear = img.rgba(x, y)[3] == 0;
        transparent += clear;
        mismatched += clear != img.mask_bit(x, y);
      }
    EXPECT_EQ(mismatched, 0) << img.size;
    EXPECT_GT(transparent, 0) << img.size;
  }
}

// On the 256-pixel image: the sheet, its folded corner and the chevron where they belong, in
// their colours, on a transparent square.
TEST(Icon, ArtSitsOnItsGrid) {
  const Image big = image(4);
  ASSERT_EQ(big.size, 256);
  using Rgba = std::array<unsigned, 4>;
  const Rgba sheet{0x47, 0x55, 0x69, 255}, corner{0x94, 0xa3, 0xb8, 255}, chevron{0x4f, 0x46, 0xe5, 255};
  struct Probe {
    int x, y;
    Rgba expected;
  };
  for (const auto& p :
       {Probe{40, 56, sheet}, Probe{119, 199, sheet}, Probe{60, 150, sheet}, Probe{86, 89, corner},
        Probe{90, 85, corner}, Probe{150, 60, chevron}, Probe{200, 128, chevron}, Probe{140, 199, chevron}}) {
    EXPECT_EQ(big.rgba(p.x, p.y), p.expected) << p.x << "," << p.y;
  }
  for (const auto& [x, y] : std::array<std::pair<int, int>, 8>{
           {{39, 150}, {120, 150}, {60, 55}, {60, 200}, {128, 128}, {115, 60}, {224, 128}, {150, 128}}}) {
    EXPECT_EQ(big.rgba(x, y)[3], 0u) << x << "," << y;
  }
  int left = 256, right = -1, top = 256, bottom = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (big.rgba(x, y)[3] != 0)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ((std::array<int, 4>{left, right, top, bottom}), (std::array<int, 4>{40, 223, 56, 199}));
}

TEST(Icon, DefaultWindowIconIsTheFirstImageTopDownInRgba) {
  const auto context = build_context();
  ASSERT_TRUE(context.default_window_icon);
  const auto& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const Image first = image(0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(icon.rgba[static_cast<std::size_t>(4 * (16 * y + x) + c)],
                  first.rgba(x, y)[static_cast<std::size_t>(c)])
            << x << "," << y << " channel " << c;
}

}  // namespace
}  // namespace pictavo
