// The sixteen standard PC colours, and the kit's palettes for normal and highlighted text.
#pragma once

#include <cstdint>

namespace sorvane::kit {

enum class Colour : uint8_t {
  Black = 0, Blue, Green, Cyan, Red, Magenta, Brown, LightGray,
  DarkGray, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

// A picture's palette byte for a pixel that is not drawn.
constexpr uint8_t kTransparentPixel = 255;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The screen value of each colour (the usual VGA values).
Rgb RgbOf(Colour colour);

struct Palette {
  Colour text;
  Colour background;
};

// Text on a window's face, and a highlighted (current) list row.
constexpr Palette kPaletteNormal{Colour::Black, Colour::LightGray};
constexpr Palette kPaletteHighlight{Colour::White, Colour::Blue};
// Text of an object that cannot be chosen.
constexpr Colour kColourDisabledText = Colour::DarkGray;
// A window's title bar: active and inactive.
constexpr Palette kPaletteTitleActive{Colour::White, Colour::Blue};
constexpr Palette kPaletteTitleInactive{Colour::LightGray, Colour::DarkGray};

}  // namespace sorvane::kit
