// The FLTK display under Xvfb: a kit window drawn into a native window, read back from the X server as a
// screenshot (kept as a PNG) once the server has drawn it, and probed at computed points (hot-key
// underlines among them); then a real click and a real key through xdotool, translated into kit events.
// Then the windows as a desktop sees them: their names, class and owner read back with xprop, Minimize
// asked of the window manager, Maximize and Restore. Every wait is bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "gui/kit/button.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/kit/group.h"
#include "gui/kit/prompt.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"
#include "gui/kit/pop_up_menu.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_kit_x/x_input.h"
#include "tests/support/disk_image.h"


namespace sorvane::kit {
namespace {

using testing::CaptureScreen;
using testing::Screenshot;

// An object that draws itself: a swatch of one colour over its whole area.
class Swatch : public Object {
 public:
  Swatch(Placement placement, Colour colour) : Object(placement, kWindowNonSelectable), colour_(colour) {}
  void Draw(Display& display) override { display.Fill(Area(), colour_); }

 private:
  Colour colour_;
};

class KitOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = FltkDisplay::Open();
    ASSERT_TRUE(display_) << "no X display (the test runs under xvfb-run)";
    events_ = std::make_unique<EventManager>(*display_);
    windows_ = std::make_unique<WindowManager>(*display_, *events_);
  }
  void TearDown() override {
    windows_.reset();
    events_.reset();
    display_.reset();
  }

  // One turn of the kit: the next event dispatched, or a short wait for input.
  void Pump() {
    Event event;
    if (events_->Get(&event, false) == EventManager::kGot) {
      windows_->Dispatch(event);
    } else {
      display_->Wait(20);
    }
  }
  // Dispatches events until the condition holds (or the kit hung).
  bool PumpUntil(const std::function<bool()>& done) { return testing::WaitFor(done, [this] { Pump(); }); }
  // Runs xdotool with the arguments while the kit keeps dispatching; true when it succeeded.
  bool Xdotool(std::vector<std::string> args) { return testing::Xdotool(std::move(args), [this] { Pump(); }); }

  // The window as the server shows it, once every paint has reached the screen.
  std::optional<Screenshot> Shot(Window& window, const char* name) {
    display_->Settle();
    const Point origin = window.ScreenPosition();
    auto shot = CaptureScreen(origin.x, origin.y, window.Area().Width(), window.Area().Height());
    if (shot) {
      const std::string dir = SCREENSHOT_DIR;
      std::filesystem::create_directories(dir);
      EXPECT_TRUE(shot->WritePng(dir + "/" + name));
    }
    return shot;
  }
  Point ScreenCentre(Object& object) {
    const Point origin = object.TopLevel()->ScreenPosition();
    return {origin.x + object.Area().left + object.Area().Width() / 2,
            origin.y + object.Area().top + object.Area().Height() / 2};
  }

  std::unique_ptr<FltkDisplay> display_;
  std::unique_ptr<EventManager> events_;
  std::unique_ptr<WindowManager> windows_;
};

