// Fixed display metrics, rectangles in pixels, and the units in which objects are placed.
#pragma once

namespace sorvane::kit {

// Every display of the kit has the same metrics, so that layouts computed in cells come out the same
// on screen, headless, and in the tests.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kLineSpacing = 2;

struct Point {
  int x = 0;
  int y = 0;
};

// A rectangle in pixels with its edges included: right = left + width - 1.
struct Region {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(Point p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
  Region Inset(int by) const { return {left + by, top + by, right - by, bottom - by}; }
  Region Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Region&) const = default;
};

inline Region RegionOf(int left, int top, int width, int height) {
  return {left, top, left + width - 1, top + height - 1};
}

enum class Unit { Cells, Tenths, Pixels };

// Where an object sits in its parent's client area, in its unit. A height of 0 means the object's own
// default height (one line for buttons, fields and prompts); a width of 0 its own default width.
struct Placement {
  Unit unit = Unit::Cells;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline Placement Cells(int left, int top, int width = 0, int height = 0) {
  return {Unit::Cells, left, top, width, height};
}
inline Placement Tenths(int left, int top, int width = 0, int height = 0) {
  return {Unit::Tenths, left, top, width, height};
}
inline Placement Pixels(int left, int top, int width = 0, int height = 0) {
  return {Unit::Pixels, left, top, width, height};
}

// A horizontal and a vertical length in the placement's unit, in pixels.
inline int ToPixelsX(Unit unit, int v) {
  return unit == Unit::Cells ? v * kCellWidth : unit == Unit::Tenths ? v * kCellWidth / 10 : v;
}
inline int ToPixelsY(Unit unit, int v) {
  return unit == Unit::Cells ? v * kCellHeight : unit == Unit::Tenths ? v * kCellHeight / 10 : v;
}

}  // namespace sorvane::kit
