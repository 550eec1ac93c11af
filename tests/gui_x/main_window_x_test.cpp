// kvsorv's frame on the FLTK display under Xvfb with the real engine on the classic test disk: the main
// window read back from the X server as a PNG and probed at points computed from the layout (box colours,
// the sunken current box, the legend swatches), and its rows against the disk's own figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/base/switches.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/kit/prompt.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"
#include "gui/program.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"

namespace sorvane::gui::testing {
namespace {

using kit::Colour;
using kit::RgbOf;
using kit::testing::CaptureScreen;
using kit::testing::Screenshot;

class MainWindowOnX : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> images) {
    setup_.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
    setup_.executable = KVSORV_PATH;
    session_ = std::make_unique<Session>(setup_);
    arguments_ = {"kvsorv", "/NSS"};
    arguments_.insert(arguments_.end(), images.begin(), images.end());
    for (std::string& a : arguments_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    AddProgramSwitch("NSS");
    ASSERT_TRUE(session_->Start(static_cast<int>(arguments_.size()), argv_.data()));
    auto* display = static_cast<kit::FltkDisplay*>(Gui().display);
    ASSERT_TRUE(WaitFor(
        [&] {
          kit::Window* main = Gui().mainWindow.Get();
          return main && Gui().windows->Contains(main) && display->Paints(*main) > 0;
        },
        [&] { Step(); }));
  }
  void TearDown() override {
    if (session_) session_->Finish();
  }
  void Step() {
    session_->Step(false);
    Gui().display->Wait(10);
  }
  // The main window as the X server shows it, kept as a PNG.
  Screenshot Shot(const std::string& name) {
    kit::Window& main = *Gui().mainWindow.Get();
    // Every pending paint on the screen first.
    Gui().display->Settle();
    const kit::Point at = main.ScreenPosition();
    auto shot = CaptureScreen(at.x, at.y, main.Area().Width(), main.Area().Height());
    EXPECT_TRUE(shot);
    if (!shot) return {};
    EXPECT_TRUE(shot->WritePng(ScreenshotPath(name)));
    return *shot;
  }
  kit::Rgb At(const Screenshot& shot, int x, int y) {
    const kit::Point at = Gui().mainWindow->ScreenPosition();
    return shot.At(at.x + x, at.y + y);
  }

