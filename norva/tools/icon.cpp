// Build step: renders an icon's vector master to a Windows icon file, PNG files and the 16-pixel
// default window icon as a C++ source.
// Usage: norva-icon MASTER.svg OUT_DIR OUT.cpp FUNCTION_NAME PNG_SIZE=NAME...
// OUT_DIR gets icon.ico (16, 32, 48, 64 and 256 pixels, each a 32-bit bitmap with its AND mask)
// and one PNG per PNG_SIZE=NAME; OUT.cpp defines `norva::Image FUNCTION_NAME()`, the ICO's first
// image as top-down RGBA.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::array<int, 5> ico_sizes = {16, 32, 48, 64, 256};

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Pixels {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

Surface render(RsvgHandle* master, int size) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  const std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(master, cr.get(), &viewport, &error)) {
    const std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot render the icon: " + why);
  }
  cairo_surface_flush(surface.get());
  return surface;
}

Pixels pixels_of(cairo_surface_t* surface) {
  Pixels out;
  out.size = cairo_image_surface_get_width(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < out.size; ++y) {
    for (int x = 0; x < out.size; ++x) {
      // Cairo keeps native-endian premultiplied ARGB in 32-bit words.
      std::uint32_t word = 0;
      std::memcpy(&word, data + y * stride + 4 * x, 4);
      const unsigned a = word >> 24;
      const auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
      out.rgba.push_back(straight((word >> 16) & 0xFF));
      out.rgba.push_back(straight((word >> 8) & 0xFF));
      out.rgba.push_back(straight(word & 0xFF));
      out.rgba.push_back(static_cast<std::uint8_t>(a));
    }
  }
  return out;
}

void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, BGRA rows bottom to top, then the AND mask (1 where alpha is 0).
std::string bitmap(const Pixels& p) {
  const int n = p.size;
  std::string out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(n));
  put32(out, static_cast<std::uint32_t>(2 * n));
  put16(out, 1);
  put16(out, 32);
  for (int i = 0; i < 6; ++i) put32(out, 0);  // compression, image size, resolutions, colours
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const auto* px = &p.rgba[4 * (y * n + x)];
      out += static_cast<char>(px[2]);
      out += static_cast<char>(px[1]);
      out += static_cast<char>(px[0]);
      out += static_cast<char>(px[3]);
    }
  }
  const int row_bytes = (n + 31) / 32 * 4;
  for (int y = n - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(row_bytes), '\0');
    for (int x = 0; x < n; ++x)
      if (p.rgba[4 * (y * n + x) + 3] == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

std::string ico(const std::vector<Pixels>& images) {
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(images.size()));
  std::vector<std::string> bitmaps;
  for (const auto& image : images) bitmaps.push_back(bitmap(image));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int n = images[i].size;
    out += static_cast<char>(n >= 256 ? 0 : n);  // 0 means 256
    out += static_cast<char>(n >= 256 ? 0 : n);
    out += '\0';  // colour count
    out += '\0';  // reserved
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(bitmaps[i].size());
  }
  for (const auto& b : bitmaps) out += b;
  return out;
}

// The default window icon: the ICO's first image read back, top-down RGBA, mask dropped.
Pixels first_image_of(const std::string& ico_file) {
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(ico_file[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico_file[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico_file[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico_file[at + 3])) << 24;
  };
  const std::size_t image = u32(6 + 12);
  const int n = static_cast<int>(u32(image + 4));
  Pixels out{n, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * n * n))};
  const std::size_t pixels = image + 40;
  for (int r = 0; r < n; ++r) {
    const std::size_t row = pixels + static_cast<std::size_t>(4 * n * (n - 1 - r));
    for (int x = 0; x < n; ++x) {
      const auto* bgra = &ico_file[row + static_cast<std::size_t>(4 * x)];
      auto* rgba = &out.rgba[static_cast<std::size_t>(4 * (r * n + x))];
      rgba[0] = static_cast<std::uint8_t>(bgra[2]);
      rgba[1] = static_cast<std::uint8_t>(bgra[1]);
      rgba[2] = static_cast<std::uint8_t>(bgra[0]);
      rgba[3] = static_cast<std::uint8_t>(bgra[3]);
    }
  }
  return out;
}

std::string cpp_source(const Pixels& icon, const std::string& function) {
  std::string out =
      "// Generated by norva-icon from the icon's vector master; edit that file.\n"
      "#include \"norva/core/config.hpp\"\n\nnorva::Image " +
      function + "() {\n  return norva::Image{" + std::to_string(icon.size) + ", " + std::to_string(icon.size) + ", {";
  for (std::size_t i = 0; i < icon.rgba.size(); ++i) {
    if (i % 16 == 0) out += "\n      ";
    out += std::to_string(icon.rgba[i]) + ",";
  }
  return out + "\n  }};\n}\n";
}

void write(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: norva-icon MASTER.svg OUT_DIR OUT.cpp FUNCTION_NAME [SIZE=NAME.png...]\n");
    return 2;
  }
  try {
    GError* error = nullptr;
    const std::unique_ptr<RsvgHandle, HandleFree> master(rsvg_handle_new_from_file(argv[1], &error));
    if (!master) {
      const std::string why = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      throw std::runtime_error(std::string("cannot read ") + argv[1] + ": " + why);
    }
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    std::vector<Pixels> images;
    for (const int size : ico_sizes) images.push_back(pixels_of(render(master.get(), size).get()));
    const std::string ico_file = ico(images);
    write(dir / "icon.ico", ico_file);
    for (int i = 5; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto eq = arg.find('=');
      if (eq == std::string::npos) throw std::runtime_error("expected SIZE=NAME, got " + arg);
      const Surface png = render(master.get(), std::stoi(arg.substr(0, eq)));
      if (cairo_surface_write_to_png(png.get(), (dir / arg.substr(eq + 1)).c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + arg.substr(eq + 1));
    }
    write(argv[3], cpp_source(first_image_of(ico_file), argv[4]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norva-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