TEST_F(KitOnX, DrawsTheTreeAndTurnsRealInputIntoKitEvents) {
  int presses = 0;
  auto owned = std::make_unique<Window>(Cells(0, 0, 40, 8));
  owned->SetIdentifier("SMOKE");
  owned->SetTitle("Kit on X");
  owned->SetSystemMenu(kSystemMenuDialog);
  Button& press = owned->Add(std::make_unique<Button>(Cells(2, 1, 12), "&Press", 0, kWindowCentreText,
                                                     [&](Object&, const Event&, int code) {
                                                       if (code == kLogicalSelect) ++presses;
                                                       return code;
                                                     }));
  auto picture = std::make_shared<Picture>(Picture{20, 10, std::vector<uint8_t>(200, 10)});
  Button& pictured = owned->Add(std::make_unique<Button>(Cells(20, 1, 10), ""));
  pictured.SetPicture(picture);
  Group& group = owned->Add(std::make_unique<Group>(Cells(2, 3, 36, 4), "&Group"));
  group.Add(std::make_unique<Prompt>(Cells(2, 1), "A prompt in a group"));
  Swatch& swatch = owned->Add(std::make_unique<Swatch>(Pixels(300, 90, 40, 20), Colour::LightCyan));
  owned->SetCurrent(&press);
  windows_->Centre(*owned);
  Window& window = *windows_->Add(std::move(owned));
  ASSERT_TRUE(PumpUntil([&] { return display_->Paints(window) > 0; }));

  const Point origin = window.ScreenPosition();
  const Region area = window.Area();
  auto shot = Shot(window, "kit_window.png");
  ASSERT_TRUE(shot);

  auto at = [&](int x, int y) { return shot->At(origin.x + x, origin.y + y); };
  const Region client = window.ClientArea();
  // The title bar of the front window, right of its system button.
  EXPECT_EQ(at(Window::kFrameWidth + Window::kSystemButtonSize + 8, Window::kFrameWidth + 3), RgbOf(Colour::Blue));
  // The outer frame and the window's face.
  EXPECT_EQ(at(0, area.Height() / 2), RgbOf(Colour::Black));
  EXPECT_EQ(at(client.right - 4, client.bottom - 4), RgbOf(Colour::LightGray));
  // The self-drawn swatch at its computed centre, and the picture in the middle of its button.
  EXPECT_EQ(at(swatch.Area().left + 20, swatch.Area().top + 10), RgbOf(Colour::LightCyan));
  const Region face = pictured.Area();
  EXPECT_EQ(at(face.left + face.Width() / 2, face.top + face.Height() / 2), RgbOf(Colour::LightGreen));
  EXPECT_EQ(at(press.Area().left, press.Area().top + press.Area().Height() / 2), RgbOf(Colour::Black));
  // The hot keys' underlines: under the letter and inside the line, above the frame of a button one cell
  // high, and under the first letter of the group's title.
  const int baseline = display_->TextBaseline();
  const Region inner = press.Area().Inset(2);
  const int textLeft = inner.left + (inner.Width() - display_->TextWidth("Press")) / 2;
  const int underline = inner.top + (inner.Height() - display_->TextHeight()) / 2 + baseline + 1;
  ASSERT_LT(underline, inner.bottom);
  const int letter = display_->TextWidth("P");
  for (int x = textLeft + 1; x < textLeft + letter - 1; ++x) EXPECT_EQ(at(x, underline), RgbOf(Colour::Black)) << x;
  EXPECT_EQ(at(textLeft + letter / 2, press.Area().bottom - 1), RgbOf(Colour::DarkGray));  // the frame as it is
  const int groupUnderline = group.Area().top + baseline + 1;
  ASSERT_LT(groupUnderline, group.Area().top + display_->TextHeight());
  for (int x = group.Area().left + 9; x < group.Area().left + 8 + display_->TextWidth("G") - 1; ++x) {
    EXPECT_EQ(at(x, groupUnderline), RgbOf(Colour::Black)) << x;
  }

  // A real click on the button presses it; a real Tab moves the focus to the next button.
  const Point centre = ScreenCentre(press);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return presses == 1; }));
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  EXPECT_TRUE(PumpUntil([&] { return window.Current() == &pictured; }));
  ASSERT_TRUE(Xdotool({"key", "alt+p"}));
  EXPECT_TRUE(PumpUntil([&] { return presses == 2; }));
  // Alt+F4 asks the window manager to close the window.
  ASSERT_TRUE(Xdotool({"key", "alt+F4"}));
  EXPECT_TRUE(PumpUntil([&] { return windows_->Count() == 0; }));
}

