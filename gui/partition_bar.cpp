/*
 * Draws the current disk's partitions as boxes and turns clicks on them into selection and the
 * pop-up menu. Rebuild walks the engine's disk list to CurrentDisk, has LayoutBar build the boxes,
 * measuring labels with the display or by cell width, and redraws. Draw paints a sunken well and
 * then each box, the current partition's box sunken. A right click selects and then posts a menu
 * event to the bar itself, which opens the menu at the click's screen position.
 */
#include "gui/partition_bar.h"

#include "engine/api/engine.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "gui/commands.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"
#include "gui/partition_list.h"

namespace sorvane::gui {

using kit::Colour;

// The unformatted flag wins over the kind; kinds not named share cyan.
Colour BoxColour(uint8_t kind, uint8_t flags) {
  if (flags & kPiUnformatted) return Colour::White;
  switch (kind) {
    case kKindFat: return Colour::LightGreen;
    case kKindHpfs: return Colour::LightBlue;
    case kKindExtended: return Colour::LightCyan;
    case kKindFree: return Colour::DarkGray;
    default: return Colour::Cyan;
  }
}

Colour LabelColour(uint8_t kind, uint8_t flags) {
  // Dark text on the light boxes: FAT, and every white (unformatted) box, so that no label is white on white.
  if (kind == kKindFat || (flags & kPiUnformatted)) return Colour::Black;
  return Colour::White;
}

// The menu is filled and the boxes are built at once, so the bar can be drawn and clicked as soon
// as it is made.
PartitionBar::PartitionBar(kit::Placement placement)
    : Object(placement, kit::kWindowBorder), menu_(std::make_unique<kit::PopUpMenu>()) {
  SetIdentifier("PARTITION_FRAME");
  menu_->SetIdentifier("PARTITION_MENU");
  struct Item {
    const char* label;
    const char* identifier;
    CommandFunction function;
  };
  const Item items[] = {{"&Check", "CHECK_ITEM", OnCheck},   {"&Info", "INFO_ITEM", OnInfo},
                        {"&Move", "MOVE_ITEM", OnMove},       {"&Resize", "RESIZE_ITEM", OnResize},
                        {"Con&vert", "CONVERT_ITEM", OnConvert}};
  for (const Item& item : items) {
    auto added = std::make_unique<kit::PopUpItem>(TranslateText(item.label), item.function);
    added->SetIdentifier(item.identifier);
    menu_->AddItem(std::move(added));
  }
  Rebuild();
}

PartitionBar::~PartitionBar() = default;

int PartitionBar::BarWidth() const { return kit::ToPixelsX(GetPlacement().unit, GetPlacement().width) - 2; }
int PartitionBar::BarHeight() const { return kit::ToPixelsY(GetPlacement().unit, GetPlacement().height) - 16; }

// Disks are counted from 1. When the list cannot be read or CurrentDisk lies past its end, the bar
// is drawn with no boxes. Without a display a label counts one cell width per character.
void PartitionBar::Rebuild() {
  boxes_.clear();
  DiskInfo* disk = nullptr;
  if (enGetDiskList(&disk) == 0) {
    for (uint16_t n = 1; disk && n < CurrentDisk; ++n) disk = disk->Next;
    if (disk) {
      kit::Display* display = Gui().display;
      auto width = [display](std::string_view text) {
        return display ? display->TextWidth(text) : static_cast<int>(text.size()) * kit::kCellWidth;
      };
      boxes_ = LayoutBar(BarEntries(*disk), DiskTotalSects(*disk), BarWidth(), BarHeight(), width);
    }
  }
  Redisplay();
}

// Box rectangles are kept relative to the bar's area, so moving the bar needs no new layout.
kit::Region PartitionBar::BoxArea(const BarBox& box) const { return box.rect.Moved(Area().left, Area().top); }

void PartitionBar::Draw(kit::Display& display) {
  const kit::Region r = Area();
  display.Line(r.left, r.top, r.right, r.top, Colour::Black);
  display.Line(r.left, r.top, r.left, r.bottom, Colour::Black);
  display.Line(r.left + 1, r.bottom - 2, r.right, r.bottom - 2, Colour::White);
  display.Line(r.right - 2, r.bottom, r.right - 2, r.top + 1, Colour::White);
  display.Fill({r.left + 1, r.top + 1, r.right - 3, r.bottom - 3}, Colour::LightGray);
  for (const BarBox& box : boxes_) DrawBox(display, box);
}

// The current box gets two sunken rings, dark at top and left, white at bottom and right; any
// other box a black outline and a raised ring. The fill is skipped once the insets leave nothing.
void PartitionBar::DrawBox(kit::Display& display, const BarBox& box) const {
  const kit::Region full = BoxArea(box);
  kit::Region b = full;
  auto frame = [&](Colour topLeft, Colour bottomRight) {
    display.Line(b.left, b.top, b.right, b.top, topLeft);
    display.Line(b.left, b.top, b.left, b.bottom, topLeft);
    display.Line(b.left, b.bottom, b.right, b.bottom, bottomRight);
    display.Line(b.right, b.top, b.right, b.bottom, bottomRight);
  };
  if (box.index == CurrentPartition) {
    frame(Colour::DarkGray, Colour::White);
    b = b.Inset(1);
    frame(Colour::DarkGray, Colour::White);
  } else {
    display.Outline(b, Colour::Black);
    b = b.Inset(1);
    frame(Colour::White, Colour::DarkGray);
  }
  b = b.Inset(1);
  if (b.Width() > 0 && b.Height() > 0) display.Fill(b, BoxColour(box.kind, box.flags));
  // '#' marks a box without a drive letter, which gets no label.
  if (box.letter == '#') return;
  const std::string label = BoxLabel(box.letter);
  // A label wider than its box shrinks to the colon alone.
  const std::string_view text = display.TextWidth(label) > b.Width() ? std::string_view(label).substr(1) : label;
  // Centred across the inner box and down the full box.
  const int x = b.left + (b.Width() - display.TextWidth(text)) / 2;
  const int y = full.top + (full.Height() - display.TextHeight()) / 2;
  display.Text(x, y, text, LabelColour(box.kind, box.flags));
}

// Clicking the current box again does nothing; otherwise the selection goes through the partition
// list.
void PartitionBar::SelectPartition(int index) {
  if (index == CurrentPartition) return;
  if (PartitionList* list = FindPartitionList()) list->SelectIndex(index);
}

int PartitionBar::HandleEvent(const kit::Event& event) {
  if (event.type == kPartitionMenuEvent) {
    if (kit::WindowManager* manager = Gui().windows) menu_->Open(*manager, event.screen);
    return kit::kAnswerDone;
  }
  if (event.type != kit::kEventMouse) return Object::HandleEvent(event);
  const int logical = kit::Logical(event);
  // Only left and right presses act; every other mouse event is taken and ignored.
  if (logical != kit::kLogicalLeftDown && logical != kit::kLogicalRightDown) return kit::kAnswerDone;
  const kit::Point local{event.position.x - Area().left, event.position.y - Area().top};
  const int index = HitTest(boxes_, local);
  // 0 means the click hit no box.
  if (index == 0) return kit::kAnswerDone;
  SelectPartition(index);
  if (logical == kit::kLogicalRightDown) {
    // The menu opens where the click was, whatever the window's frame and title look like.
    kit::Event open = kit::TargetedEvent(kPartitionMenuEvent, Self());
    open.screen = event.screen;
    Gui().events->Put(open);
  }
  return kit::kAnswerDone;
}

}  // namespace sorvane::gui
