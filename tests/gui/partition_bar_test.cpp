// The partition bar: its layout on the fixed metrics (scale, centring, widening, clamping), the hit test,
// and its clicks: a left click selects, a right click selects and opens the menu where the click was.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/selection.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

// One cylinder is 16 × 63 = 1008 units, and the test disk is 130 of them (131040), so the sizes
// below read as whole cylinders.
constexpr uint32_t kCyl = 16 * 63;
constexpr uint64_t kDisk = 130ull * kCyl;
constexpr int kBarWidth = 668;  // 67 cells - 2
constexpr int kBarHeight = 24;  // 2 lines - 16

// A fixed text measure of 7 pixels per character makes label widths exact: "D:" is 14 pixels.
int SevenPerCharacter(std::string_view text) { return 7 * static_cast<int>(text.size()); }

// Every layout test runs on the same bar metrics and text measure; the disk size defaults to 130
// cylinders and can be overridden, down to 0.
std::vector<BarBox> Layout(const std::vector<BarEntry>& entries, uint64_t disk = kDisk) {
  return LayoutBar(entries, disk, kBarWidth, kBarHeight, SevenPerCharacter);
}

// Removes the 4 pixels a box's frame takes, so a box with no scaled space measures 0, as the
// zero-geometry check expects.
int Width(const BarBox& box) { return box.rect.right - box.rect.left - 4; }

TEST(PartitionBarLayout, OnePartitionFillingTheDiskSpansTheBarCentred) {
  const auto boxes = Layout({{1, kKindFat, 0, 'C', static_cast<uint32_t>(kDisk)}});
  ASSERT_EQ(boxes.size(), 1u);
  // 668 - 9 - 5 leaves 654 pixels; rounding may give 653 or 654, and either way the left edge is 6
  // + 0 = 6, so the box sits centred.
  const int available = kBarWidth - 9 - 5;
  EXPECT_GE(Width(boxes[0]), available - 1);
  EXPECT_LE(Width(boxes[0]), available);
  EXPECT_EQ(boxes[0].rect.left, 6 + (available - Width(boxes[0])) / 2);
  EXPECT_EQ(boxes[0].rect.top, 6);
  EXPECT_EQ(boxes[0].rect.bottom, 6 + kBarHeight);
}

TEST(PartitionBarLayout, ATinyLetteredBoxIsWidenedAtTheExpenseOfTheWidest) {
  // The second partition is a single cylinder, about 1/130 of the bar and narrower than the 14
  // pixels its "D:" label needs.
  const uint32_t big = static_cast<uint32_t>(kDisk - kCyl);
  const auto plain = Layout({{1, kKindFat, 0, '#', big}, {2, kKindFat, 0, '#', kCyl}});
  const auto lettered = Layout({{1, kKindFat, 0, '#', big}, {2, kKindFat, 0, 'D', kCyl}});
  const int label = SevenPerCharacter("D:");
  ASSERT_LT(Width(plain[1]), label);
  EXPECT_EQ(Width(lettered[1]), label);
  // The pixels added to the small box come exactly out of the widest box, so the total width is
  // unchanged.
  EXPECT_EQ(Width(lettered[0]), Width(plain[0]) - (label - Width(plain[1])));
  // Neighbours are five pixels apart.
  EXPECT_EQ(lettered[1].rect.left, lettered[0].rect.right + 5);
}

// Four lettered one-cylinder boxes each keep the width of an unlabelled one-cylinder box, so no
// pixels are taken from the widest box.
TEST(PartitionBarLayout, FourOrMoreNarrowLabelsWidenNothing) {
  std::vector<BarEntry> entries{{1, kKindFat, 0, '#', static_cast<uint32_t>(kDisk - 4 * kCyl)}};
  for (int i = 0; i < 4; ++i) entries.push_back({i + 2, kKindFat, 0, static_cast<char>('D' + i), kCyl});
  const auto boxes = Layout(entries);
  const auto unlabelled = Layout({{1, kKindFat, 0, '#', static_cast<uint32_t>(kDisk - 4 * kCyl)},
                                  {2, kKindFat, 0, '#', kCyl}});
  for (size_t i = 1; i < boxes.size(); ++i) EXPECT_EQ(Width(boxes[i]), Width(unlabelled[1])) << i;
}

