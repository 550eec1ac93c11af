/*
 * Maps each colour to its screen value through a sixteen-entry table indexed by the enum's byte;
 * masking with 15 keeps any value inside the table.
 */
#include "gui/kit/colour.h"

namespace sorvane::kit {

Rgb RgbOf(Colour colour) {
  static constexpr Rgb kValues[16] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
  };
  return kValues[static_cast<uint8_t>(colour) & 15];
}

}  // namespace sorvane::kit
