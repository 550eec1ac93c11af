// Screenshots read back from the X server (the root window, so whatever the windows really show), kept
// as RGB pixels for probes and written out as PNG files for people to look at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/kit/colour.h"
#include "gui/kit/geometry.h"

namespace sorvane::kit::testing {

struct Screenshot {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3

  // The pixel at a screen point inside the shot.
  Rgb At(int x, int y) const;
  bool WritePng(const std::string& path) const;
};

// The rectangle of the screen of $DISPLAY, or nothing when it cannot be read.
std::optional<Screenshot> CaptureScreen(int left, int top, int width, int height);

}  // namespace sorvane::kit::testing