  TempDir dir_;
  ProgramSetup setup_;
  std::unique_ptr<Session> session_;
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
};

TEST_F(MainWindowOnX, DrawsTheClassicDiskToScaleWithItsRowsAndLegend) {
  const std::string image = dir_.File("classic.img");
  BuildClassicDisk(image, false);
  Start({image});

  // The rows are the disk's partitions with the sizes the table gives them.
  PartitionList& list = *FindPartitionList();
  ASSERT_EQ(list.RowCount(), 7);
  struct Expected {
    int index;
    char letter;
    const char* label;
    uint32_t sectors;
  } rows[] = {// Letters in the DOS order: the first primary, then the logical ones; no other primary.
              {1, 'C', "BIGFAT", ClassicDisk::kP1Size}, {2, '#', "SMALL12", ClassicDisk::kP2Size},
              {3, '#', "", ClassicDisk::kExtSize},       {4, 'D', "LOGIC16", ClassicDisk::kL5Size},
              {5, 'E', "LOGIC12", ClassicDisk::kL6Size}};
  for (const Expected& e : rows) {
    auto* row = list.Find<ListRow>(RowIdentifier(e.index));
    ASSERT_NE(row, nullptr) << e.index;
    EXPECT_EQ(row->Row().DriveLetter, e.letter) << e.index;
    EXPECT_EQ(std::string(row->Row().Label).rfind(e.label, 0), 0u) << row->Row().Label;
    EXPECT_EQ(std::string(row->Row().SizeMb), MegabyteText(e.sectors)) << e.index;
  }

  const Screenshot shot = Shot("kvsorv_main.png");
  PartitionBar& bar = *Gui().bar.Get();
  ASSERT_EQ(bar.Boxes().size(), 7u);
  for (const BarBox& box : bar.Boxes()) {
    SCOPED_TRACE(box.index);
    const kit::Region r = bar.BoxArea(box);
    // Inside the frame, left of any label; for the extended box, above its logical boxes.
    EXPECT_EQ(At(shot, r.left + 3, r.top + 3), RgbOf(BoxColour(box.kind, box.flags)));
    // The current box is sunken (dark gray outer edge), the others are outlined in black.
    EXPECT_EQ(At(shot, r.left + 1, r.top), RgbOf(box.index == CurrentPartition ? Colour::DarkGray : Colour::Black));
  }
  // The legend's swatches at their centres: FAT, HPFS, Extended in the first column.
  kit::Window& legend = *Gui().mainWindow->Find<kit::Window>("LEGEND");
  const kit::Region l = legend.Area();
  EXPECT_EQ(At(shot, l.left + 7, l.top + 5 + 8), RgbOf(Colour::LightGreen));
  const int d = (l.Height() - 58) / 2;
  EXPECT_EQ(At(shot, l.left + 7, l.top + d + 21 + 8), RgbOf(Colour::LightBlue));
  EXPECT_EQ(At(shot, l.left + 7, l.top + 2 * d + 37 + 8), RgbOf(Colour::LightCyan));
  // The selected row is highlighted.
  const kit::Region row = list.FindObject("LBSTRING_1")->Area();
  EXPECT_EQ(At(shot, row.right - 4, row.top + 2), RgbOf(kit::kPaletteHighlight.background));

  // Selecting the fourth partition moves the sunken frame there.
  list.SelectIndex(4);
  const Screenshot after = Shot("kvsorv_logical_selected.png");
  const kit::Region fourth = bar.BoxArea(bar.Boxes()[3]);
  EXPECT_EQ(At(after, fourth.left + 1, fourth.top), RgbOf(Colour::DarkGray));
  const kit::Region first = bar.BoxArea(bar.Boxes()[0]);
  EXPECT_EQ(At(after, first.left + 1, first.top), RgbOf(Colour::Black));

  // Info on the first volume: the engine's figures in the information window.
  list.SelectIndex(1);
  Gui().mainWindow->Find<kit::Button>("INFO_BUTN")->Activate(kit::kLogicalSelect);
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Find("W_FAT_INFO") != nullptr; }, [&] { Step(); }));
  kit::Window& info = *Gui().windows->Find("W_FAT_INFO");
  auto shows = [&](const std::string& text) {
    return std::any_of(info.Children().begin(), info.Children().end(), [&](const auto& child) {
      auto* prompt = dynamic_cast<kit::Prompt*>(child.get());
      return prompt && prompt->Text() == text;
    });
  };
  EXPECT_TRUE(shows(Grouped(ClassicDisk::kP1Size)));
  EXPECT_TRUE(shows(Grouped(ClassicDisk::kP1Start)));
  Gui().display->Settle();
  const kit::Point at = info.ScreenPosition();
  auto infoShot = CaptureScreen(at.x, at.y, info.Area().Width(), info.Area().Height());
  ASSERT_TRUE(infoShot);
  EXPECT_TRUE(infoShot->WritePng(ScreenshotPath("kvsorv_fat_info.png")));
  Gui().windows->Destroy(info);

  // Check on the first volume: the engine's walk, then its results in a window of their own.
  Gui().mainWindow->Find<kit::Button>("CHECK_BUTN")->Activate(kit::kLogicalSelect);
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Find("W_FAT_CHECK") != nullptr; }, [&] { Step(); }));
  EXPECT_EQ(Gui().windows->Find("W_CHECKING_PROGRESS"), nullptr);
  kit::Window& results = *Gui().windows->Find("W_FAT_CHECK");
  Gui().display->Settle();
  const kit::Point checkAt = results.ScreenPosition();
  auto checkShot = CaptureScreen(checkAt.x, checkAt.y, results.Area().Width(), results.Area().Height());
  ASSERT_TRUE(checkShot);
  EXPECT_TRUE(checkShot->WritePng(ScreenshotPath("kvsorv_fat_check.png")));
}

TEST_F(MainWindowOnX, FourDisksGiveFourDriveButtonsAndARealClickSwitchesDisks) {
  std::vector<std::string> images;
  for (int i = 0; i < 4; ++i) images.push_back(dir_.File("disk" + std::to_string(i) + ".img"));
  BuildClassicDisk(images[0], false);
  BuildClassicTable(images[1]);
  MakeSparseImage(images[2], 32ull << 20);
  MakeSparseImage(images[3], 32ull << 20);
  Start(images);
  kit::Window& main = *Gui().mainWindow.Get();
  for (int k = 1; k <= 4; ++k) EXPECT_NE(main.FindObject("B_DRIVE_" + std::to_string(k)), nullptr) << k;
  const Screenshot drives = Shot("kvsorv_four_drives.png");
  // Text is drawn in a second session of the process too: "Drive 4" has its black letters.
  const kit::Region label = main.FindObject("P_DRIVE_4")->Area();
  int black = 0;
  for (int y = label.top; y <= label.bottom; ++y) {
    for (int x = label.left; x <= label.right; ++x) black += At(drives, x, y) == RgbOf(Colour::Black);
  }
  EXPECT_GT(black, 20);

  kit::Object& second = *main.FindObject("B_DRIVE_2");
  const kit::Point at = main.ScreenPosition();
  const kit::Region r = second.Area();
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(at.x + (r.left + r.right) / 2),
                       std::to_string(at.y + (r.top + r.bottom) / 2), "click", "1"},
                      [&] { Step(); }));
  EXPECT_TRUE(WaitFor([] { return CurrentDisk == 2; }, [&] { Step(); }));
  // The second disk holds the table without volumes: its rows say so.
  auto* row = FindPartitionList()->Find<ListRow>(RowIdentifier(1));
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->Row().Status, "Unformatted");
  const Screenshot shot = Shot("kvsorv_second_drive.png");
  PartitionBar& bar = *Gui().bar.Get();
  const kit::Region box = bar.BoxArea(bar.Boxes()[0]);
  EXPECT_EQ(At(shot, box.left + 3, box.top + 3), RgbOf(Colour::White));
}

}  // namespace
}  // namespace sorvane::gui::testing
