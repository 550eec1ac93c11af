// The window manager: front window, closing (refused, targeted, dropped), removal, modality, deferred
// deletion, windows kept registered without being shown, and centring on the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/kit/button.h"
#include "gui/kit/headless_display.h"
#include "gui/kit/modal.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::CallLog;
using testing::CountedWindow;
using testing::KitTest;
using testing::NamedWindow;

Event Close() { return TargetedEvent(kEventClose, {}); }

TEST(WindowManager, TheLastWindowAddedIsInFrontAndReAddingOneBringsItBack) {
  KitTest kit;
  EXPECT_EQ(kit.windows.Dispatch(CharEvent('x')), kAnswerNoWindows);
  const Handle<Window> a = kit.windows.Add(NamedWindow("A"));
  const Handle<Window> b = kit.windows.Add(NamedWindow("B"));
  EXPECT_EQ(kit.windows.Front(), b.Get());
  EXPECT_EQ(kit.windows.Describe(), "B[] A[]");
  EXPECT_TRUE(b->IsCurrent());
  EXPECT_FALSE(a->IsCurrent());
  kit.windows.Show(*a);
  EXPECT_EQ(kit.windows.Describe(), "A[] B[]");
  EXPECT_EQ(kit.windows.Count(), 2u);
  EXPECT_EQ(kit.display.Stacking().back(), a.Get());
  EXPECT_EQ(kit.windows.Find("B"), b.Get());
  EXPECT_EQ(kit.windows.Find("C"), nullptr);
}

TEST(WindowManager, BecomingAndLeavingTheFrontReachesTheCurrentObjects) {
  KitTest kit;
  CallLog log;
  auto window = NamedWindow("A");
  Button& ok = window->Add(std::make_unique<Button>(Cells(1, 1, 8), "OK", 0, 0, log.Function()));
  window->SetCurrent(&ok);
  EXPECT_TRUE(log.codes.empty());  // not shown yet: nothing is current
  kit.windows.Add(std::move(window));
  EXPECT_EQ(log.codes, (std::vector<int>{kEventCurrent}));
  kit.windows.Add(NamedWindow("B"));
  EXPECT_EQ(log.codes, (std::vector<int>{kEventCurrent, kEventNotCurrent}));
}

TEST(WindowManager, CloseTakesTheFrontWindowAndAnswersNoWindowsWhenItWasTheLast) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  kit.windows.Add(std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed));
  kit.windows.Add(std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed));
  EXPECT_EQ(kit.windows.Dispatch(Close()), kAnswerDone);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(kit.windows.Dispatch(Close()), kAnswerNoWindows);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(kit.windows.Dispatch(Close()), kAnswerNoWindows);
  EXPECT_EQ(kit.windows.Dispatch(TargetedEvent(kEventExit, {})), kEventExit);
  EXPECT_EQ(kit.display.MappedCount(), 0u);
}

TEST(WindowManager, AWindowThatRefusesClosingStaysUntilTheRefusalIsCleared) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  const Handle<Window> w =
      kit.windows.Add(std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed, kAdvancedNoClose));
  EXPECT_EQ(kit.windows.Dispatch(Close()), kAnswerDone);
  EXPECT_EQ(kit.windows.Dispatch(TargetedEvent(kEventClose, w)), kAnswerDone);
  kit.Key(Key::F4, kModAlt);
  EXPECT_TRUE(kit.windows.Contains(w.Get()));
  EXPECT_EQ(destroyed, 0);
  w->ClearAdvancedFlags(kAdvancedNoClose);
  EXPECT_EQ(kit.windows.Dispatch(Close()), kAnswerNoWindows);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(w);
}

TEST(WindowManager, ATargetedCloseClosesItsWindowAndIsDroppedOnceThatIsGone) {
  KitTest kit;
  int mainDestroyed = 0, dialogDestroyed = 0;
  const Handle<Window> main = kit.windows.Add(std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &mainDestroyed));
  const Handle<Window> dialog =
      kit.windows.Add(std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &dialogDestroyed));
  // Cancel pressed twice: two close events for the dialog. The second finds its window gone and must not
  // close the main window, which is in front by then.
  kit.events.Put(TargetedEvent(kEventClose, dialog));
  kit.events.Put(TargetedEvent(kEventClose, dialog));
  kit.Drain();
  EXPECT_EQ(dialogDestroyed, 1);
  EXPECT_EQ(mainDestroyed, 0);
  EXPECT_TRUE(kit.windows.Contains(main.Get()));
  // A close aimed at a window behind the front one closes that one only.
  const Handle<Window> other = kit.windows.Add(NamedWindow("OTHER"));
  kit.windows.Dispatch(TargetedEvent(kEventClose, main));
  EXPECT_EQ(mainDestroyed, 1);
  EXPECT_EQ(kit.windows.Front(), other.Get());
  // An object's close event closes the window the object is in.
  Button& button = other->Add(std::make_unique<Button>(Cells(1, 1, 8), "&Close", 0, 0, UserFunction{}, kEventClose));
  kit.Click(button);
  EXPECT_EQ(kit.windows.Count(), 0u);
}

