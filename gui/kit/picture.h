// A picture: one palette byte per pixel, rows from the top; 0-15 are the PC colours, 255 is not drawn.
// Pictures come from the read-only storage, where they are kept as a 16-bit width, a 16-bit height
// (little-endian) and the pixel bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sorvane::kit {

constexpr int kPictureMaxSide = 4096;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height bytes
};

// The picture in a stored object, or nothing when its dimensions are not 1 to 4096 each, its pixels do
// not fit in the object, or a pixel byte is neither a colour nor transparent.
std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes);

// The stored form of a picture.
std::vector<uint8_t> EncodePicture(const Picture& picture);

}  // namespace sorvane::kit
