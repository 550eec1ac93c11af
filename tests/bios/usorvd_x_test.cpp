// usorvd's frame on the FLTK display under Xvfb with the engine on the BIOS-rules layer: the main window
// read back from the X server with the drive pictures of KVDPM.DAT (the selected drive's light on, the
// other's off), the legend's swatches on their labels' lines, About's picture whole beside its text; a break
// signal that ends it once a resize can no longer be stopped; and the program itself: its data file, its
// windows on the desktop and the break signals that end it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "dos/program/data_file.h"
#include "engine/base/switches.h"
#include "engine/host/break_signals.h"
#include "frontend/cancel_notices.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/colour.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/kit/number_field.h"
#include "gui/kit/prompt.h"
#include "gui/program.h"
#include "tests/gui_engine/watched_disk.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_kit_x/x_input.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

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

// usorvd in this process on the FLTK display, with its data file beside the real executable.
class UsorvdWindowsOnX : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& images) {
    setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
    setup.executable = USORVD_PATH;
    setup.dataFile = kDataFileName;
    setup.requireDataFile = true;
    setup.variant = DosVariant();
    setup.programName = "usorvd";
    AddProgramSwitch("NSS");
    argv.clear();
    arguments = {"usorvd", "/NSS"};
    arguments.insert(arguments.end(), images.begin(), images.end());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    session = std::make_unique<gui::Session>(setup);
    ASSERT_TRUE(session->Start(static_cast<int>(arguments.size()), argv.data()));
    auto* display = static_cast<kit::FltkDisplay*>(gui::Gui().display);
    ASSERT_TRUE(WaitFor(
        [&] {
          kit::Window* main = gui::Gui().mainWindow.Get();
          return main && gui::Gui().windows->Contains(main) && display->Paints(*main) > 0;
        },
        [this] { Step(); }));
  }
  void TearDown() override {
    if (session) session->Finish();
  }
  void Step() {
    session->Step(false);
    gui::Gui().display->Wait(10);
  }
  // The window as the server shows it, once every paint is on the screen, kept as a PNG.
  Screenshot Shot(kit::Window& window, const std::string& name) {
    gui::Gui().display->Settle();
    const kit::Point at = window.ScreenPosition();
    auto shot = CaptureScreen(at.x, at.y, window.Area().Width(), window.Area().Height());
    EXPECT_TRUE(shot);
    if (!shot) return {};
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(shot->WritePng(std::string(SCREENSHOT_DIR) + "/" + name));
    return *shot;
  }

  gui::ProgramSetup setup;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::unique_ptr<gui::Session> session;
};