TEST(WindowManager, SubtractingAnnouncesTheRemovalAndGivesTheWindowBack) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  auto owned = std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed);
  CountedWindow* window = owned.get();
  kit.windows.Add(std::move(owned));
  window->seen.clear();
  std::unique_ptr<Window> back = kit.windows.Subtract(*window);
  ASSERT_EQ(back.get(), window);
  EXPECT_EQ(window->seen, (std::vector<int>{kEventRemoved}));
  EXPECT_FALSE(kit.display.IsMapped(*window));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(kit.windows.Subtract(*window), nullptr);
  // Added again, it is in front once more.
  kit.windows.Add(NamedWindow("B"));
  kit.windows.Add(std::move(back));
  EXPECT_EQ(kit.windows.Front(), window);
}

TEST(WindowManager, TheRemovalHandlerMayAddTheNextWindow) {
  // The start-up window adds the main window while it is being taken away.
  KitTest kit;
  struct Splash : Window {
    using Window::Window;
    WindowManager* manager = nullptr;
    int HandleEvent(const Event& e) override {
      if (e.type == kEventRemoved) manager->Add(NamedWindow("MAIN"));
      return Window::HandleEvent(e);
    }
  };
  auto splash = std::make_unique<Splash>(Cells(0, 0, 10, 5));
  splash->manager = &kit.windows;
  kit.windows.Add(std::move(splash));
  CallLog log;
  kit.windows.Dispatch(Close());
  ASSERT_EQ(kit.windows.Count(), 1u);
  EXPECT_EQ(kit.windows.Describe(), "MAIN[]");
}

TEST(WindowManager, ClosedWindowsAreDestroyedAtTheEndOfTheDispatchExactlyOnce) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  auto owned = std::make_unique<CountedWindow>(Cells(0, 0, 30, 5), &destroyed);
  CountedWindow* window = owned.get();
  bool aliveAfterClose = false;
  // A button whose handler closes its own window and then goes on using it.
  window->Add(std::make_unique<Button>(Cells(1, 1, 8), "&Done", 0, 0, [&](Object& self, const Event&, int code) {
    if (code != kLogicalSelect) return code;
    kit.windows.Destroy(*self.TopLevel());
    aliveAfterClose = destroyed == 0 && self.Parent() == window && !kit.windows.Contains(window);
    return code;
  }));
  const Handle<Window> handle = kit.windows.Add(std::move(owned));
  kit.Char('d');
  EXPECT_TRUE(aliveAfterClose);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(handle);
  // Destroying twice, or closing again, never destroys twice.
  kit.windows.Dispatch(TargetedEvent(kEventClose, handle));
  EXPECT_EQ(destroyed, 1);
}

TEST(WindowManager, AModalWindowInFrontKeepsInputFromEveryOtherWindow) {
  KitTest kit;
  CallLog mainLog, dialogLog;
  auto main = NamedWindow("MAIN");
  Button& check = main->Add(std::make_unique<Button>(Cells(1, 1, 8), "Check", 0, 0, mainLog.Function()));
  kit.windows.Add(std::move(main));
  auto dialog = std::make_unique<Window>(Cells(40, 2, 20, 6), 0, kAdvancedDialog);
  dialog->SetIdentifier("DIALOG");
  Button& ok = dialog->Add(std::make_unique<Button>(Cells(1, 1, 8), "OK", 0, 0, dialogLog.Function()));
  kit.windows.Add(std::move(dialog));
  mainLog.codes.clear();
  dialogLog.codes.clear();
  kit.Click(check);
  EXPECT_TRUE(mainLog.codes.empty());
  EXPECT_EQ(kit.windows.Front()->Identifier(), "DIALOG");
  kit.Click(ok);
  EXPECT_EQ(dialogLog.Count(kLogicalSelect), 1);
  // Without the modal flag a click brings the other window to the front and reaches its button.
  kit.windows.Front()->ClearAdvancedFlags(kAdvancedModal);
  kit.Click(check);
  EXPECT_EQ(mainLog.Count(kLogicalSelect), 1);
  EXPECT_EQ(kit.windows.Front()->Identifier(), "MAIN");
}

TEST(WindowManager, MouseInputReachesObjectsInWindowCoordinatesWithTheScreenPointKept) {
  KitTest kit;
  auto window = NamedWindow("A");
  window->SetScreenPosition({300, 200});
  std::vector<Event> seen;
  struct Recorder : Object {
    std::vector<Event>* seen;
    Recorder(std::vector<Event>* s) : Object(Cells(2, 1, 5, 2)), seen(s) {}
    int HandleEvent(const Event& e) override {
      if (e.type == kEventMouse) seen->push_back(e);
      return Object::HandleEvent(e);
    }
  };
  Recorder& recorder = window->Add(std::make_unique<Recorder>(&seen));
  kit.windows.Add(std::move(window));
  kit.Click(recorder, MouseButton::Right);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Logical(seen[0]), kLogicalRightDown);
  const Point screen = kit.ScreenPointOf(recorder);
  EXPECT_EQ(seen[0].screen.x, screen.x);
  EXPECT_EQ(seen[0].position.x, screen.x - 300);
  EXPECT_EQ(seen[0].position.y, screen.y - 200);
  EXPECT_TRUE(recorder.Area().Contains(seen[0].position));
}

