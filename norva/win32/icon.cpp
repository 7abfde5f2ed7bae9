#include "norva/win32/icon.hpp"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace norva::win32 {
namespace {

struct BitmapDelete {
  void operator()(HBITMAP b) const { DeleteObject(b); }
};

}  // namespace

HICON icon_from(const Image& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDelete> colour(
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    out[4 * i] = image.rgba[4 * i + 2];
    out[4 * i + 1] = image.rgba[4 * i + 1];
    out[4 * i + 2] = image.rgba[4 * i];
    out[4 * i + 3] = image.rgba[4 * i + 3];
  }
  const std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDelete> mask(
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
  ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
  return CreateIconIndirect(&info);
}

}  // namespace norva::win32