TEST(PartitionBarLayout, BoxesNeverGetNegativeWidths) {
  struct Case {
    const char* name;
    std::vector<BarEntry> entries;
    uint64_t disk;
  };
  std::vector<BarEntry> many;
  // 90 boxes need at least 90 × (4 + 5) = 810 pixels of frames and gaps, more than the 654 the bar
  // offers.
  for (int i = 0; i < 90; ++i) many.push_back({i + 1, kKindFat, 0, '#', kCyl});
  std::vector<BarEntry> widestTooSmall{{1, kKindFat, 0, '#', 3 * kCyl}};
  // A 3-cylinder widest box on a 300-cylinder disk is far narrower than the three 14-pixel "D:"
  // labels would take from it.
  for (int i = 0; i < 3; ++i) widestTooSmall.push_back({i + 2, kKindFat, 0, static_cast<char>('D' + i), kCyl / 2});
  const Case cases[] = {
      {"zero geometry", {{1, kKindFat, 0, 'C', 1000}, {2, kKindFree, 0, '#', 2000}}, 0},
      {"more entries than the bar has room for", many, kDisk},
      {"the widest box smaller than what labels took", widestTooSmall, 300ull * kCyl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const BarBox& box : Layout(c.entries, c.disk)) {
      // Each box keeps at least its 4-pixel frame and never turns upside down, whatever the layout
      // had to give up.
      EXPECT_GE(box.rect.right - box.rect.left, 4) << box.index;
      EXPECT_GE(box.rect.bottom, box.rect.top);
    }
  }
  // Scale 0: each box is its frame alone, widened by its label where it has one.
  const auto zero = Layout({{1, kKindFat, 0, '#', 1000}, {2, kKindFree, 0, '#', 2000}}, 0);
  EXPECT_EQ(Width(zero[0]), 0);
  EXPECT_EQ(Width(zero[1]), 0);
}

