// Where the partition bar puts its boxes: one per listed entry of a disk, left to right in disk order,
// widths to scale, logical partitions inside the extended one, narrow boxes widened to their drive
// letter at the expense of the widest. Pure arithmetic on the fixed metrics, so that it can be checked
// without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/api/records.h"
#include "gui/kit/geometry.h"

namespace sorvane::gui {

struct BarEntry {
  int index = 0;  // 1-based list index
  uint8_t kind = 0;
  uint8_t flags = 0;
  char letter = '#';
  uint32_t sectors = 0;
};

struct BarBox {
  int index = 0;
  kit::Region rect;  // relative to the bar's top-left corner, edges included
  uint8_t kind = 0;
  uint8_t flags = 0;
  char letter = '#';
};

// The listed entries of a disk (the records of extended boot records left out), numbered from 1.
std::vector<BarEntry> BarEntries(const DiskInfo& disk);

using TextWidthFunction = std::function<int(std::string_view)>;

// Lays the entries out in a bar of the given size in pixels (the inner width and the box height), for a
// disk of diskSectors. No box ever gets a negative width.
std::vector<BarBox> LayoutBar(const std::vector<BarEntry>& entries, uint64_t diskSectors, int barWidth,
                              int barHeight, const TextWidthFunction& textWidth);

// The index of the entry under the point (bar coordinates), 0 for none. A point in the extended box
// that also lies in a logical box gives the logical partition.
int HitTest(const std::vector<BarBox>& boxes, kit::Point point);

// The label of a box with a drive letter: "C:".
std::string BoxLabel(char letter);

}  // namespace sorvane::gui
