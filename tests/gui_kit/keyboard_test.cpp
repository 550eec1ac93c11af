// Keyboard rules: Esc presses the Cancel child of a window marked for it, Tab and the arrows read as the
// logical field and item moves, which walk over what cannot be current, and hot keys.
#include <gtest/gtest.h>

#include "gui/kit/button.h"
#include "gui/kit/group.h"
#include "gui/kit/text_field.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::CallLog;
using testing::KitTest;
using testing::NamedWindow;

// Logical turns raw input into the kit's logical codes: Tab and Shift+Tab become field moves,
// Left/Up and Right/Down item moves, and mouse actions split by action and button, so a move with
// the left button held is a drag. Input it does not translate, such as Enter or a timer, keeps its
// own type.
TEST(Keyboard, TabShiftTabAndArrowsReadAsFieldAndItemMoves) {
  struct Case {
    Event event;
    int logical;
  };
  const Case cases[] = {
      {KeyEvent(Key::Tab), kLogicalNextField},
      {KeyEvent(Key::Tab, kModShift), kLogicalPreviousField},
      {KeyEvent(Key::Left), kLogicalPrevious},
      {KeyEvent(Key::Up), kLogicalPrevious},
      {KeyEvent(Key::Right), kLogicalNext},
      {KeyEvent(Key::Down), kLogicalNext},
      {KeyEvent(Key::Enter), kEventKey},
      {MouseEvent(MouseAction::Press, MouseButton::Left, {}), kLogicalLeftDown},
      {MouseEvent(MouseAction::Press, MouseButton::Right, {}), kLogicalRightDown},
      {MouseEvent(MouseAction::Move, MouseButton::None, {}), kLogicalPointerMove},
      {MouseEvent(MouseAction::Move, MouseButton::Left, {}), kLogicalDrag},
      {MouseEvent(MouseAction::Release, MouseButton::Left, {}), kLogicalRelease},
      {TargetedEvent(kEventTimer, {}), kEventTimer},
  };
  // The streamed code names the failing row, since a Case carries no label of its own.
  for (const Case& c : cases) EXPECT_EQ(Logical(c.event), c.logical) << c.logical;
}

// Help is added with kWindowNonSelectable, so every Tab, Shift+Tab and arrow between OK and Cancel
// must step over it.
struct DialogFixture : KitTest {
  // A dialog with OK, a disabled button, and Cancel (number identifier 11), OK current.
  Window& Build(bool marked, bool withCancel = true) {
    auto window = NamedWindow("DIALOG", kAdvancedDialog);
    // Only with this number identifier on the window does Esc press the child whose number
    // identifier is kNumberIdCancel.
    if (marked) window->SetNumberId(kNumberIdEscIsCancel);
    ok = &window->Add(std::make_unique<Button>(Cells(1, 1, 8), "&OK", 0, 0, okLog.Function()));
    disabled = &window->Add(std::make_unique<Button>(Cells(11, 1, 8), "&Help", 0, kWindowNonSelectable));
    if (withCancel) {
      cancel = &window->Add(std::make_unique<Button>(Cells(21, 1, 8), "&Cancel", 0, 0, cancelLog.Function()));
      cancel->SetNumberId(kNumberIdCancel);
    }
    window->SetCurrent(ok);
    Window& added = *windows.Add(std::move(window));
    // The logs are cleared after the window is added, so focus codes from adding it and from
    // SetCurrent do not count toward what a key does.
    okLog.codes.clear();
    cancelLog.codes.clear();
    return added;
  }
  CallLog okLog, cancelLog;
  Button* ok = nullptr;
  Button* disabled = nullptr;
  Button* cancel = nullptr;
};

TEST(Keyboard, EscPressesTheCancelChildOfAMarkedWindowAsAClickWould) {
  DialogFixture kit;
  Window& dialog = kit.Build(true);
  kit.Key(Key::Esc);
  // Esc first moves the focus to Cancel, which is why OK logs kEventNotCurrent and Cancel logs
  // kEventCurrent before its kLogicalSelect, the order a click produces.
  EXPECT_EQ(dialog.Current(), kit.cancel);
  EXPECT_EQ(kit.cancelLog.codes, (std::vector<int>{kEventCurrent, kLogicalSelect}));
  EXPECT_EQ(kit.okLog.codes, (std::vector<int>{kEventNotCurrent}));
}

