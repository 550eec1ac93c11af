/*
 * Maps the partition's sectors onto a pixel track and keeps the pixel picture and the sector
 * values in step. InitGeometry derives the span in sectors, the track width and the bar's pixel
 * size and place from the values the constructor holds. LayoutRects turns those pixels into frame
 * and bar rectangles inside the current area. HandleEvent turns mouse drags into DragMove or
 * DragResize steps: each snaps the value, writes the dialog's two megabyte fields and redraws with
 * Update(false). Handlers that set a value directly call Update(true), so the bar is placed again
 * from that value.
 */
#include "gui/move_resize_graph.h"

#include <algorithm>

#include "engine/api/engine.h"
#include "frontend/operation_limits.h"
#include "frontend/partition_rows.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/number_field.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

namespace {

using kit::Colour;

// The bar is drawn this much wider than its scaled size, so that the bar at its largest fills the frame.
constexpr int kBarExtra = 15;

double Mb(uint64_t sectors) { return SectorsToMegabytes(sectors); }

// Raising hi to at least lo keeps std::clamp's precondition; when hi < lo the result is lo.
uint32_t Clamp32(uint64_t v, uint32_t lo, uint32_t hi) {
  return static_cast<uint32_t>(std::clamp<uint64_t>(v, lo, std::max(lo, hi)));
}

// The unformatted flag wins over the kind; kinds other than FAT and HPFS share one colour.
Colour KindColour(uint8_t kind, uint32_t flags) {
  if (flags & kPiUnformatted) return Colour::White;
  if (kind == kKindFat) return Colour::LightGreen;
  if (kind == kKindHpfs) return Colour::LightBlue;
  return Colour::LightCyan;
}

// Every edge counts as inside.
bool In(const kit::Region& r, int x, int y) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }

}  // namespace

// maxStart is raised to at least minStart and the start is clamped into that range, so newStart -
// minStart and maxStart - newStart cannot wrap below zero.
MoveResizeGraph::MoveResizeGraph(kit::Placement placement, uint8_t kind, uint32_t partFlags, uint32_t minStart_,
                                 uint32_t maxStart_, uint32_t start, uint32_t size, PartitionLookup partition)
    : Object(placement), mode_(Mode::Move), kind_(kind), partFlags_(partFlags), partition_(std::move(partition)) {
  SetIdentifier("MOVE_RESIZE_GRAPH");
  minStart = minStart_;
  maxStart = std::max(minStart_, maxStart_);
  newStart = Clamp32(start, minStart, maxStart);
  newSize = size;
  mbBefore = Mb(newStart - minStart);
  mbAfter = Mb(maxStart - newStart);
  InitGeometry();
}

// maxSize is raised to at least minSize; the start fields stay at zero in the resize modes.
MoveResizeGraph::MoveResizeGraph(kit::Placement placement, Mode mode, uint8_t kind, uint32_t partFlags,
                                 uint32_t minSize_, uint32_t size, uint32_t maxSize_, PartitionLookup partition)
    : Object(placement), mode_(mode), kind_(kind), partFlags_(partFlags), partition_(std::move(partition)) {
  SetIdentifier("MOVE_RESIZE_GRAPH");
  minSize = minSize_;
  maxSize = std::max(minSize_, maxSize_);
  newSize = size;
  minSizeMb = Mb(minSize);
  maxSizeMb = Mb(maxSize);
  newSizeMb = Mb(newSize);
  InitGeometry();
}

bool MoveResizeGraph::Empty() const { return spanSects_ == 0 || trackPx_ < kGraphGripPixels; }

// Rounds to the nearest pixel, and sectors beyond the span count as the whole track. Example: span
// 1000, track 100, 505 sectors gives (50500 + 500) / 1000 = 51.
int MoveResizeGraph::SectorsToPixels(uint64_t sectors) const {
  if (spanSects_ == 0 || trackPx_ <= 0) return 0;
  sectors = std::min(sectors, spanSects_);
  return static_cast<int>((sectors * static_cast<uint64_t>(trackPx_) + spanSects_ / 2) / spanSects_);
}