TEST_F(UsorvdWindowsOnX, TheMainWindowShowsTheDrivePicturesOfItsDataFileAndItsLegendRowByRow) {
  TempDir dir;
  const std::string first = dir.File("first.img"), second = dir.File("second.img");
  RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(first) + " >/dev/null 2>&1");
  MakeSparseImage(second, 32ull << 20);
  Start({first, second});
  kit::Window& main = *gui::Gui().mainWindow.Get();
  const kit::Point at = main.ScreenPosition();
  const Screenshot shot = Shot(main, "usorvd_main.png");

  // DRIVE_ACTIVE has its light on (light green, a colour nothing else near it has), DRIVE_INACT off.
  kit::Object* active = main.FindObject("B_DRIVE_1");
  kit::Object* inactive = main.FindObject("B_DRIVE_2");
  ASSERT_TRUE(active && inactive);
  EXPECT_EQ(CurrentDisk, 1);
  EXPECT_GT(CountColour(shot, at, active->Area(), kit::Colour::LightGreen), 0);
  EXPECT_EQ(CountColour(shot, at, inactive->Area(), kit::Colour::LightGreen), 0);

  // Each swatch of the legend stands on its label's line, left of it, and the last row ends inside the
  // legend, above the Partitions group.
  kit::Window& legend = *main.Find<kit::Window>("LEGEND");
  const std::pair<const char*, kit::Colour> swatches[] = {
      {"FAT", kit::Colour::LightGreen}, {"HPFS", kit::Colour::LightBlue}, {"Extended", kit::Colour::LightCyan},
      {"Free", kit::Colour::DarkGray},  {"Other", kit::Colour::Cyan},     {"Unformatted", kit::Colour::White}};
  const int textHeight = gui::Gui().display->TextHeight();
  size_t labels = 0;
  for (const auto& child : legend.Children()) {
    auto* label = dynamic_cast<kit::Prompt*>(child.get());
    if (!label) continue;
    ASSERT_LT(labels, std::size(swatches));
    const auto& [text, colour] = swatches[labels++];
    SCOPED_TRACE(text);
    EXPECT_EQ(label->Text(), text);
    const kit::Region r = label->Area();
    for (int y : {r.top + textHeight / 3, r.top + textHeight / 2, r.top + 2 * textHeight / 3}) {
      EXPECT_EQ(shot.At(at.x + r.left - 10, at.y + y), kit::RgbOf(colour)) << "line " << y - r.top;
    }
  }
  EXPECT_EQ(labels, std::size(swatches));
  const kit::Region group = main.FindObject("G_PARTITIONS")->Area();
  const int frame = group.top + textHeight / 2;
  const int x = at.x + legend.Area().left + 7;
  for (int y = legend.Area().bottom + 1; y < frame; ++y) {
    EXPECT_EQ(shot.At(x, at.y + y), kit::RgbOf(kit::Colour::LightGray)) << y;
  }
  EXPECT_EQ(shot.At(x, at.y + frame), kit::RgbOf(kit::Colour::DarkGray));
  EXPECT_EQ(shot.At(x, at.y + frame + 1), kit::RgbOf(kit::Colour::White));
}

// About: the data file's picture is drawn whole, and the text stands beside it, none of it over the picture.
TEST_F(UsorvdWindowsOnX, AboutLaysItsTextBesideThePicture) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(image) + " >/dev/null 2>&1");
  Start({image});
  gui::Gui().mainWindow->FindObject("MAIN_ABOUT_BUTN")->Activate(kit::kLogicalSelect);
  ASSERT_TRUE(WaitFor([] { return gui::Gui().windows->Find("ABOUT_WIN") != nullptr; }, [this] { Step(); }));
  kit::Window& about = *gui::Gui().windows->Find("ABOUT_WIN");
  const std::optional<kit::Picture> picture = ReadDataPicture(*gui::Gui().storage, "KVABOUT");
  ASSERT_TRUE(picture);
  const kit::Region shown = about.FindObject("ABOUT_BITMAP")->Area();
  EXPECT_GE(shown.Width(), picture->width);
  EXPECT_GE(shown.Height(), picture->height);
  size_t lines = 0;
  for (const auto& child : about.Children()) {
    if (dynamic_cast<kit::Prompt*>(child.get())) {
      ++lines;
      EXPECT_GT(child->Area().left, shown.left + picture->width) << dynamic_cast<kit::Prompt*>(child.get())->Text();
    }
  }
  EXPECT_EQ(lines, 10u);
  const Screenshot shot = Shot(about, "usorvd_about.png");
  const kit::Point at = about.ScreenPosition();
  int differing = 0;
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) {
      const uint8_t pixel = picture->pixels[static_cast<size_t>(y) * picture->width + x];
      if (pixel == kit::kTransparentPixel) continue;
      differing += shot.At(at.x + shown.left + x, at.y + shown.top + y) != kit::RgbOf(static_cast<kit::Colour>(pixel));
    }
  }
  EXPECT_EQ(differing, 0);
}

