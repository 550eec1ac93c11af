// The system menu and the title bar's buttons of a top-level window: which items a window offers and when
// they can be chosen, Minimize handed to the display, Maximize and Restore, Move and Size by the arrow keys
// (Enter keeps, Esc undoes), and the closes the user asks for through the system (refused without Close,
// dropped behind a modal window).
#include <gtest/gtest.h>

#include "gui/kit/button.h"
#include "gui/kit/pop_up_menu.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::KitTest;
using testing::NamedWindow;

class SystemMenuTest : public ::testing::Test, public KitTest {
 protected:
  Window& Open(unsigned items, unsigned advancedFlags = 0) {
    auto window = NamedWindow("W", advancedFlags);
    window->SetTitle("A window");
    window->SetSystemMenu(items);
    return *windows.Add(std::move(window));
  }
  // A press and a release at a point of the window.
  void ClickAt(Window& window, const Region& region) {
    const Point at{window.ScreenPosition().x + region.left + region.Width() / 2,
                   window.ScreenPosition().y + region.top + region.Height() / 2};
    display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, at));
    display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, at));
    Drain();
  }
  // The items of the open menu: identifier, and '-' in front of one that cannot be chosen.
  std::vector<std::string> Items(Window& window) {
    std::vector<std::string> items;
    PopUpMenu* menu = window.OpenSystemMenu();
    if (!menu) return items;
    for (const auto& child : menu->Children()) {
      if (child->Identifier().empty()) {
        items.push_back("|");
      } else {
        items.push_back((child->Selectable() ? "" : "-") + child->Identifier());
      }
    }
    return items;
  }
  // A child whose place a change of the window's size must not move.
  void Child(Window& window) {
    child_ = &window.Add(std::make_unique<Button>(Cells(1, 1, 8), "OK"));
    childArea_ = child_->Area();
  }
  void Choose(Window& window, const char* identifier) {
    PopUpMenu* menu = window.OpenSystemMenu();
    ASSERT_NE(menu, nullptr);
    Object* item = menu->FindObject(identifier);
    ASSERT_NE(item, nullptr) << identifier;
    Click(*item);
  }

  Object* child_ = nullptr;
  Region childArea_;
};

