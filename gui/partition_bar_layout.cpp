/*
 * Builds the partition bar's boxes from a disk's partition list. BarEntries numbers the partitions
 * from 1, leaving out EPBR records. LayoutBar scales the box widths by megabytes over the width
 * left after the gaps, widens lettered boxes to fit their labels and takes that width back from
 * the largest box, centres the row, and nests logical boxes inside the extended one. HitTest finds
 * the box under a point.
 */
#include "gui/partition_bar_layout.h"

#include <algorithm>
#include <string>

namespace sorvane::gui {

namespace {

// Equals 1/2048, so 2048 sectors make one megabyte.
constexpr double kMegabytesPerSector = 0.00048828125;

bool IsLogical(const BarEntry& e) { return (e.flags & kPiLogical) != 0; }
bool HasLetter(const BarEntry& e) { return e.letter != '#'; }
// Truncates towards zero.
int ScaledWidth(uint32_t sectors, double scale) {
  return std::max(0, static_cast<int>(sectors * kMegabytesPerSector * scale));
}

}  // namespace

std::vector<BarEntry> BarEntries(const DiskInfo& disk) {
  std::vector<BarEntry> entries;
  int index = 0;
  for (const pi* p = disk.FirstPi; p; p = p->Next) {
    if (p->FsKind == kKindEpbr) continue;
    entries.push_back({++index, p->FsKind, p->Flags, static_cast<char>(p->DriveLetter), p->NumSects});
  }
  return entries;
}

std::string BoxLabel(char letter) { return std::string(1, letter) + ":"; }

// available is the bar width less 9 pixels per box and a margin of 5, or 10 when an extended
// partition is there. Example: width 400, three entries with an extended one: 400 - 27 - 10 = 363.
// widestIndex is the 1-based place of the largest box that is not extended.
std::vector<BarBox> LayoutBar(const std::vector<BarEntry>& entries, uint64_t diskSectors, int barWidth,
                              int barHeight, const TextWidthFunction& textWidth) {
  // Scale: pixels per megabyte over the width that is left once the gaps between boxes are taken.
  const int count = static_cast<int>(entries.size());
  bool hasExtended = false;
  int widestIndex = 0;
  uint32_t largest = 0;
  bool widestIsLogical = false;
  for (int i = 0; i < count; ++i) {
    const BarEntry& e = entries[static_cast<size_t>(i)];
    if (e.kind == kKindExtended) {
      hasExtended = true;
    } else if (e.sectors > largest) {
      widestIndex = i + 1;
      largest = e.sectors;
      widestIsLogical = IsLogical(e);
    }
  }
  const int available = std::max(0, barWidth - 9 * count - (hasExtended ? 10 : 5));
  const double diskMb = static_cast<double>(diskSectors) * kMegabytesPerSector;
  const double scale = diskMb > 0 ? available / diskMb : 0.0;

  int sum = 0;
  int logicalCount = 0;
  int widenCount = 0;
  int widenedTotal = 0;
  int widenedLogical = 0;
  // A primary box is widened to its label at once; a logical box's widening is only counted, as it
  // is later added to the extended box. sum leaves logical boxes out because they lie inside the
  // extended box.
  for (const BarEntry& e : entries) {
    int w = ScaledWidth(e.sectors, scale);
    if (HasLetter(e)) {
      const int lw = textWidth(BoxLabel(e.letter));
      if (lw > w) {
        widenedTotal += lw - w;
        ++widenCount;
        if (IsLogical(e)) {
          widenedLogical += lw - w;
        } else {
          w = lw;
        }
      }
    }
    if (IsLogical(e)) {
      ++logicalCount;
    } else {
      sum += w;
    }
  }
  // Half of any width left over is put before the first box, centring the row.
  int cursor = 6 + (available > sum ? (available - sum) / 2 : 0);
  // When the largest box is logical its giving back happens inside the extended box, so the
  // extended box grows by that much less.
  if (widestIsLogical) widenedLogical -= widenedTotal;
  // With four or more widened labels the second pass neither widens labels nor takes width back.
  const bool manyWidened = widenCount >= 4;

  std::vector<BarBox> boxes;
  const int top = 6;
  bool afterExtended = false;
  int extendedRight = 0;
  for (int i = 0; i < count; ++i) {
    const BarEntry& e = entries[static_cast<size_t>(i)];
    if (e.kind == kKindExtended) {
      // Beyond its scaled width the extended box gets room for each logical box's 4-pixel border
      // and 5-pixel gaps; the cursor moves only 7 pixels in, so the logical boxes start inside it.
      int right = cursor + ScaledWidth(e.sectors, scale) + 4 + 4 * logicalCount + 5 * (logicalCount + 1);
      if (!manyWidened && widenedLogical != 0) right += widenedLogical;
      right = std::max(right, cursor);
      boxes.push_back({e.index, {cursor, top, right, top + barHeight}, e.kind, e.flags, e.letter});
      cursor += 7;
      extendedRight = right;
      afterExtended = true;
      continue;
    }
    int w = ScaledWidth(e.sectors, scale);
    if (HasLetter(e) && !manyWidened) w = std::max(w, textWidth(BoxLabel(e.letter)));
    // The largest box gives back all the widening, keeping the row near the available width.
    if (!manyWidened && widenedTotal != 0 && i + 1 == widestIndex) w -= widenedTotal;
    w = std::max(w, 0);
    int boxTop = top;
    int boxHeight = barHeight;
    // Logical boxes sit 5 pixels inside the extended box at top and bottom; the first primary
    // after it starts 5 pixels past its right edge.
    if (IsLogical(e)) {
      boxTop += 5;
      boxHeight -= 10;
    } else if (afterExtended) {
      cursor = extendedRight + 5;
      afterExtended = false;
    }
    // Each box is w + 4 pixels wide and the cursor steps by w + 9, which leaves a 5-pixel gap.
    boxes.push_back({e.index, {cursor, boxTop, cursor + w + 4, boxTop + std::max(boxHeight, 0)}, e.kind, e.flags,
                     e.letter});
    cursor += w + 9;
  }
  return boxes;
}

// A hit on the extended box alone returns the extended box; a point in one of its logical boxes
// returns the logical one; no hit returns 0.
int HitTest(const std::vector<BarBox>& boxes, kit::Point point) {
  int found = 0;
  for (const BarBox& box : boxes) {
    if (!box.rect.Contains(point)) continue;
    if (found != 0) return box.index;  // a logical box inside the extended one
    found = box.index;
    if (box.kind != kKindExtended) return found;
  }
  return found;
}

}  // namespace sorvane::gui
