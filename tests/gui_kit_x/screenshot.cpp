/*
 * Reads a rectangle of the root window from the X server into a packed RGB buffer, and writes such
 * a buffer out as an 8-bit RGB PNG. CaptureScreen opens its own connection for each call and needs
 * no state from the kit's display. At and WritePng read the same row-major, three-bytes-per-pixel
 * layout that CaptureScreen fills.
 */
#include "tests/gui_kit_x/screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

namespace sorvane::kit::testing {

Rgb Screenshot::At(int x, int y) const {
  // The point is in screen coordinates, so the shot's origin is subtracted first. For a shot at
  // left 100, top 50 and width 40, the point (103, 52) maps to byte (2 * 40 + 3) * 3 = 249.
  const size_t i = (static_cast<size_t>(y - top) * width + (x - left)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<Screenshot> CaptureScreen(int left, int top, int width, int height) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSync(display, False);
  XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::optional<Screenshot> shot;
  if (image) {
    shot = Screenshot{left, top, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* out = &shot->rgb[(static_cast<size_t>(y) * width + x) * 3];
        // Each channel is masked out of the pixel and shifted down to one byte: red by 16 bits,
        // green by 8 and blue not at all.
        out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
        out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
        out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}

bool Screenshot::WritePng(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // libpng reports an error by jumping back here, which leaves written false, so the call returns
  // false.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * width * 3]));
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

}  // namespace sorvane::kit::testing
