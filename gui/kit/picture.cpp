/*
 * Converts between a Picture and its stored bytes: a four-byte little-endian header of width and
 * height, then one byte per pixel.
 */
#include "gui/kit/picture.h"

#include <algorithm>

#include "engine/base/le.h"
#include "gui/kit/colour.h"

namespace sorvane::kit {

std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  // Sides are read as signed 16-bit values, so stored sides of 0x8000 and above come out negative
  // and are refused.
  const auto width = static_cast<int16_t>(GetLe16(bytes.data(), 0));
  const auto height = static_cast<int16_t>(GetLe16(bytes.data(), 2));
  if (width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide) return std::nullopt;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Bytes after the pixels are ignored. A 2 by 3 picture needs 6 bytes after the header, 10 in
  // all.
  if (count > bytes.size() - 4) return std::nullopt;
  Picture picture{width, height, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + count)};
  for (uint8_t pixel : picture.pixels) {
    if (pixel > 15 && pixel != kTransparentPixel) return std::nullopt;
  }
  return picture;
}

std::vector<uint8_t> EncodePicture(const Picture& picture) {
  std::vector<uint8_t> bytes(4 + picture.pixels.size());
  PutLe16(bytes.data(), 0, static_cast<uint16_t>(picture.width));
  PutLe16(bytes.data(), 2, static_cast<uint16_t>(picture.height));
  std::copy(picture.pixels.begin(), picture.pixels.end(), bytes.begin() + 4);
  return bytes;
}

}  // namespace sorvane::kit