TEST(PartitionBarLayout, LogicalBoxesSitInsideTheExtendedOneAndHitTheirOwnIndex) {
  // 40 + 70 + 20 cylinders fill the 130-cylinder disk; the two logical entries (30 + 40) fill the
  // extended one.
  const auto boxes = Layout({{1, kKindFat, 0, 'C', 40 * kCyl},
                             {2, kKindExtended, 0, '#', 70 * kCyl},
                             {3, kKindFat, kPiLogical, 'D', 30 * kCyl},
                             {4, kKindFree, kPiLogical, '#', 40 * kCyl},
                             {5, kKindFree, 0, '#', 20 * kCyl}});
  ASSERT_EQ(boxes.size(), 5u);
  const kit::Region ext = boxes[1].rect;
  // Logical boxes are inset 7 pixels from the extended box's left edge and 5 from its top and
  // bottom.
  EXPECT_EQ(boxes[2].rect.left, ext.left + 7);
  EXPECT_EQ(boxes[2].rect.top, ext.top + 5);
  EXPECT_EQ(boxes[2].rect.bottom, ext.bottom - 5);
  EXPECT_LE(boxes[3].rect.right, ext.right);
  EXPECT_EQ(boxes[4].rect.left, ext.right + 5);
  auto centre = [](const kit::Region& r) { return kit::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  // HitTest answers the entry's own number, not its position, and the innermost box wins over the
  // extended box around it.
  EXPECT_EQ(HitTest(boxes, centre(boxes[2].rect)), 3);
  // Two pixels in lies inside the 5-pixel inset above the logical boxes, so only the extended box
  // contains the point.
  EXPECT_EQ(HitTest(boxes, {ext.left + 2, ext.top + 2}), 2);  // inside the extended box, outside logical ones
  EXPECT_EQ(HitTest(boxes, centre(boxes[4].rect)), 5);
  // The 5-pixel gap after the first box belongs to no box, and HitTest answers 0 there as it does
  // off the bar.
  EXPECT_EQ(HitTest(boxes, {boxes[0].rect.right + 2, boxes[0].rect.top + 3}), 0);  // between boxes
  EXPECT_EQ(HitTest(boxes, {0, 0}), 0);
}

TEST(PartitionBarColours, UnformattedIsWhiteWithABlackLabel) {
  EXPECT_EQ(BoxColour(kKindFat, 0), kit::Colour::LightGreen);
  EXPECT_EQ(BoxColour(kKindHpfs, 0), kit::Colour::LightBlue);
  EXPECT_EQ(BoxColour(kKindExtended, 0), kit::Colour::LightCyan);
  EXPECT_EQ(BoxColour(kKindFree, 0), kit::Colour::DarkGray);
  EXPECT_EQ(BoxColour(0x83, 0), kit::Colour::Cyan);
  // The unformatted flag overrides the kind's colour: HPFS goes from light blue to white.
  EXPECT_EQ(BoxColour(kKindHpfs, kPiUnformatted), kit::Colour::White);
  EXPECT_EQ(LabelColour(kKindHpfs, kPiUnformatted), kit::Colour::Black);
  EXPECT_EQ(LabelColour(0x83, kPiUnformatted), kit::Colour::Black);
  EXPECT_EQ(LabelColour(kKindFat, 0), kit::Colour::Black);
  // The label colour depends on the kind as well: black on FAT's light green, white on HPFS's
  // light blue.
  EXPECT_EQ(LabelColour(kKindHpfs, 0), kit::Colour::White);
}

class PartitionBarTest : public GuiTest {
 protected:
  kit::Point ScreenCentreOf(int index) {
    PartitionBar& bar = *Gui().bar.Get();
    for (const BarBox& box : bar.Boxes()) {
      if (box.index != index) continue;
      // BoxArea is relative to the main window, so its centre is shifted by the window's screen
      // origin. An absent index fails the test and returns an empty point.
      const kit::Region r = bar.BoxArea(box);
      const kit::Point origin = Main().ScreenPosition();
      return {origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2};
    }
    ADD_FAILURE() << "no box " << index;
    return {};
  }
  // Press and release come at the same point, and Drain handles both before the caller checks the
  // outcome.
  void ClickAt(kit::Point point, kit::MouseButton button) {
    display.Script(kit::MouseEvent(kit::MouseAction::Press, button, point));
    display.Script(kit::MouseEvent(kit::MouseAction::Release, button, point));
    Drain();
  }
};

TEST_F(PartitionBarTest, ClicksOnBoxesSelectAndARightClickOpensTheMenuAtTheClick) {
  AddClassicDisk();
  OpenMainWindow();
  PartitionBar& bar = *Gui().bar.Get();
  ASSERT_EQ(bar.Boxes().size(), 7u);

  ClickAt(ScreenCentreOf(2), kit::MouseButton::Left);
  EXPECT_EQ(CurrentPartition, 2);
  // Selecting box 2 moves the partition list to row LBSTRING_2, so the bar and the list share one
  // selection.
  EXPECT_EQ(FindPartitionList()->Current(), FindPartitionList()->FindObject("LBSTRING_2"));
  // The current box is drawn sunken: dark gray on its top edge.
  display.calls.clear();
  display.PaintNow(Main());
  const kit::Region box2 = bar.BoxArea(bar.Boxes()[1]);
  const bool sunken = std::any_of(display.calls.begin(), display.calls.end(), [&](const kit::DrawCall& c) {
    return c.kind == kit::DrawCall::Kind::Line && c.region.left == box2.left && c.region.top == box2.top &&
           c.region.bottom == box2.top && c.colour == kit::Colour::DarkGray;
  });
  EXPECT_TRUE(sunken);

  const kit::Point click = ScreenCentreOf(4);
  // A right click both selects box 4 and opens the bar's menu at the exact screen point of the
  // click.
  ClickAt(click, kit::MouseButton::Right);
  EXPECT_EQ(CurrentPartition, 4);
  kit::PopUpMenu& menu = bar.Menu();
  ASSERT_TRUE(windows.Contains(&menu));
  EXPECT_EQ(menu.ScreenPosition().x, click.x);
  EXPECT_EQ(menu.ScreenPosition().y, click.y);
  EXPECT_TRUE(menu.Find<kit::Button>("CHECK_ITEM")->Selectable());
  Key(kit::Key::Esc);
  EXPECT_FALSE(windows.Contains(&menu));

  // A right click on a list row does the same from the list.
  kit::Object& row = *FindPartitionList()->FindObject("LBSTRING_2");
  const kit::Point rowPoint = ScreenPointOf(row);
  // A right click on the list opens the same menu object, placed at the row's click point.
  ClickAt(rowPoint, kit::MouseButton::Right);
  EXPECT_EQ(CurrentPartition, 2);
  ASSERT_TRUE(windows.Contains(&menu));
  EXPECT_EQ(menu.ScreenPosition().x, rowPoint.x);
  Key(kit::Key::Esc);

  // A click between boxes changes nothing.
  const kit::Region first = bar.BoxArea(bar.Boxes()[0]);
  // Two pixels past the first box lands in the gap, so the selection stays on partition 2.
  ClickAt({Main().ScreenPosition().x + first.right + 2, Main().ScreenPosition().y + first.top + 3},
          kit::MouseButton::Left);
  EXPECT_EQ(CurrentPartition, 2);
}

}  // namespace
}  // namespace sorvane::gui::testing
