/*
 * Parses the text form of a picture into a Picture. Empty lines and '#' lines are dropped first,
 * the first remaining line gives the size, and each line after it must be one full row of pixel
 * characters. The first problem found stops parsing with one message in *error; rows are counted
 * from 1 after the size line.
 */
#include "resources/packer/picture_source.h"

#include <charconv>
#include <vector>

#include "gui/kit/colour.h"

namespace sorvane::kit {

namespace {

// Splits on '\n' and drops a trailing '\r' so CRLF files parse the same; a final newline leaves an
// empty rest, which ends the loop.
std::vector<std::string_view> ContentLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Hex digits of either case give 0 to 15; -1 marks any other character.
int PixelValue(char c) {
  if (c == '.') return kTransparentPixel;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Picture> ParsePictureSource(std::string_view text, std::string* error) {
  const std::vector<std::string_view> lines = ContentLines(text);
  if (lines.empty()) {
    *error = "no size line";
    return std::nullopt;
  }
  const std::string_view size = lines[0];
  int width = 0, height = 0;
  // The size line is split at its first space, and each side must start with a decimal number: "16
  // 8" gives width 16 and height 8.
  const size_t blank = size.find(' ');
  if (blank == std::string_view::npos ||
      std::from_chars(size.data(), size.data() + blank, width).ec != std::errc() ||
      std::from_chars(size.data() + blank + 1, size.data() + size.size(), height).ec != std::errc() ||
      width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide) {
    *error = "bad size line";
    return std::nullopt;
  }
  // The count of rows must match the height exactly, so extra lines are rejected as well as
  // missing ones.
  if (lines.size() != static_cast<size_t>(height) + 1) {
    *error = "expected " + std::to_string(height) + " rows, found " + std::to_string(lines.size() - 1);
    return std::nullopt;
  }
  Picture picture{width, height, {}};
  // Pixels are stored row by row, top row first, width × height in all.
  picture.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 1; row <= height; ++row) {
    const std::string_view line = lines[static_cast<size_t>(row)];
    if (line.size() != static_cast<size_t>(width)) {
      *error = "row " + std::to_string(row) + " is not " + std::to_string(width) + " pixels wide";
      return std::nullopt;
    }
    for (char c : line) {
      const int value = PixelValue(c);
      if (value < 0) {
        *error = "row " + std::to_string(row) + " holds '" + std::string(1, c) + "'";
        return std::nullopt;
      }
      picture.pixels.push_back(static_cast<uint8_t>(value));
    }
  }
  return picture;
}

}  // namespace sorvane::kit