// The inverse of SectorsToPixels, also rounded, with pixels capped at the track. Example: track
// 100, span 1000, 51 pixels gives (51000 + 50) / 100 = 510 sectors.
uint64_t MoveResizeGraph::PixelsToSectors(int pixels) const {
  if (trackPx_ <= 0 || pixels <= 0) return 0;
  const uint64_t p = static_cast<uint64_t>(std::min(pixels, trackPx_));
  return (p * spanSects_ + static_cast<uint64_t>(trackPx_) / 2) / static_cast<uint64_t>(trackPx_);
}

// The track is the placement's pixel width less 25. For Move the span is the start range plus the
// size, so a bar at maxStart ends at the track's end; the marks keep the bar's first edges. For
// resizing, mark1 is the scaled minimum size and mark2 the bar's first width.
void MoveResizeGraph::InitGeometry() {
  trackPx_ = kit::ToPixelsX(GetPlacement().unit, GetPlacement().width) - 25;
  if (mode_ == Mode::Move) {
    spanSects_ = static_cast<uint64_t>(maxStart - minStart) + newSize;
    barPx_ = SectorsToPixels(newSize) + kBarExtra;
    posPx_ = SectorsToPixels(newStart - minStart);
    mark1Px_ = posPx_;
    mark2Px_ = posPx_ + barPx_;
  } else {
    spanSects_ = maxSize;
    barPx_ = posPx_ = SectorsToPixels(newSize) + kBarExtra;
    mark1Px_ = SectorsToPixels(minSize) + kBarExtra;
    mark2Px_ = barPx_;
  }
}

void MoveResizeGraph::Layout() {
  Object::Layout();
  LayoutRects();
}

// laidOut_ records the area these rectangles were built for, so that Draw and HandleEvent lay out
// again after a move. The bar is copied from the frame before the mode's change, so in Resize it
// still starts at the frame's first left edge while the frame begins at the minimum-size mark;
// ResizeLeft mirrors this from the right.
void MoveResizeGraph::LayoutRects() {
  const kit::Region r = Area();
  laidOut_ = r;
  frame_ = {r.left + 5, r.top + 4, r.right - 5, r.bottom - 6};
  bar_ = frame_;
  switch (mode_) {
    case Mode::Move:
      bar_.left += posPx_;
      bar_.right = bar_.left + barPx_;
      break;
    case Mode::Resize:
      frame_.left += mark1Px_;
      bar_.right = bar_.left + barPx_;
      break;
    case Mode::ResizeLeft:
      frame_.right -= mark1Px_;
      bar_.left = bar_.right - barPx_;
      break;
  }
}

// Clamping first hands the engine an in-range start; clamping again keeps a start rounded to the
// nearest grid position within the range.
uint32_t MoveResizeGraph::SnapMove(uint64_t start) const {
  uint32_t s = Clamp32(start, minStart, maxStart);
  if (pi* p = partition_ ? partition_() : nullptr) s = enRoundStart(p, s, kRoundNearest);
  return Clamp32(s, minStart, maxStart);
}

// For ResizeLeft the end stays, so a start is derived from the end with Room, capped at UINT32_MAX
// before the cast, rounded as a start, and turned back into a size against the same end.
uint32_t MoveResizeGraph::SnapResize(uint64_t size) const {
  uint64_t s = Clamp32(size, minSize, maxSize);
  if (pi* p = partition_ ? partition_() : nullptr) {
    if (mode_ == Mode::Resize) {
      s = enRoundSize(p, static_cast<uint32_t>(s), kRoundNearest);
    } else {
      const uint64_t end = PiEnd(*p);
      const uint64_t start = std::min<uint64_t>(Room(end, s), UINT32_MAX);
      s = Room(end, enRoundStart(p, static_cast<uint32_t>(start), kRoundNearest));
    }
  }
  return Clamp32(s, minSize, maxSize);
}

