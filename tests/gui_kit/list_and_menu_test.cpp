// Vertical lists with their scroll bar, and pop-up menus.
#include <gtest/gtest.h>

#include "gui/kit/pop_up_menu.h"
#include "gui/kit/text_field.h"
#include "gui/kit/vertical_list.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::CallLog;
using testing::KitTest;
using testing::NamedWindow;

// Every row's user function is the one shared log, so focus changes of all rows are counted
// together.
struct ListFixture : KitTest {
  // A list of three visible rows holding `rows` rows, inside a window, current.
  explicit ListFixture(int rows) {
    auto window = NamedWindow("W");
    // The height is three row heights plus two pixels, which VisibleRows reads as three visible
    // rows.
    auto owned = std::make_unique<VerticalList>(Pixels(10, 10, 200, 3 * VerticalList::kRowHeight + 2));
    owned->SetScrollBar(true);
    for (int i = 0; i < rows; ++i) {
      auto& row = owned->Add(std::make_unique<TextField>(Cells(0, 0), "row " + std::to_string(i), 20, false));
      row.SetIdentifier("ROW" + std::to_string(i));
      row.SetUserFunction(log.Function());
    }
    list = &window->Add(std::move(owned));
    window->SetCurrent(list);
    windows.Add(std::move(window));
  }
  // Index of the list's current row among its children, or -1 when it has none.
  int CurrentIndex() const {
    for (size_t i = 0; i < list->Children().size(); ++i) {
      if (list->Children()[i].get() == list->Current()) return static_cast<int>(i);
    }
    return -1;
  }
  CallLog log;
  VerticalList* list;
};

TEST(VerticalList, RowsSitOneLineApartAndOnlyThoseOnViewAreShown) {
  ListFixture kit(5);
  EXPECT_EQ(kit.list->VisibleRows(), 3);
  const auto& rows = kit.list->Children();
  EXPECT_EQ(rows[1]->Area().top - rows[0]->Area().top, kCellHeight - kLineSpacing);
  EXPECT_TRUE(kit.list->Shows(*rows[2]));
  EXPECT_FALSE(kit.list->Shows(*rows[3]));
  // With the scroll bar on, rows end one pixel plus the bar's width inside the list's right edge.
  EXPECT_EQ(rows[0]->Area().right, kit.list->Area().right - 1 - VerticalList::kScrollBarWidth);
}

TEST(VerticalList, KeysMoveTheCurrentRowAndScrollItIntoView) {
  ListFixture kit(5);
  EXPECT_EQ(kit.CurrentIndex(), 0);  // a list entered without a current row starts at its first
  // Three Downs from row 0 reach row 3, one past the three rows on view, so the top row scrolls to
  // 1 and rows 1 to 3 are shown.
  for (int i = 0; i < 3; ++i) kit.Key(Key::Down);
  EXPECT_EQ(kit.CurrentIndex(), 3);
  EXPECT_EQ(kit.list->TopRow(), 1);
  kit.Key(Key::Down);
  kit.Key(Key::Down);  // stays on the last row
  EXPECT_EQ(kit.CurrentIndex(), 4);
  // At the last row the top stops at 2: five rows less three visible.
  EXPECT_EQ(kit.list->TopRow(), 2);
  kit.Key(Key::Home);
  EXPECT_EQ(kit.CurrentIndex(), 0);
  EXPECT_EQ(kit.list->TopRow(), 0);
  kit.Key(Key::End);
  EXPECT_EQ(kit.CurrentIndex(), 4);
  // PageUp from row 4 moves back by the three visible rows, to row 1.
  kit.Key(Key::PageUp);
  EXPECT_EQ(kit.CurrentIndex(), 1);
  // Each row becoming current heard about it, the last one left heard it leave.
  EXPECT_GT(kit.log.Count(kEventCurrent), 0);
  EXPECT_EQ(kit.log.Count(kEventCurrent) - kit.log.Count(kEventNotCurrent), 1);
}

TEST(VerticalList, AClickMakesTheRowUnderThePointerCurrentAndTheScrollBarScrolls) {
  ListFixture kit(6);
  // At top row 0 the third row is the last on view; the click lands at its centre.
  kit.Click(*kit.list->Children()[2]);
  EXPECT_EQ(kit.CurrentIndex(), 2);
  const Point origin = kit.windows.Front()->ScreenPosition();
  const Region list = kit.list->Area();
  // Three pixels in from the list's lower right corner lies on the scroll bar; one press and
  // release there scrolls down by one row.
  const Point down{origin.x + list.right - 3, origin.y + list.bottom - 3};
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, down));
  kit.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, down));
  kit.Drain();
  EXPECT_EQ(kit.list->TopRow(), 1);
  EXPECT_EQ(kit.CurrentIndex(), 2);  // scrolling does not choose
  // The last row on view after scrolling is the fourth: a click there takes it.
  kit.Click(*kit.list->Children()[3]);
  EXPECT_EQ(kit.CurrentIndex(), 3);
}