// On the desktop: every window carries its title as its name and the program's class; the program's own
// window is in the task list, a dialog stands with it out of the list, a pop-up is left to no window
// manager. Minimize asks the window manager to minimize the native window; Maximize covers the screen.
TEST_F(KitOnX, ItsWindowsStandOnTheDesktopWithTheirNamesClassAndOwner) {
  display_->SetProgramClass("kitprobe", "Sorvane");
  testing::MinimizeRequests minimizeRequests;
  auto mainOwned = std::make_unique<Window>(Cells(5, 5, 40, 8));
  mainOwned->SetTitle("Kit main window");
  mainOwned->SetSystemMenu(kSystemMenuMain);
  mainOwned->SetInTaskList(true);
  Window& main = *windows_->Add(std::move(mainOwned));
  auto dialogOwned = std::make_unique<Window>(Cells(10, 10, 30, 5), 0, kAdvancedDialog);
  dialogOwned->SetTitle("Kit dialog");
  dialogOwned->SetSystemMenu(kSystemMenuDialog);
  Window& dialog = *windows_->Add(std::move(dialogOwned));
  PopUpMenu menu;
  menu.AddItem(std::make_unique<PopUpItem>("&Item"));
  menu.Open(*windows_, {50, 50});
  ASSERT_TRUE(PumpUntil([&] { return display_->Paints(menu) > 0 && display_->Paints(dialog) > 0; }));
  display_->Settle();

  const unsigned long mainId = display_->NativeId(main), dialogId = display_->NativeId(dialog);
  ASSERT_NE(mainId, 0u);
  for (const auto& [id, title] : {std::pair{mainId, "Kit main window"}, std::pair{dialogId, "Kit dialog"}}) {
    EXPECT_EQ(testing::XpropTexts(id, "WM_NAME"), std::vector<std::string>{title});
    EXPECT_EQ(testing::XpropTexts(id, "_NET_WM_NAME"), std::vector<std::string>{title});
    EXPECT_EQ(testing::XpropTexts(id, "WM_CLASS"), (std::vector<std::string>{"kitprobe", "Sorvane"}));
  }
  EXPECT_NE(testing::Xprop(mainId, "_NET_WM_STATE").find("not found"), std::string::npos);
  EXPECT_NE(testing::Xprop(mainId, "WM_TRANSIENT_FOR").find("not found"), std::string::npos);
  EXPECT_NE(testing::Xprop(dialogId, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
  std::ostringstream owner;
  owner << "0x" << std::hex << mainId;
  EXPECT_NE(testing::Xprop(dialogId, "WM_TRANSIENT_FOR").find(owner.str()), std::string::npos);
  int status = 0;
  EXPECT_NE(RunShell("xwininfo -id " + std::to_string(display_->NativeId(menu)), &status)
                .find("Override Redirect State: yes"),
            std::string::npos);
  menu.Close();
  windows_->Destroy(dialog);
  ASSERT_TRUE(PumpUntil([&] { return windows_->Front() == &main; }));

  // The title bar's buttons, clicked for real.
  auto click = [&](const Region& button) {
    const Point at{main.ScreenPosition().x + button.left + button.Width() / 2,
                   main.ScreenPosition().y + button.top + button.Height() / 2};
    return Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"});
  };
  ASSERT_TRUE(click(main.MinimizeButtonArea()));
  EXPECT_TRUE(minimizeRequests.WaitFor(mainId));
  ASSERT_TRUE(click(main.MaximizeButtonArea()));
  ASSERT_TRUE(PumpUntil([&] { return main.Maximized(); }));
  auto whole = Shot(main, "kit_maximized.png");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width, display_->ScreenWidth());
  EXPECT_EQ(whole->At(display_->ScreenWidth() - 60, Window::kFrameWidth + 2), RgbOf(Colour::Blue));  // its title
  EXPECT_EQ(whole->At(display_->ScreenWidth() / 2, display_->ScreenHeight() - 10), RgbOf(Colour::LightGray));
  ASSERT_TRUE(click(main.MaximizeButtonArea()));
  ASSERT_TRUE(PumpUntil([&] { return !main.Maximized(); }));
  EXPECT_EQ(main.ScreenPosition().x, 5 * kCellWidth);
  EXPECT_EQ(main.Area().Width(), 40 * kCellWidth + 2 * Window::kFrameWidth);
}

}  // namespace
}  // namespace sorvane::kit