TEST(WindowManager, AnInvisibleWindowStaysRegisteredAndGetsItsTicksWithoutBeingShown) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  auto owned = std::make_unique<CountedWindow>(Cells(10, 40, 20, 15), &destroyed);
  CountedWindow* splash = owned.get();
  splash->SetVisible(false);
  kit.windows.Add(std::move(owned));
  EXPECT_TRUE(kit.windows.Contains(splash));
  EXPECT_FALSE(kit.display.IsMapped(*splash));
  kit.events.StartTimer(splash->Self(), kEventTimer, 50, 50);
  kit.display.Time().Advance(50);
  kit.Drain();
  EXPECT_EQ(std::count(splash->seen.begin(), splash->seen.end(), kEventTimer), 1);
  // A click where it would be reaches nothing.
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, {150, 850}));
  kit.Drain();
  EXPECT_EQ(std::count(splash->seen.begin(), splash->seen.end(), kEventMouse), 0);
  splash->SetVisible(true);
  EXPECT_TRUE(kit.display.IsMapped(*splash));
}

TEST(WindowManager, CentringPlacesTheWholeFrameInTheMiddleOfTheScreen) {
  KitTest kit;
  auto window = NamedWindow("A");
  window->SetTitle("Title");
  kit.windows.Centre(*window);
  const Region area = window->Area();
  EXPECT_EQ(area.Width(), 30 * kCellWidth + 2 * Window::kFrameWidth);
  EXPECT_EQ(area.Height(), 10 * kCellHeight + 2 * Window::kFrameWidth + Window::kTitleHeight);
  EXPECT_EQ(window->ScreenPosition().x, (1024 - area.Width()) / 2);
  EXPECT_EQ(window->ScreenPosition().y, (768 - area.Height()) / 2);
}

// On a screen smaller than a window's layout the window is shown at the screen's size, on the screen, its
// children where its layout puts them; Restore and Maximize keep to the screen.
TEST(WindowManager, CentringFitsAWindowLaidOutLargerThanTheScreenToIt) {
  constexpr int kFrame = 2 * Window::kFrameWidth, kTitled = kFrame + Window::kTitleHeight;
  struct Case {
    const char* name;
    int columns, lines;
    Point size, at;  // as shown on a screen of 800 x 600
  } cases[] = {
      {"wider", 80, 18, {800, 18 * kCellHeight + kTitled}, {0, (600 - 18 * kCellHeight - kTitled) / 2}},
      {"taller", 30, 40, {30 * kCellWidth + kFrame, 600}, {(800 - 30 * kCellWidth - kFrame) / 2, 0}},
      {"both", 90, 40, {800, 600}, {0, 0}},
      {"smaller", 30, 10, {30 * kCellWidth + kFrame, 10 * kCellHeight + kTitled},
       {(800 - 30 * kCellWidth - kFrame) / 2, (600 - 10 * kCellHeight - kTitled) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessDisplay display(800, 600);
    EventManager events(display);
    WindowManager windows(display, events);
    auto window = std::make_unique<Window>(Cells(0, 0, c.columns, c.lines));
    window->SetTitle("Title");
    Button& ok = window->Add(std::make_unique<Button>(Cells(2, 3, 8), "OK", 0, 0, UserFunction{}));
    const Region laidOut = ok.Area();
    windows.Centre(*window);
    Window& shown = *windows.Add(std::move(window)).Get();
    EXPECT_EQ(shown.Area().Width(), c.size.x);
    EXPECT_EQ(shown.Area().Height(), c.size.y);
    EXPECT_EQ(shown.ScreenPosition().x, c.at.x);
    EXPECT_EQ(shown.ScreenPosition().y, c.at.y);
    EXPECT_EQ(ok.Area(), laidOut);
    EXPECT_FALSE(shown.Resized());
    shown.Maximize();
    EXPECT_EQ(shown.Area().Width(), std::max(c.size.x, 800));
    EXPECT_EQ(shown.Area().Height(), std::max(c.size.y, 600));
    shown.Restore();
    EXPECT_EQ(shown.Area().Width(), c.size.x);
    EXPECT_EQ(shown.Area().Height(), c.size.y);
    shown.Restore();  // not maximized: its own size, which the screen limits
    EXPECT_EQ(shown.Area().Width(), c.size.x);
    EXPECT_EQ(shown.Area().Height(), c.size.y);
  }
}

}  // namespace
}  // namespace sorvane::kit