// Even with no rows the list can take the focus; Down then has nowhere to go and the list keeps no
// current row.
TEST(VerticalList, AnEmptyListTakesTheFocusAndIgnoresTheKeys) {
  ListFixture kit(0);
  EXPECT_TRUE(kit.list->CanBeCurrent());
  kit.Key(Key::Down);
  EXPECT_EQ(kit.list->Current(), nullptr);
}

// The menu lives in the fixture and Open registers it over MAIN; Info is added non-selectable, so
// arrows, its hot key and a click must all pass it by.
struct MenuFixture : KitTest {
  MenuFixture() {
    auto window = NamedWindow("MAIN");
    main = windows.Add(std::move(window)).Get();
    check = &menu.AddItem(std::make_unique<PopUpItem>("&Check", checkLog.Function()));
    info = &menu.AddItem(std::make_unique<PopUpItem>("&Info", infoLog.Function(), kWindowNonSelectable));
    move = &menu.AddItem(std::make_unique<PopUpItem>("&Move", moveLog.Function()));
    checkLog.codes.clear();
  }
  int Selects(const CallLog& log) const { return log.Count(kLogicalSelect); }
  Window* main;
  PopUpMenu menu;
  CallLog checkLog, infoLog, moveLog;
  PopUpItem* check;
  PopUpItem* info;
  PopUpItem* move;
};

TEST(PopUpMenu, OpensAtThePointAndAChosenItemFirstClosesTheMenu) {
  MenuFixture kit;
  bool menuGoneWhenRun = false;
  // The check runs inside the item's select callback, so it shows the menu had already left the
  // manager before the chosen item's function ran.
  kit.move->SetUserFunction([&](Object&, const Event&, int code) {
    if (code == kLogicalSelect) menuGoneWhenRun = !kit.windows.Contains(&kit.menu);
    return code;
  });
  // Opened where there is room, the menu's top left sits exactly at the point, and Check, its
  // first selectable item, is current.
  kit.menu.Open(kit.windows, {300, 200});
  EXPECT_EQ(kit.menu.ScreenPosition().x, 300);
  EXPECT_EQ(kit.menu.ScreenPosition().y, 200);
  EXPECT_EQ(kit.windows.Front(), &kit.menu);
  EXPECT_EQ(kit.menu.Current(), kit.check);
  kit.Click(*kit.move);
  EXPECT_TRUE(menuGoneWhenRun);
  EXPECT_EQ(kit.windows.Front(), kit.main);
}

TEST(PopUpMenu, KeysSkipDisabledItemsAndEscClosesWithoutChoosing) {
  MenuFixture kit;
  kit.menu.Open(kit.windows, {10, 10});
  // Down from Check steps over the disabled Info to Move.
  kit.Key(Key::Down);
  EXPECT_EQ(kit.menu.Current(), kit.move);
  kit.Key(Key::Esc);
  EXPECT_FALSE(kit.windows.Contains(&kit.menu));
  EXPECT_EQ(kit.Selects(kit.moveLog), 0);
  kit.menu.Open(kit.windows, {10, 10});
  // Neither Info's hot key nor a click on it selects it; Enter then selects Check, current again
  // after the menu was reopened.
  kit.Char('i');  // disabled: nothing
  EXPECT_EQ(kit.Selects(kit.infoLog), 0);
  kit.Click(*kit.info);
  EXPECT_EQ(kit.Selects(kit.infoLog), 0);
  kit.Key(Key::Enter);
  EXPECT_EQ(kit.Selects(kit.checkLog), 1);
}

TEST(PopUpMenu, AClickElsewhereClosesItAndAMenuNearTheEdgeStaysOnScreen) {
  MenuFixture kit;
  // At 1020,760 the menu would run off the 1024 by 768 screen, so it is moved left and up until
  // its far edges meet the screen's.
  kit.menu.Open(kit.windows, {1020, 760});
  const Region area = kit.menu.Area();
  EXPECT_EQ(kit.menu.ScreenPosition().x + area.Width(), 1024);
  EXPECT_EQ(kit.menu.ScreenPosition().y + area.Height(), 768);
  // A press and release far from the menu close it without selecting any item.
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, {5, 5}));
  kit.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, {5, 5}));
  kit.Drain();
  EXPECT_FALSE(kit.windows.Contains(&kit.menu));
  EXPECT_EQ(kit.Selects(kit.checkLog) + kit.Selects(kit.moveLog), 0);
}

TEST(PopUpMenu, AMenuDestroyedWhileShownLeavesTheManager) {
  KitTest kit;
  kit.windows.Add(NamedWindow("MAIN"));
  auto menu = std::make_unique<PopUpMenu>();
  menu->AddItem(std::make_unique<PopUpItem>("&Check"));
  menu->Open(kit.windows, {10, 10});
  // Destroying an open menu takes it out of the manager: only MAIN is described afterwards, and
  // dispatching Esc still answers kAnswerDone.
  menu.reset();
  EXPECT_EQ(kit.windows.Describe(), "MAIN[]");
  EXPECT_EQ(kit.windows.Dispatch(KeyEvent(Key::Esc)), kAnswerDone);
}

}  // namespace
}  // namespace sorvane::kit