// Drag steps pass false because they have already set posPx_ to the exact pixel, so the bar
// follows the pointer instead of jumping to the snapped value.
void MoveResizeGraph::Update(bool recompute) {
  if (recompute) {
    if (mode_ == Mode::Move) {
      posPx_ = SectorsToPixels(newStart - minStart);
    } else {
      barPx_ = posPx_ = SectorsToPixels(newSize) + kBarExtra;
    }
  }
  LayoutRects();
  Redisplay();
}

void MoveResizeGraph::WriteFields(const char* first, double firstMb, const char* second, double secondMb) {
  SetMbField(*this, first, firstMb, true);
  SetMbField(*this, second, secondMb, true);
}

// The right limit is the track less the scaled size (barPx_ without the extra), where the bar
// stands for maxStart. At either limit the value is set exactly rather than snapped, and a step
// that stays at the limit writes nothing. Example: track 100, scaled size 30: limit 70; from 65,
// dx 10 gives 75, held at 70 with newStart = maxStart.
void MoveResizeGraph::DragMove(int dx) {
  if (Empty()) return;
  const int old = posPx_;
  posPx_ = std::max(posPx_ + dx, 0);
  const int limit = std::max(0, trackPx_ - (barPx_ - kBarExtra));
  const double maxFree = Mb(maxStart - minStart);
  if (posPx_ > limit) {
    posPx_ = limit;
    if (posPx_ == old) return;
    newStart = maxStart;
    mbBefore = maxFree;
    mbAfter = 0;
  } else if (posPx_ == 0) {
    if (old == 0) return;
    newStart = minStart;
    mbBefore = 0;
    mbAfter = maxFree;
  } else {
    newStart = SnapMove(static_cast<uint64_t>(minStart) + PixelsToSectors(posPx_));
    mbBefore = Mb(newStart - minStart);
    mbAfter = Mb(maxStart - newStart);
  }
  WriteFields("MOVE_SPACE_BEFORE", mbBefore, "MOVE_SPACE_AFTER", mbAfter);
  Update(false);
}

// p is the boundary's place without the bar's extra width. Past the track the size becomes
// maxSize; below the minimum mark it becomes minSize; otherwise it snaps while posPx_ keeps the
// unsnapped pixel. Example: mark1 45, posPx_ 60, d -20: p = 25 < 30, so posPx_ becomes 30 and then
// 45 with the extra added back.
void MoveResizeGraph::DragResize(int d) {
  if (Empty()) return;
  const int p = posPx_ - kBarExtra + d;
  double space = 0;
  if (p > trackPx_) {
    posPx_ = trackPx_;
    newSizeMb = maxSizeMb;
    newSize = maxSize;
  } else if (p < mark1Px_ - kBarExtra) {
    posPx_ = mark1Px_ - kBarExtra;
    newSizeMb = minSizeMb;
    newSize = minSize;
    space = Mb(maxSize - minSize);
  } else {
    posPx_ = p;
    newSize = SnapResize(PixelsToSectors(p));
    newSizeMb = Mb(newSize);
    space = Mb(maxSize - newSize);
  }
  posPx_ += kBarExtra;
  barPx_ = posPx_;
  WriteFields("RESIZE_NEW_SIZE", newSizeMb, "RESIZE_SPACE_AFTER", space);
  Update(false);
}

// Without an event queue the pointer is left as it is.
void MoveResizeGraph::SetPointer(int image) {
  if (Gui().events) Gui().events->SetPointer(image);
}

// An 8-pixel strip at the bar's right edge for Resize, at its left edge in the other modes.
kit::Region MoveResizeGraph::GripArea() const {
  kit::Region grip = bar_;
  if (mode_ == Mode::Resize) {
    grip.left = grip.right - kGraphGripPixels;
  } else {
    grip.right = grip.left + kGraphGripPixels;
  }
  return grip;
}

