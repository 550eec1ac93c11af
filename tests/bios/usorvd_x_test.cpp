// usorvd's frame on the FLTK display under Xvfb with the engine on the BIOS-rules layer: the main window
// read back from the X server with the drive pictures of KVDPM.DAT (the selected drive's light on, the
// other's off), and the drives listed by the BIOS rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos/program/data_file.h"
#include "engine/switches.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/colour.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/program.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_input.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/disk_image.h"

namespace sorvane::usorvd {
namespace {

using kit::testing::CaptureScreen;
using kit::testing::Screenshot;
using kit::testing::WaitFor;

// Pixels of the colour inside the region of the window's screenshot.
int CountColour(const Screenshot& shot, const kit::Point& window, const kit::Region& r, kit::Colour colour) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) count += shot.At(window.x + x, window.y + y) == kit::RgbOf(colour);
  }
  return count;
}

TEST(UsorvdOnX, TheMainWindowShowsTheDrivePicturesOfItsDataFile) {
  TempDir dir;
  const std::string first = dir.File("first.img"), second = dir.File("second.img");
  RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(first) + " >/dev/null 2>&1");
  MakeSparseImage(second, 32ull << 20);

  gui::ProgramSetup setup;
  setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
  setup.executable = USORVD_PATH;
  setup.dataFile = kDataFileName;
  setup.requireDataFile = true;
  setup.variant = DosVariant();
  AddProgramSwitch("NSS");
  std::vector<std::string> arguments = {"usorvd", "/NSS", first, second};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  gui::Session session(setup);
  ASSERT_TRUE(session.Start(static_cast<int>(arguments.size()), argv.data()));
  auto step = [&] {
    session.Step(false);
    gui::Gui().display->Wait(10);
  };
  auto* display = static_cast<kit::FltkDisplay*>(gui::Gui().display);
  ASSERT_TRUE(WaitFor(
      [&] {
        kit::Window* main = gui::Gui().mainWindow.Get();
        return main && gui::Gui().windows->Contains(main) && display->Paints(*main) > 0;
      },
      step));
  for (int i = 0; i < 20; ++i) step();
  kit::Window& main = *gui::Gui().mainWindow.Get();
  const kit::Point at = main.ScreenPosition();
  auto shot = CaptureScreen(at.x, at.y, main.Area().Width(), main.Area().Height());
  ASSERT_TRUE(shot);
  std::filesystem::create_directories(SCREENSHOT_DIR);
  EXPECT_TRUE(shot->WritePng(std::string(SCREENSHOT_DIR) + "/usorvd_main.png"));

  // DRIVE_ACTIVE has its light on (light green, a colour nothing else near it has), DRIVE_INACT off.
  kit::Object* active = main.FindObject("B_DRIVE_1");
  kit::Object* inactive = main.FindObject("B_DRIVE_2");
  ASSERT_TRUE(active && inactive);
  EXPECT_EQ(CurrentDisk, 1);
  EXPECT_GT(CountColour(*shot, at, active->Area(), kit::Colour::LightGreen), 0);
  EXPECT_EQ(CountColour(*shot, at, inactive->Area(), kit::Colour::LightGreen), 0);
  session.Finish();
}

// The program itself, copied into a directory of its own: without its data file beside it (missing, or a
// link to one elsewhere) it shows message 26, and once the message is acknowledged it ends with 255; with
// it, it runs until Alt+F4; without an X display it ends at once with 0.
TEST(UsorvdOnX, TheProgramEndsWith255WithoutItsDataFile) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path& program, const fs::path& elsewhere)> place;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&, const fs::path&) {}, 255},
      {"linked from another directory",
       [](const fs::path& p, const fs::path& e) {
         fs::copy_file(KVDPM_PATH, e / kDataFileName);
         fs::create_symlink(e / kDataFileName, p / kDataFileName);
       },
       255},
      {"beside it", [](const fs::path& p, const fs::path&) { fs::copy_file(KVDPM_PATH, p / kDataFileName); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path program = fs::path(dir.path()) / "program", elsewhere = fs::path(dir.path()) / "elsewhere";
    fs::create_directories(program);
    fs::create_directories(elsewhere);
    fs::copy_file(USORVD_PATH, program / "usorvd");
    c.place(program, elsewhere);
    const std::string image = dir.File("disk.img");
    MakeSparseImage(image, 32ull << 20);
    gui::testing::RunningProgram running((program / "usorvd").string(), {"/NSS", image}, dir.File("trace"));
    if (c.exitStatus == 255) {
      ASSERT_TRUE(running.WaitForTrace({"["})) << running.Trace();
      EXPECT_EQ(running.Trace().find("PARTITION_WINDOW"), std::string::npos) << "the program went on";
      ASSERT_TRUE(kit::testing::Xdotool({"key", "Return"}));
    } else {
      ASSERT_TRUE(running.WaitForTrace({"^PARTITION_WINDOW["})) << running.Trace();
      ASSERT_TRUE(kit::testing::Xdotool({"key", "alt+F4"}));
    }
    EXPECT_EQ(running.WaitForExit(), c.exitStatus);
  }
  int status = -1;
  RunShell("env -u DISPLAY " + std::string(USORVD_PATH) + " /NSS >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << "without a display";
}

}  // namespace
}  // namespace sorvane::usorvd