TEST_F(SystemMenuTest, TheSystemButtonOpensTheItemsTheWindowOffers) {
  struct Case {
    const char* name;
    unsigned items;
    std::vector<std::string> shown;
    bool minimizeButton, maximizeButton;
  } cases[] = {
      {"main window", kSystemMenuMain,
       {"-SYSTEM_RESTORE", "SYSTEM_MOVE", "SYSTEM_SIZE", "SYSTEM_MINIMIZE", "SYSTEM_MAXIMIZE", "|", "SYSTEM_CLOSE"},
       true, true},
      {"dialog", kSystemMenuDialog, {"SYSTEM_MOVE", "|", "SYSTEM_CLOSE"}, false, false},
      {"restart window", kSystemMove, {"SYSTEM_MOVE"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window& window = Open(c.items);
    EXPECT_EQ(window.MinimizeButtonArea().Width() > 0, c.minimizeButton);
    EXPECT_EQ(window.MaximizeButtonArea().Width() > 0, c.maximizeButton);
    ClickAt(window, window.SystemButtonArea());
    EXPECT_EQ(Items(window), c.shown);
    ASSERT_NE(window.OpenSystemMenu(), nullptr);
    EXPECT_EQ(windows.Front(), window.OpenSystemMenu());
    // The menu opens below the button; Esc takes it away.
    EXPECT_EQ(window.OpenSystemMenu()->ScreenPosition().y,
              window.ScreenPosition().y + window.SystemButtonArea().bottom + 1);
    Key(Key::Esc);
    EXPECT_EQ(window.OpenSystemMenu(), nullptr);
    EXPECT_EQ(windows.Front(), &window);
    windows.Destroy(window);
    Drain();
  }
}

TEST_F(SystemMenuTest, MinimizeGoesToTheDisplayMaximizeFillsTheScreenAndRestoreGivesTheWindowBack) {
  Window& window = Open(kSystemMenuMain);
  const Point place = window.ScreenPosition();
  const Region laidOut = window.Area();
  Child(window);
  // The title bar's buttons.
  ClickAt(window, window.MinimizeButtonArea());
  EXPECT_EQ(display.iconified, (std::vector<const Window*>{&window}));
  ClickAt(window, window.MaximizeButtonArea());
  EXPECT_TRUE(window.Maximized());
  EXPECT_EQ(window.ScreenPosition().x, 0);
  EXPECT_EQ(window.ScreenPosition().y, 0);
  EXPECT_EQ(window.Area().Width(), display.ScreenWidth());
  EXPECT_EQ(window.Area().Height(), display.ScreenHeight());
  EXPECT_EQ(child_->Area(), childArea_);  // the children keep their places
  ClickAt(window, window.SystemButtonArea());
  EXPECT_EQ(Items(window), (std::vector<std::string>{"SYSTEM_RESTORE", "-SYSTEM_MOVE", "-SYSTEM_SIZE",
                                                     "SYSTEM_MINIMIZE", "-SYSTEM_MAXIMIZE", "|", "SYSTEM_CLOSE"}));
  Choose(window, "SYSTEM_RESTORE");
  EXPECT_FALSE(window.Maximized());
  EXPECT_EQ(window.ScreenPosition().x, place.x);
  EXPECT_EQ(window.ScreenPosition().y, place.y);
  EXPECT_EQ(window.Area(), laidOut);
  // The menu's own Maximize and Minimize.
  ClickAt(window, window.SystemButtonArea());
  Choose(window, "SYSTEM_MAXIMIZE");
  EXPECT_TRUE(window.Maximized());
  ClickAt(window, window.MaximizeButtonArea());  // now it restores
  EXPECT_EQ(window.Area(), laidOut);
  ClickAt(window, window.SystemButtonArea());
  Choose(window, "SYSTEM_MINIMIZE");
  EXPECT_EQ(display.iconified.size(), 2u);
}

TEST_F(SystemMenuTest, MoveAndSizeFollowTheArrowsUntilEnterKeepsOrEscUndoes) {
  Window& window = Open(kSystemMenuMain);
  const Point place = window.ScreenPosition();
  const Region laidOut = window.Area();
  const int step = Window::kTrackingStep;

  ClickAt(window, window.SystemButtonArea());
  Choose(window, "SYSTEM_MOVE");
  EXPECT_TRUE(window.Tracking());
  Key(Key::Right);
  Key(Key::Right);
  Key(Key::Down);
  Char('x');  // taken, nothing else happens
  EXPECT_EQ(window.ScreenPosition().x, place.x + 2 * step);
  EXPECT_EQ(window.ScreenPosition().y, place.y + step);
  Key(Key::Esc);
  EXPECT_FALSE(window.Tracking());
  EXPECT_EQ(window.ScreenPosition().x, place.x);
  EXPECT_EQ(window.ScreenPosition().y, place.y);

  ClickAt(window, window.SystemButtonArea());
  Choose(window, "SYSTEM_SIZE");
  Key(Key::Left);  // never below the laid-out size
  EXPECT_EQ(window.Area(), laidOut);
  Key(Key::Right);
  Key(Key::Down);
  Key(Key::Enter);
  EXPECT_FALSE(window.Tracking());
  EXPECT_EQ(window.Area().Width(), laidOut.Width() + step);
  EXPECT_EQ(window.Area().Height(), laidOut.Height() + step);
  ClickAt(window, window.SystemButtonArea());
  EXPECT_EQ(Items(window).front(), "SYSTEM_RESTORE");  // a sized window can be restored
  Choose(window, "SYSTEM_RESTORE");
  EXPECT_EQ(window.Area(), laidOut);
}

TEST_F(SystemMenuTest, ClosesAskedThroughTheSystemFollowTheMenuAndModality) {
  // Close in the menu and Alt+F4 close a window that offers Close.
  Window& first = Open(kSystemMenuDialog);
  ClickAt(first, first.SystemButtonArea());
  Choose(first, "SYSTEM_CLOSE");
  EXPECT_EQ(windows.Count(), 0u);
  Open(kSystemMenuDialog);
  Key(Key::F4, kModAlt);
  EXPECT_EQ(windows.Count(), 0u);

  // Without Close in its menu the system's close is refused; the program's own close is not.
  Window& restart = Open(kSystemMove);
  Key(Key::F4, kModAlt);
  Event fromDesktop = TargetedEvent(kEventClose, restart.Self());
  fromDesktop.value = kCloseFromSystem;
  events.Put(fromDesktop);
  Drain();
  EXPECT_EQ(windows.Count(), 1u);
  events.Put(TargetedEvent(kEventClose, restart.Self()));
  Drain();
  EXPECT_EQ(windows.Count(), 0u);

  // Behind a modal window the desktop's close of another window is dropped.
  Window& main = Open(kSystemMenuMain);
  Open(kSystemMenuDialog, kAdvancedDialog);
  Event closeMain = TargetedEvent(kEventClose, main.Self());
  closeMain.value = kCloseFromSystem;
  events.Put(closeMain);
  Drain();
  EXPECT_EQ(windows.Count(), 2u);
}

}  // namespace
}  // namespace sorvane::kit
