// The BIOS-rules graphical program's data file: KVDPM.DAT as the build packs it, the program's frame that
// refuses to run without it in the directory of its real executable (message 26, ending with -1, the
// engine never opened), the splash in strips, pictures whose headers lie, and Esc closing About and the
// check's results windows of the program as it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/program/data_file.h"
#include "engine/base/le.h"
#include "gui/check_windows.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/headless_display.h"
#include "gui/kit/prompt.h"
#include "gui/kit/storage_format.h"
#include "gui/picture_objects.h"
#include "gui/program.h"
#include "resources/packer/storage_writer.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/disk_image.h"
#include "tests/support/fake_engine.h"

namespace sorvane::usorvd {
namespace {

namespace fs = std::filesystem;

TEST(UsorvdDataFile, ThePackedFileHoldsEveryPictureAndTheHelpTexts) {
  const kit::Storage storage(KVDPM_PATH);
  ASSERT_TRUE(storage.Ok()) << storage.Error();
  EXPECT_EQ(fs::path(KVDPM_PATH).filename(), kDataFileName);
  for (const char* name : kDataPictures) {
    const std::optional<kit::Picture> picture = ReadDataPicture(storage, name);
    ASSERT_TRUE(picture.has_value()) << name;
    EXPECT_EQ(picture->pixels.size(), static_cast<size_t>(picture->width) * picture->height) << name;
  }
  // The splash strips stack into the splash window's frame.
  for (const char* strip : {"SPLASH1", "SPLASH2", "SPLASH3", "SPLASH4"}) {
    EXPECT_EQ(ReadDataPicture(storage, strip)->width, 396) << strip;
    EXPECT_EQ(ReadDataPicture(storage, strip)->height, gui::kSplashStripRows) << strip;
  }
  for (int context : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}) {
    EXPECT_TRUE(storage.Find(kit::kKindHelpText, std::to_string(context)).has_value()) << "help " << context;
  }
}

void Copy(const fs::path& from, const fs::path& to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// The program's frame as usorvd sets it up, on the headless display against the hand-made engine.
struct Program {
  explicit Program(const fs::path& executable) {
    ResetFake();
    DiskInfo* disk = Fake().AddDisk(130, 16, 63);
    Fake().AddPi(disk, kKindFat, 63, 20 * 16 * 63 - 63, 0, 'C', "ONE", gui::testing::kAllOps);
    setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return std::make_unique<kit::HeadlessDisplay>(); };
    setup.executable = executable;
    setup.dataFile = kDataFileName;
    setup.requireDataFile = true;
    setup.variant = DosVariant();
    setup.errorSystem = [this]() -> std::unique_ptr<kit::ErrorSystem> {
      auto owned = std::make_unique<gui::testing::RecordingErrors>();
      errors = owned.get();
      return owned;
    };
  }
  gui::ProgramSetup setup;
  gui::testing::RecordingErrors* errors = nullptr;
};

// Only a sound data file in the directory of the program's executable lets it run, however that
// directory is written; any other ends it with message 26 and -1, the engine never opened.
TEST(UsorvdDataFile, WithoutItsDataFileBesideItTheProgramSaysSoAndEnds) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& program, const fs::path& elsewhere)> place;
    const char* executable;  // relative to the directory that holds program/ and elsewhere/
    bool runs;
  };
  const std::vector<Case> cases = {
      {"beside the program", [](const fs::path& p, const fs::path&) { Copy(KVDPM_PATH, p / kDataFileName); },
       "program/usorvd", true},
      {"beside the program, reached through '..'",
       [](const fs::path& p, const fs::path&) { Copy(KVDPM_PATH, p / kDataFileName); }, "program/sub/../usorvd",
       true},
      {"missing", [](const fs::path&, const fs::path&) {}, "program/usorvd", false},
      {"in another directory, linked from the program's",
       [](const fs::path& p, const fs::path& e) {
         Copy(KVDPM_PATH, e / kDataFileName);
         fs::create_symlink(e / kDataFileName, p / kDataFileName);
       },
       "program/usorvd", false},
      {"a directory of that name",
       [](const fs::path& p, const fs::path&) { fs::create_directory(p / kDataFileName); }, "program/usorvd", false},
      {"cut short",
       [](const fs::path& p, const fs::path&) {
         Copy(KVDPM_PATH, p / kDataFileName);
         fs::resize_file(p / kDataFileName, fs::file_size(p / kDataFileName) / 2);
       },
       "program/usorvd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path root = dir.path(), program = root / "program", elsewhere = root / "elsewhere";
    fs::create_directories(program / "sub");
    fs::create_directories(elsewhere);
    std::ofstream(program / "usorvd") << "program";
    c.place(program, elsewhere);
    Program p(root / c.executable);
    char name[] = "usorvd", nss[] = "/NSS";
    char* argv[] = {name, nss, nullptr};
    gui::Session session(p.setup);
    EXPECT_EQ(session.Start(2, argv), c.runs);
    ASSERT_NE(p.errors, nullptr);  // lives until the session finishes
    if (c.runs) {
      EXPECT_EQ(session.ExitCode(), 0);
      EXPECT_TRUE(p.errors->reports.empty());
    } else {
      EXPECT_EQ(session.ExitCode(), -1);
      ASSERT_EQ(p.errors->reports.size(), 1u);
      EXPECT_NE(p.errors->reports[0].find("Error #26 \nThe KVDPM.DAT file was not found"), std::string::npos)
          << p.errors->reports[0];
      EXPECT_TRUE(Fake().OpenArguments.empty()) << "the engine was opened";
    }
    session.Finish();
  }
}