// Non-mouse events go to the base class; an empty graph takes every mouse event and does nothing
// with it.
int MoveResizeGraph::HandleEvent(const kit::Event& event) {
  if (event.type != kit::kEventMouse) return Object::HandleEvent(event);
  if (Empty()) return kit::kAnswerDone;
  if (Area() != laidOut_) LayoutRects();
  const int logical = kit::Logical(event);
  const int x = event.position.x;
  const int y = event.position.y;
  // While the button is held the part taken keeps the place under the pointer where it was taken, wherever
  // the pointer goes; past either end of the frame it stays at that end, at the limit exactly.
  if (logical == kit::kLogicalRelease) {
    dragActive_ = false;
    return Object::HandleEvent(event);
  }
  // Moving: a left press inside the bar starts a drag and grabOffset_ keeps where in the bar it
  // was taken; each drag step asks DragMove for the difference between the bar's wanted left
  // offset in the track and posPx_.
  if (mode_ == Mode::Move) {
    switch (logical) {
      case kit::kLogicalPointerMove:
        SetPointer(In(bar_, x, y) ? kit::kPointerMove : kit::kPointerNormal);
        return kit::kAnswerDone;
      case kit::kLogicalLeftDown:
        dragActive_ = In(bar_, x, y);
        if (dragActive_) {
          anchorX_ = x;
          grabOffset_ = x - bar_.left;
          SetPointer(kit::kPointerMove);
        }
        return kit::kAnswerDone;
      case kit::kLogicalDrag:
        if (dragActive_ && x != anchorX_) {
          const int position = x - grabOffset_ - frame_.left;
          if (position != posPx_) DragMove(position - posPx_);
          anchorX_ = x;
          SetPointer(kit::kPointerMove);
          return kit::kAnswerDone;
        }
        return Object::HandleEvent(event);
      default:
        return Object::HandleEvent(event);
    }
  }
  const bool right = mode_ == Mode::Resize;
  switch (logical) {
    case kit::kLogicalPointerMove:
      SetPointer(In(GripArea(), x, y) ? kit::kPointerSize : kit::kPointerNormal);
      return kit::kAnswerDone;
    case kit::kLogicalLeftDown:
      // The first press puts the anchor 7 pixels inside the moving boundary; later presses start
      // from the last pointer x. A press in the grip only starts a drag, while a press elsewhere
      // in the frame first moves the boundary by its distance from the anchor, sign turned for
      // ResizeLeft so that positive means larger.
      if (anchorX_ == -1) anchorX_ = right ? bar_.right - 7 : bar_.left + 7;
      if (In(GripArea(), x, y)) {
        dragActive_ = true;
      } else if (In(frame_, x, y)) {
        DragResize(right ? x - anchorX_ : anchorX_ - x);
        dragActive_ = true;
      } else {
        dragActive_ = false;
        return kit::kAnswerDone;
      }
      anchorX_ = x;
      grabOffset_ = x - (right ? bar_.right : bar_.left);
      SetPointer(kit::kPointerSize);
      return kit::kAnswerDone;
    case kit::kLogicalDrag: {
      if (!dragActive_ || x == anchorX_) return Object::HandleEvent(event);
      // The boundary's wanted place is the pointer less the grab offset; d is its distance from
      // the bar's edge, positive towards a larger size.
      const int boundary = x - grabOffset_;
      const int d = right ? boundary - bar_.right : bar_.left - boundary;
      if (d != 0) DragResize(d);
      anchorX_ = x;
      SetPointer(kit::kPointerSize);
      return kit::kAnswerDone;
    }
    default:
      return Object::HandleEvent(event);
  }
}

// A sunken well: black top and left lines, white bottom and right lines, light grey inside.
void MoveResizeGraph::Draw(kit::Display& display) {
  if (Area() != laidOut_) LayoutRects();
  const kit::Region r = Area();
  display.Line(r.left, r.top, r.right, r.top, Colour::Black);
  display.Line(r.left, r.top, r.left, r.bottom, Colour::Black);
  display.Line(r.left + 1, r.bottom - 2, r.right, r.bottom - 2, Colour::White);
  display.Line(r.right - 2, r.bottom - 2, r.right - 2, r.top + 1, Colour::White);
  display.Fill({r.left + 1, r.top + 1, r.right - 3, r.bottom - 3}, Colour::LightGray);
  if (!Empty()) DrawBody(display);
}