// A kill or a closed terminal once a resize of the first volume can no longer be stopped (the partition
// marked in progress): the resize runs to its end, and usorvd says, as Ctrl-C would, that the change could no
// longer be stopped and was completed, then that the machine must restart; both on the standard error
// stream, as the program ends without waiting for anyone.
TEST_F(UsorvdWindowsOnX, ABreakPastThePointOfNoReturnSaysTheChangeWasCompletedBeforeTheRestartNotice) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(image) + " >/dev/null 2>&1");
    const Manifest before = ReadManifest(image, 63);
    bool raised = false;
    ScopedDeviceWrapper breaking([&](int, std::unique_ptr<SectorDevice> device) -> std::unique_ptr<SectorDevice> {
      return std::make_unique<sorvane::testing::WatchedDisk>(
          std::move(device), [&](bool write, uint32_t first, uint32_t, const uint8_t* bytes) {
            if (!raised && write && sorvane::testing::MarksInProgress(first, bytes)) {
              raised = true;
              raise(signalNumber);
            }
          });
    });
    setup.breakDescriptor = host::BreakWakeDescriptor;
    ::testing::internal::CaptureStderr();
    Start({image});
    gui::Gui().mainWindow->FindObject("RESIZE_BUTN")->Activate(kit::kLogicalSelect);
    ASSERT_TRUE(WaitFor([] { return gui::Gui().windows->Find("RESIZE_WIN") != nullptr; }, [this] { Step(); }));
    kit::Window& dialog = *gui::Gui().windows->Find("RESIZE_WIN");
    auto* size = dialog.Find<kit::NumberField>("RESIZE_NEW_SIZE");
    size->SetValue(20);
    size->CallUser(kit::Event{}, kit::kLogicalSelect);
    dialog.FindObject("RESIZE_OK_BUTN")->Activate(kit::kLogicalSelect);
    EXPECT_TRUE(WaitFor([this] { return !session->Step(false); }, {}));
    session->Finish();
    session.reset();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(raised) << "the resize never marked its partition";
    const size_t told = errors.find(std::string(kChangeCompletedDespiteCancel) + "\n");
    ASSERT_NE(told, std::string::npos) << errors;
    EXPECT_EQ(errors.find(kChangeCompletedDespiteCancel, told + 1), std::string::npos) << errors;
    EXPECT_NE(errors.find("Restart the machine so that DOS sees the changes", told), std::string::npos) << errors;
    const std::vector<DumpEntry> table = SfdiskDump(image);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0].type, 0x04);  // FAT16 under 32 MB, no longer marked
    EXPECT_LT(table[0].size, 60u * 16 * 63);
    ExpectVolumeIntact(image, 63, static_cast<uint32_t>(table[0].size), before);
  }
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

// On the desktop usorvd's windows carry its own name in their class, the credits box's title is whole, and
// a kill, a closed terminal or Ctrl-C at the main window ends it as Exit does.
TEST(UsorvdOnTheDesktop, ItsWindowsCarryItsNameAndABreakSignalEndsIt) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(image) + " >/dev/null 2>&1");
  int run = 0;
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    gui::testing::RunningProgram program(USORVD_PATH, {"/NSS", image}, dir.File("trace" + std::to_string(++run)));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_EXIT_BUTN@"})) << program.Trace();
    if (run == 1) {
      const unsigned long main = kit::testing::WindowNamed("usorvd", "Sorvane by Tandrel");
      ASSERT_NE(main, 0u);
      EXPECT_EQ(kit::testing::XpropTexts(main, "WM_CLASS"), (std::vector<std::string>{"usorvd", "Sorvane"}));
      EXPECT_NE(kit::testing::Xprop(main, "_NET_WM_STATE").find("not found"), std::string::npos);
      ASSERT_TRUE(kit::testing::Xdotool({"key", "shift+p"}));
      ASSERT_TRUE(program.WaitForTrace({"^MESSAGE_WIN["})) << program.Trace();
      const unsigned long credits = kit::testing::WindowNamed("usorvd", "Thanks for buying Sorvane!");
      ASSERT_NE(credits, 0u);
      EXPECT_NE(kit::testing::Xprop(credits, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
      ASSERT_TRUE(kit::testing::Xdotool({"key", "Return"}));
      ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
    }
    program.Signal(signalNumber);
    EXPECT_EQ(program.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace sorvane::usorvd