TEST(Keyboard, EscIsLeftToTheWindowWhereItIsNotMarkedAndConsumedWhereNoCancelExists) {
  {
    DialogFixture kit;
    kit.Build(false);
    kit.Key(Key::Esc);
    // Unmarked window: neither button hears anything, not even a change of focus.
    EXPECT_TRUE(kit.cancelLog.codes.empty());
    EXPECT_TRUE(kit.okLog.codes.empty());
  }
  {
    DialogFixture kit;
    // Marked but with no Cancel child: Esc is taken, OK stays current and hears nothing.
    Window& dialog = kit.Build(true, false);
    kit.Key(Key::Esc);
    EXPECT_EQ(dialog.Current(), kit.ok);
    EXPECT_TRUE(kit.okLog.codes.empty());
  }
  {
    // A Cancel that cannot be chosen (an operation past its point of no return) is not pressed.
    DialogFixture kit;
    kit.Build(true);
    // The window stays marked; only the Cancel button is made non-selectable after Build.
    kit.cancel->AddWindowFlags(kWindowNonSelectable);
    kit.Key(Key::Esc);
    EXPECT_EQ(kit.cancelLog.Count(kLogicalSelect), 0);
  }
}

TEST(Keyboard, TabWalksTheFieldsSkippingWhatCannotBeCurrentAndWraps) {
  DialogFixture kit;
  Window& dialog = kit.Build(false);
  // From OK, Tab skips Help and lands on Cancel; the second Tab wraps from the last field back to
  // OK.
  kit.Key(Key::Tab);
  EXPECT_EQ(dialog.Current(), kit.cancel);
  kit.Key(Key::Tab);
  EXPECT_EQ(dialog.Current(), kit.ok);
  kit.Key(Key::Tab, kModShift);
  EXPECT_EQ(dialog.Current(), kit.cancel);
  // Left reads as the previous item and, at the dialog's top level, moves back from Cancel to OK
  // as Shift+Tab did.
  kit.Key(Key::Left);
  EXPECT_EQ(dialog.Current(), kit.ok);
}

TEST(Keyboard, ArrowsMoveInsideAGroupAndTabLeavesIt) {
  KitTest kit;
  auto window = NamedWindow("MAIN");
  Group& drives = window->Add(std::make_unique<Group>(Cells(1, 0, 28, 3), "Physical Drives"));
  Button& d1 = drives.Add(std::make_unique<Button>(Cells(1, 1, 5), "1"));
  drives.Add(std::make_unique<Button>(Cells(7, 1, 5), "2", 0, kWindowNonSelectable));
  Button& d3 = drives.Add(std::make_unique<Button>(Cells(13, 1, 5), "3"));
  Group& options = window->Add(std::make_unique<Group>(Cells(1, 4, 28, 3), "&Options"));
  Button& check = options.Add(std::make_unique<Button>(Cells(1, 1, 8), "&Check"));
  window->MakeCurrentChain(d1);
  Window& main = *kit.windows.Add(std::move(window));
  EXPECT_EQ(kit.windows.Describe(), "MAIN[?>?]");
  // Right from d1 skips the non-selectable button 2 and lands on d3; a second Right wraps inside
  // the group instead of leaving it.
  kit.Key(Key::Right);
  EXPECT_EQ(drives.Current(), &d3);
  kit.Key(Key::Right);
  EXPECT_EQ(drives.Current(), &d1);  // wraps, skipping the disabled one
  // Tab moves between the two groups, and the group that becomes current hands the focus to its
  // own current child.
  kit.Key(Key::Tab);
  EXPECT_EQ(main.Current(), &options);
  EXPECT_TRUE(check.IsCurrent());
  kit.Key(Key::Tab);
  EXPECT_EQ(main.Current(), &drives);
  EXPECT_TRUE(d1.IsCurrent());
  // A group's hot key makes it current.
  kit.Char('o', kModAlt);
  EXPECT_TRUE(check.IsCurrent());
}

TEST(Keyboard, HotKeysPressTheirButtonButAPlainLetterIsTextInAField) {
  KitTest kit;
  CallLog exitLog;
  auto window = NamedWindow("MAIN");
  TextField& field = window->Add(std::make_unique<TextField>(Cells(1, 1, 10), "", 20));
  Button& exitButton = window->Add(std::make_unique<Button>(Cells(1, 3, 8), "E&xit", 0, 0, exitLog.Function()));
  Button& drive = window->Add(std::make_unique<Button>(Cells(11, 3, 8), ""));
  drive.SetHotKey('2');
  window->SetCurrent(&field);
  Window& main = *kit.windows.Add(std::move(window));
  // With the text field current, a bare letter is typed into it even though x is also Exit's hot
  // key.
  kit.Char('x');
  EXPECT_EQ(field.Text(), "x");
  EXPECT_EQ(exitLog.Count(kLogicalSelect), 0);
  // With Alt the same letter selects Exit and moves the focus onto it.
  kit.Char('x', kModAlt);
  EXPECT_EQ(exitLog.Count(kLogicalSelect), 1);
  EXPECT_EQ(main.Current(), &exitButton);
  // The drive button has no label, so its hot key comes only from SetHotKey; with a button now
  // current, a bare '2' acts as a hot key.
  kit.Char('2');
  EXPECT_EQ(main.Current(), &drive);
  // A capital X also selects Exit: with a button current, the hot-key match ignores case.
  kit.Char('X');
  EXPECT_EQ(exitLog.Count(kLogicalSelect), 2);
}

}  // namespace
}  // namespace sorvane::kit