// The free room on each side of the bar is drawn dark grey with the original marks, then the bar
// raised in the kind's colour.
void MoveResizeGraph::DrawBody(kit::Display& display) const {
  if (bar_.left > frame_.left) {
    const kit::Region area{frame_.left, frame_.top, bar_.left, frame_.bottom};
    display.Outline(area, Colour::Black);
    display.Fill(area.Inset(1), Colour::DarkGray);
    DrawOriginalMarks(display, area);
  }
  if (bar_.right < frame_.right) {
    const kit::Region area{bar_.right, frame_.top, frame_.right, frame_.bottom};
    display.Outline(area, Colour::Black);
    display.Fill(area.Inset(1), Colour::DarkGray);
    DrawOriginalMarks(display, area);
  }
  const Colour colour = KindColour(kind_, partFlags_);
  display.Outline(bar_, Colour::Black);
  kit::DrawRaised(display, bar_.Inset(1));
  display.Fill(bar_.Inset(2), colour);
  // The groove at the smallest size.
  int groove = -1;
  // The groove is drawn only when the bar reaches more than 3 pixels past the minimum-size mark.
  if (mode_ == Mode::Resize && frame_.left + 3 < bar_.right) groove = frame_.left;
  if (mode_ == Mode::ResizeLeft && frame_.right - 3 > bar_.left) groove = frame_.right;
  if (groove >= 0) {
    display.Line(groove - 1, bar_.top + 1, groove - 1, bar_.bottom - 1, Colour::DarkGray);
    display.Line(groove + 1, bar_.top + 1, groove + 1, bar_.bottom - 1, Colour::White);
    display.Line(groove, bar_.top, groove, bar_.bottom, Colour::Black);
  }
  // The grip is drawn only in the resize modes once the bar is wider than 16 pixels: 3 pixels
  // wide, 5 inside the bar, at the moving edge.
  if (mode_ != Mode::Move && bar_.Width() > kBarExtra + 1) {
    kit::Region grip = bar_.Inset(5);
    if (mode_ == Mode::Resize) {
      grip.left = grip.right - 3;
    } else {
      grip.right = grip.left + 3;
    }
    kit::DrawRaised(display, grip);
    display.Fill(grip.Inset(1), colour);
  }
}

// Move marks the bar's original left and right edges from the frame; the resize modes mark the
// original size measured from the fixed edge. -1 means no mark, and a mark on an area's edge or
// outside it is not drawn.
void MoveResizeGraph::DrawOriginalMarks(kit::Display& display, const kit::Region& area) const {
  int marks[2] = {-1, -1};
  switch (mode_) {
    case Mode::Move:
      marks[0] = frame_.left + mark1Px_;
      marks[1] = frame_.left + mark2Px_;
      break;
    case Mode::Resize:
      marks[0] = bar_.left + mark2Px_;
      break;
    case Mode::ResizeLeft:
      marks[0] = bar_.right - mark2Px_;
      break;
  }
  for (int x : marks) {
    if (x >= 0 && area.left < x && x < area.right) display.Line(x, area.top, x, area.bottom, Colour::Black);
  }
}

// The field is looked up in the top-level window, and the value passes through ShownValue before
// it is set.
void SetMbField(kit::Object& inWindow, const char* identifier, double megabytes, bool redisplay) {
  kit::Window* top = inWindow.TopLevel();
  auto* field = top ? top->Find<kit::NumberField>(identifier) : nullptr;
  if (!field) return;
  field->SetValue(ShownValue(megabytes));
  if (redisplay) field->Redisplay();
}

}  // namespace sorvane::gui