TEST(UsorvdDataFile, DirectoriesCompareAsPathsNotAsText) {
  TempDir dir;
  const fs::path a = fs::path(dir.path()) / "a";
  fs::create_directories(a / "b");
  fs::create_directory_symlink(a, fs::path(dir.path()) / "link");
  EXPECT_FALSE(gui::DifferentDirectory(a / "usorvd", a / "KVDPM.DAT"));
  EXPECT_FALSE(gui::DifferentDirectory(a / "b" / ".." / "usorvd", a / "KVDPM.DAT"));
  EXPECT_FALSE(gui::DifferentDirectory(fs::path(dir.path()) / "link" / "usorvd", a / "KVDPM.DAT"));
  EXPECT_TRUE(gui::DifferentDirectory(a / "usorvd", a / "b" / "KVDPM.DAT"));
  EXPECT_TRUE(gui::DifferentDirectory(a / "b" / "usorvd", a / "KVDPM.DAT"));
  // A directory whose name only begins like the other's is another directory.
  EXPECT_TRUE(gui::DifferentDirectory(fs::path(dir.path()) / "a2" / "usorvd", a / "KVDPM.DAT"));
}

// The splash is its four strips in a black frame; a strip the data file does not hold leaves its gap.
TEST(UsorvdDataFile, WithoutSplash3TheSplashShowsTheGap) {
  kit::StorageWriter writer;
  const kit::Storage packed(KVDPM_PATH);
  for (const char* name : kDataPictures) {
    if (std::string(name) == "SPLASH3") continue;
    const auto bytes = packed.Find(kit::kKindPicture, name);
    ASSERT_TRUE(bytes.has_value()) << name;
    writer.Add(kit::kKindPicture, name, std::vector<uint8_t>(bytes->begin(), bytes->end()));
  }
  TempDir dir;
  const fs::path program = fs::path(dir.path()) / "usorvd";
  {
    const std::vector<uint8_t> bytes = writer.Bytes();
    std::ofstream out(fs::path(dir.path()) / kDataFileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Program p(program);
  char name[] = "usorvd";
  char* argv[] = {name, nullptr};
  gui::Session session(p.setup);
  ASSERT_TRUE(session.Start(1, argv));
  kit::Window* splash = gui::Gui().splash.Get();
  ASSERT_NE(splash, nullptr);
  std::vector<std::pair<int, bool>> strips;  // top and whether it has its picture
  for (const auto& child : splash->Children()) {
    if (auto* picture = dynamic_cast<gui::PictureObject*>(child.get())) {
      strips.emplace_back(picture->Area().top - splash->Area().top, picture->HasPicture());
    }
  }
  ASSERT_EQ(strips.size(), 5u) << "the frame and four strips";
  EXPECT_FALSE(strips[0].second) << "the frame draws no picture";
  const int frameTop = strips[0].first;
  const std::vector<std::pair<int, bool>> expected = {
      {frameTop + 1, true}, {frameTop + 75, true}, {frameTop + 149, false}, {frameTop + 223, true}};
  const std::vector<std::pair<int, bool>> shown(strips.begin() + 1, strips.end());
  EXPECT_EQ(shown, expected);
  // The minimized windows' icon is the data file's MIN_ICO.
  const auto& display = static_cast<const kit::HeadlessDisplay&>(*gui::Gui().display);
  const std::optional<kit::Picture> icon = ReadDataPicture(packed, "MIN_ICO");
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(display.icon.width, icon->width);
  EXPECT_EQ(display.icon.pixels, icon->pixels);
  session.Finish();
}

// The program as a user drives it: About (Alt+A) and either check's results window (Alt+C) close with Esc,
// as with their OK, and the main window is in front again. A window Esc left open is closed by the test,
// so that the next case starts at the main window.
TEST(UsorvdWindows, EscClosesAboutAndEitherCheckResultsWindow) {
  TempDir dir;
  Copy(KVDPM_PATH, fs::path(dir.path()) / kDataFileName);
  Program p(fs::path(dir.path()) / "usorvd");
  struct Case {
    const char* window;
    char hotKey;
    std::function<int(pi*)> check;  // the engine's check, which opens the results
  };
  const Case cases[] = {
      {"ABOUT_WIN", 'a', nullptr},
      {"W_FAT_CHECK", 'c',
       [](pi* q) {
         gui::OpenFatCheckResults(FatCheckResult{}, q);
         return 0;
       }},
      {"W_HPFS_CHECK", 'c',
       [](pi* q) {
         gui::OpenHpfsCheckResults(HpfsCheckResult{}, q);
         return 0;
       }},
  };
  char name[] = "usorvd", nss[] = "/NSS";
  char* argv[] = {name, nss, nullptr};
  gui::Session session(p.setup);
  ASSERT_TRUE(session.Start(2, argv));
  auto& display = static_cast<kit::HeadlessDisplay&>(*gui::Gui().display);
  size_t next = 0;
  enum class Stage { Open, Esc, Look } stage = Stage::Open;
  std::vector<std::string> opened, inFrontAfterEsc;
  display.SetIdle([&] {
    kit::WindowManager& windows = *gui::Gui().windows;
    kit::Window* main = gui::Gui().mainWindow.Get();
    if (!main || !windows.Contains(main) || next > std::size(cases)) return false;
    if (next == std::size(cases)) {
      gui::Gui().events->Put(kit::TargetedEvent(kit::kEventClose, main->Self()));
      ++next;
      return true;
    }
    const Case& c = cases[next];
    kit::Window* front = windows.Front();
    switch (stage) {
      case Stage::Open:
        if (c.check) Fake().Check = c.check;
        display.Script(kit::CharEvent(c.hotKey, kit::kModAlt));
        stage = Stage::Esc;
        return true;
      case Stage::Esc:
        opened.push_back(front->Identifier());
        display.Script(kit::KeyEvent(kit::Key::Esc));
        stage = Stage::Look;
        return true;
      case Stage::Look:
        inFrontAfterEsc.push_back(front->Identifier());
        if (front != main) gui::Gui().events->Put(kit::TargetedEvent(kit::kEventClose, front->Self()));
        stage = Stage::Open;
        ++next;
        return true;
    }
    return false;
  });
  for (int steps = 0; steps < 10000 && session.Step(true); ++steps) {
  }
  session.Finish();
  EXPECT_EQ(opened, (std::vector<std::string>{"ABOUT_WIN", "W_FAT_CHECK", "W_HPFS_CHECK"}));
  EXPECT_EQ(inFrontAfterEsc, (std::vector<std::string>{"PARTITION_WINDOW", "PARTITION_WINDOW", "PARTITION_WINDOW"}));
  EXPECT_EQ(next, std::size(cases) + 1) << "the program ended before the main window was closed";
}

// Each of the legend's swatches, 12 by 16 pixels in a black outline, stands on its label's line, left of
// the label, and inside the legend.
TEST(UsorvdWindows, LegendSwatchesStandOnTheirLabelsLines) {
  gui::Gui().variant = DosVariant();
  kit::HeadlessDisplay display;
  gui::LegendWindow legend(kit::Pixels(100, 50, 270, 60), display);
  legend.Layout();
  display.PaintNow(legend);
  std::vector<kit::Region> swatches;
  for (const kit::DrawCall& call : display.calls) {
    if (call.kind == kit::DrawCall::Kind::Outline && call.colour == kit::Colour::Black && call.region.Width() == 12) {
      swatches.push_back(call.region);
    }
  }
  gui::Gui().variant = {};
  ASSERT_EQ(swatches.size(), 6u);
  size_t label = 0;
  for (const auto& child : legend.Children()) {
    auto* prompt = dynamic_cast<kit::Prompt*>(child.get());
    if (!prompt) continue;
    ASSERT_LT(label, swatches.size());
    const kit::Region& swatch = swatches[label++];
    const kit::Region line = kit::RegionOf(prompt->Area().left, prompt->Area().top, prompt->Area().Width(),
                                           display.TextHeight());
    SCOPED_TRACE(prompt->Text());
    EXPECT_EQ(swatch.Height(), 16);
    EXPECT_GE((swatch.top + swatch.bottom) / 2, line.top);
    EXPECT_LE((swatch.top + swatch.bottom) / 2, line.bottom);
    EXPECT_LT(swatch.right, line.left);
    EXPECT_LE(swatch.bottom, legend.Area().bottom);
  }
  EXPECT_EQ(label, swatches.size());
}

// A picture object whose header lies is not read: nothing is allocated for it and nothing drawn.
TEST(UsorvdDataFile, PicturesWithLyingHeadersCannotBeRead) {
  struct Case {
    const char* name;
    int width, height;
    size_t pixelBytes;
    uint8_t pixel;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"sound", 3, 2, 6, 15, true},
      {"transparent pixels", 1, 1, 1, 255, true},
      {"largest side", 4096, 1, 4096, 0, true},
      {"zero width", 0, 2, 6, 1, false},
      {"negative height", 2, -2, 8, 1, false},
      {"wider than 4096", 4097, 1, 4097, 1, false},
      {"taller than 4096", 1, 4097, 4097, 1, false},
      {"more pixels than the object holds", 300, 300, 1000, 1, false},
      {"header cut short", 0, 0, 0, 0, false},
      {"a pixel that is no colour", 2, 1, 2, 16, false},
  };
  // Objects are named by their row.
  auto nameOf = [&cases](const Case& c) { return "P" + std::to_string(&c - cases.data()); };
  kit::StorageWriter writer;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(4 + c.pixelBytes, c.pixel);
    PutLe16(bytes.data(), 0, static_cast<uint16_t>(c.width));
    PutLe16(bytes.data(), 2, static_cast<uint16_t>(c.height));
    if (std::string(c.name) == "header cut short") bytes.resize(3);
    ASSERT_TRUE(writer.Add(kit::kKindPicture, nameOf(c), bytes)) << c.name;
  }
  const kit::Storage storage = kit::Storage::FromBytes(writer.Bytes());
  ASSERT_TRUE(storage.Ok()) << storage.Error();
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDataPicture(storage, nameOf(c)).has_value(), c.readable) << c.name;
  }
  EXPECT_FALSE(ReadDataPicture(storage, "SPLASH3").has_value()) << "a picture the file does not hold";
}

}  // namespace
}  // namespace sorvane::usorvd
