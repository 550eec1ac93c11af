// The drag control in the middle of the Move and Resize dialogs: the partition as a coloured bar inside a
// frame that stands for the room it may use. The whole bar is dragged to move the partition, one boundary to
// resize it; every dragged value snaps to the cylinder grid and is written into the dialog's two megabyte
// fields, while the bar follows the pointer pixel by pixel. The control holds the value the dialog's OK
// hands to the engine: the new start (move) or the new size (resize), in sectors.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/api/records.h"
#include "gui/kit/object.h"

namespace sorvane::gui {

class MoveResizeGraph : public kit::Object {
 public:
  enum class Mode { Move = 1, Resize = 2, ResizeLeft = 3 };
  // The partition the dialog was opened for, while it is unchanged; null otherwise (snapping only clamps).
  using PartitionLookup = std::function<pi*()>;

  // Move: the start lies between minStart and maxStart; the size stays.
  MoveResizeGraph(kit::Placement placement, uint8_t kind, uint32_t partFlags, uint32_t minStart, uint32_t maxStart,
                  uint32_t start, uint32_t size, PartitionLookup partition);
  // Resize of the right (Resize) or the left boundary (ResizeLeft): the size lies between minSize and maxSize.
  MoveResizeGraph(kit::Placement placement, Mode mode, uint8_t kind, uint32_t partFlags, uint32_t minSize,
                  uint32_t size, uint32_t maxSize, PartitionLookup partition);

  Mode GetMode() const { return mode_; }

  // The values, in sectors and in megabytes as shown. Dialog handlers write them and then call Update.
  uint32_t minStart = 0, maxStart = 0, newStart = 0;
  uint32_t minSize = 0, maxSize = 0, newSize = 0;
  double mbBefore = 0, mbAfter = 0;
  double minSizeMb = 0, maxSizeMb = 0, newSizeMb = 0;

  // The start on the grid nearest to start, within minStart..maxStart.
  uint32_t SnapMove(uint64_t start) const;
  // The size on the grid nearest to size (the left boundary snapped for ResizeLeft), within minSize..maxSize.
  uint32_t SnapResize(uint64_t size) const;
  // Draws again after the held value changed; recompute: the bar is placed from the value first.
  void Update(bool recompute);

  // The drag steps, in pixels: the bar by dx (move), the moving boundary by d towards a larger size.
  void DragMove(int dx);
  void DragResize(int d);

  // Without room to scale onto (no sectors, or a track narrower than the grip) the graph is empty and
  // ignores the pointer.
  bool Empty() const;
  // Where the bar and the frame lie (pixels of the dialog), as last laid out.
  kit::Region BarRect() const { return bar_; }
  kit::Region FrameRect() const { return frame_; }
  int TrackPixels() const { return trackPx_; }

  bool CanBeCurrent() const override { return false; }
  void Layout() override;
  int HandleEvent(const kit::Event& event) override;
  void Draw(kit::Display& display) override;

 private:
  void InitGeometry();
  void LayoutRects();
  int SectorsToPixels(uint64_t sectors) const;
  uint64_t PixelsToSectors(int pixels) const;
  void SetPointer(int image);
  void WriteFields(const char* first, double firstMb, const char* second, double secondMb);
  void DrawBody(kit::Display& display) const;
  void DrawOriginalMarks(kit::Display& display, const kit::Region& area) const;
  kit::Region GripArea() const;

  Mode mode_;
  uint8_t kind_;
  uint32_t partFlags_;
  PartitionLookup partition_;
  int anchorX_ = -1;
  // Where the pointer took the bar (move) or the boundary (resize), from the bar's left or the boundary.
  int grabOffset_ = 0;
  bool dragActive_ = false;
  kit::Region bar_{}, frame_{}, laidOut_{};
  int mark1Px_ = 0, mark2Px_ = 0;
  int trackPx_ = 0;
  uint64_t spanSects_ = 0;
  int barPx_ = 0;
  int posPx_ = 0;
};

// The width of the grip at the movable boundary that takes a resize drag.
constexpr int kGraphGripPixels = 8;

// Writes megabytes into the number field of the window with the identifier ("%.1f"); redisplay: draws it
// again. A field that is not there is left alone.
void SetMbField(kit::Object& inWindow, const char* identifier, double megabytes, bool redisplay);

}  // namespace sorvane::gui
