// The main window against the hand-made engine: rows, drive buttons, which commands are enabled, the
// keyboard's way through the window, the empty and the missing disks, and the operation guard.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/check_windows.h"
#include "gui/commands.h"
#include "gui/main_window.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

using kit::Key;
using kit::kModShift;

class MainWindowTest : public GuiTest {};

TEST_F(MainWindowTest, ListsEveryRowOfTheDiskAsTheSharedRowsGiveThem) {
  AddClassicDisk();
  OpenMainWindow();
  PartitionList* list = FindPartitionList();
  ASSERT_NE(list, nullptr);
  // Seven listed entries: the records of extended boot records are left out.
  ASSERT_EQ(list->RowCount(), 7);
  for (int i = 1; i <= 7; ++i) {
    auto* row = list->Find<ListRow>(RowIdentifier(i));
    ASSERT_NE(row, nullptr) << i;
    RowInfo expected{};
    ASSERT_EQ(GetPartitionRow(1, static_cast<uint16_t>(i), nullptr, &expected), 0);
    EXPECT_STREQ(row->Row().KindName, expected.KindName);
    EXPECT_STREQ(row->Row().SizeMb, expected.SizeMb);
    EXPECT_EQ(row->Row().DriveLetter, expected.DriveLetter);
  }
  EXPECT_EQ(list->Current(), list->FindObject("LBSTRING_1"));

  // A row drawn: letter, label and size in their columns; a failed check in place of used and free.
  display.calls.clear();
  display.PaintNow(Main());
  // Where the list (not the bar above it) drew a text.
  auto drawnAt = [&](const std::string& text) {
    for (const auto& call : display.calls) {
      if (call.kind == kit::DrawCall::Kind::Text && call.text == text && list->Area().Contains({call.region.left, call.region.top}))
        return call.region.left;
    }
    return -1;
  };
  const int rowLeft = list->FindObject("LBSTRING_1")->Area().left;
  EXPECT_EQ(drawnAt("C:"), rowLeft);
  EXPECT_EQ(drawnAt("BIGFAT"), rowLeft + 2 * kit::kCellWidth);
  EXPECT_EQ(drawnAt("Check Failed"), -1);  // the sixth row is below the visible three
  list->SelectIndex(6);
  display.calls.clear();
  display.PaintNow(Main());
  EXPECT_EQ(drawnAt("Check Failed"), rowLeft + 52 * kit::kCellWidth);
  EXPECT_EQ(drawnAt("E:"), rowLeft + 4 * kit::kCellWidth);  // logical: indented
}

TEST_F(MainWindowTest, CommandsFollowTheSelectedPartitionOnButtonsAndMenuItems) {
  AddClassicDisk();
  Fake().Move = {0, 0, 1008};
  OpenMainWindow();
  struct Case {
    int index;
    bool check, info, move, resize, convert;
    const char* moveLabel;
    const char* resizeLabel;
  } cases[] = {
      {1, true, true, true, true, true, "&Move", "&Resize"},
      {3, false, false, true, true, false, "< Re&size", "&Resize >"},   // the extended partition
      {5, true, false, false, false, false, "&Move", "&Resize"},         // check failed: only Check
      {6, false, false, false, false, false, "&Move", "&Resize"},        // free space
      {2, true, true, true, true, true, "&Move", "&Resize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    FindPartitionList()->SelectIndex(c.index);
    EXPECT_EQ(CurrentPartition, c.index);
    const std::pair<const char*, const char*> commands[] = {
        {"CHECK_BUTN", "CHECK_ITEM"}, {"INFO_BUTN", "INFO_ITEM"}, {"MOVE_BUTN", "MOVE_ITEM"},
        {"RESIZE_BUTN", "RESIZE_ITEM"}, {"CONVERT_BUTN", "CONVERT_ITEM"}};
    const bool expected[] = {c.check, c.info, c.move, c.resize, c.convert};
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(Enabled(commands[k].first), expected[k]) << commands[k].first;
      EXPECT_EQ(Enabled(commands[k].second), expected[k]) << commands[k].second;
    }
    EXPECT_EQ(ButtonNamed("MOVE_BUTN").Text(), c.moveLabel);
    EXPECT_EQ(ButtonNamed("MOVE_ITEM").Text(), c.moveLabel);
    EXPECT_EQ(ButtonNamed("RESIZE_BUTN").Text(), c.resizeLabel);
    EXPECT_EQ(ButtonNamed("RESIZE_ITEM").Text(), c.resizeLabel);
  }
  // Limits decide Move and Resize: no room on either side, smallest equal to largest.
  Fake().Move = {0, 0, 0};
  Fake().Resize = {500, 500};
  FindPartitionList()->SelectIndex(1);
  EXPECT_FALSE(Enabled("MOVE_BUTN"));
  EXPECT_FALSE(Enabled("RESIZE_BUTN"));
  EXPECT_TRUE(Enabled("CHECK_BUTN"));
}

TEST_F(MainWindowTest, DriveButtonsSwitchDisksAndAnEmptyDiskOffersNothing) {
  AddClassicDisk();
  Fake().AddDisk(100, 16, 63);  // a disk without a table
  DiskInfo* third = Fake().AddDisk(50, 16, 63);
  Fake().AddPi(third, kKindHpfs, 63, 50 * 1008 - 63, kPiUnformatted, 'G', "", kOpCheck);
  OpenMainWindow();
  EXPECT_NE(Main().FindObject("B_DRIVE_3"), nullptr);
  EXPECT_EQ(Main().FindObject("B_DRIVE_4"), nullptr);
  EXPECT_EQ(ButtonNamed("B_DRIVE_2").GetPlacement().left - ButtonNamed("B_DRIVE_1").GetPlacement().left, 100);
  EXPECT_TRUE(ButtonNamed("B_DRIVE_1").Selected());

  FindPartitionList()->SelectIndex(2);
  Click(ButtonNamed("B_DRIVE_2"));
  EXPECT_EQ(CurrentDisk, 2);
  EXPECT_EQ(CurrentPartition, 1);
  EXPECT_TRUE(ButtonNamed("B_DRIVE_2").Selected());
  EXPECT_FALSE(ButtonNamed("B_DRIVE_1").Selected());
  // The empty disk: no rows, no box, no current row, and no command left over from the first disk.
  EXPECT_EQ(FindPartitionList()->RowCount(), 0);
  EXPECT_EQ(FindPartitionList()->Current(), nullptr);
  EXPECT_TRUE(Gui().bar->Boxes().empty());
  for (const char* id : {"CHECK_BUTN", "INFO_BUTN", "MOVE_BUTN", "RESIZE_BUTN", "CONVERT_BUTN", "CHECK_ITEM"}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  const size_t engineCalls = Fake().Calls.size();
  Click(ButtonNamed("CHECK_BUTN"));
  EXPECT_EQ(Fake().Calls.size(), engineCalls);

  // Hot key 3 selects the third disk; its unformatted HPFS volume offers Check.
  Char('3');
  EXPECT_EQ(CurrentDisk, 3);
  EXPECT_EQ(FindPartitionList()->RowCount(), 1);
  EXPECT_TRUE(Enabled("CHECK_BUTN"));
  // The selected disk's button again changes nothing.
  CurrentPartition = 1;
  Click(ButtonNamed("B_DRIVE_3"));
  EXPECT_EQ(CurrentDisk, 3);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(MainWindowTest, WithoutDisksTheWindowHasNoDrivesAndSays950Once) {
  OpenMainWindow();
  EXPECT_EQ(Main().FindObject("G_DRIVES"), nullptr);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0], "Error #950 Unable to detect any disk drives");
  // The keyboard still gets around, and nothing asks the lists again.
  Key(Key::Tab);
  Key(Key::Tab, kModShift);
  Click(ButtonNamed("CHECK_BUTN"));
  EXPECT_EQ(errors.reports.size(), 1u);
  for (const auto& report : errors.reports) EXPECT_EQ(report.find("Error #0"), std::string::npos);
}

TEST_F(MainWindowTest, TabWalksDrivesListOptionsAndTheMainButtons) {
  AddClassicDisk();
  OpenMainWindow();
  auto path = [&] { return windows.Describe(); };
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_DRIVES>B_DRIVE_1]");
  Key(Key::Tab);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_PARTITIONS>PARTITION_LIST>LBSTRING_1]");
  Key(Key::Tab);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_OPTIONS>CHECK_BUTN]");
  // The arrows walk the options, skipping disabled ones and wrapping.
  Key(Key::Right);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_OPTIONS>INFO_BUTN]");
  Key(Key::Left);
  Key(Key::Left);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_OPTIONS>CONVERT_BUTN]");
  Key(Key::Tab);
  EXPECT_EQ(path(), "PARTITION_WINDOW[MAIN_ABOUT_BUTN]");
  Key(Key::Tab);
  Key(Key::Tab);
  EXPECT_EQ(path(), "PARTITION_WINDOW[MAIN_EXIT_BUTN]");
  Key(Key::Tab);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_DRIVES>B_DRIVE_1]");
  Key(Key::Tab, kModShift);
  EXPECT_EQ(path(), "PARTITION_WINDOW[MAIN_EXIT_BUTN]");
  Key(Key::Tab);
  Key(Key::Tab);
  Key(Key::Tab, kModShift);
  EXPECT_EQ(path(), "PARTITION_WINDOW[G_DRIVES>B_DRIVE_1]");
  // The list's arrows move the selection, and with it the commands and the bar.
  Key(Key::Tab);
  Key(Key::Down);
  Key(Key::Down);
  EXPECT_EQ(CurrentPartition, 3);
  EXPECT_EQ(ButtonNamed("MOVE_BUTN").Text(), "< Re&size");
}

TEST_F(MainWindowTest, AboutOpensAndClosesWithItsOkButtonOrEscAndExitClosesTheMainWindow) {
  AddClassicDisk();
  OpenMainWindow();
  // About starts at its OK; Enter presses it, and so does Esc.
  for (kit::Key key : {Key::Enter, Key::Esc}) {
    SCOPED_TRACE(key == kit::Key::Esc ? "Esc" : "Enter");
    Click(ButtonNamed("MAIN_ABOUT_BUTN"));
    kit::Window* about = windows.Find("ABOUT_WIN");
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(windows.Front(), about);
    Key(key);
    EXPECT_EQ(windows.Find("ABOUT_WIN"), nullptr);
    EXPECT_EQ(windows.Front(), &Main());
  }
  Click(ButtonNamed("MAIN_EXIT_BUTN"));
  EXPECT_EQ(windows.Count(), 0u);
}

TEST_F(MainWindowTest, WhileAnOperationRunsCommandsAndDriveButtonsDoNothing) {
  AddClassicDisk();
  Fake().AddDisk(100, 16, 63);
  OpenMainWindow();
  const int started = CommandsStarted();
  {
    OperationGuard running;
    ASSERT_TRUE(running.Acquired());
    OperationGuard second;
    EXPECT_FALSE(second.Acquired());
    Click(ButtonNamed("CHECK_BUTN"));
    Click(ButtonNamed("INFO_BUTN"));
    Click(ButtonNamed("B_DRIVE_2"));
    EXPECT_EQ(CommandsStarted(), started);
    EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "enInfo"), 0);
    EXPECT_EQ(CurrentDisk, 1);
    EXPECT_EQ(FindPartitionList()->RowCount(), 7);
  }
  EXPECT_FALSE(Gui().operationRunning);
}

// Shift+P: the credits under their own heading, the text whole (the title comes from the same shared
// translation buffer as the text).
TEST_F(MainWindowTest, ShiftPShowsTheCreditsUnderTheirHeading) {
  AddClassicDisk();
  OpenMainWindow();
  for (bool aligned : {false, true}) {
    Gui().variant.creditsAlignedWithBlanks = aligned;
    messages.clear();
    ReadAndAnswerMessages();
    Char('P');
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Thanks for buying Sorvane!");
    ASSERT_EQ(messages[0].lines.size(), 9u);
    EXPECT_EQ(messages[0].lines[0], "Sorvane was made by a small team:");
    EXPECT_EQ(windows.Front(), &Main());
  }
}

// A check that fails marks the volume and leaves its OpsAllowed as they were: the volume then offers what
// one that failed at the scan offers, Check alone, on the buttons and in the bar's menu.
TEST_F(MainWindowTest, AFailedCheckLeavesOnlyCheckOffered) {
  AddClassicDisk();
  Fake().Move = {0, 20 * 16 * 63 - 63, 16 * 63};
  OpenMainWindow();
  Fake().Check = [](pi* p) {
    p->Flags |= kPiCheckFailed;
    return 501;
  };
  ASSERT_TRUE(Enabled("MOVE_BUTN"));
  Click(ButtonNamed("CHECK_BUTN"));
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].rfind("Error #501 ", 0), 0u);
  for (const char* command : {"INFO_BUTN", "MOVE_BUTN", "RESIZE_BUTN", "CONVERT_BUTN", "INFO_ITEM", "MOVE_ITEM",
                              "RESIZE_ITEM", "CONVERT_ITEM"}) {
    EXPECT_FALSE(Enabled(command)) << command;
  }
  EXPECT_TRUE(Enabled("CHECK_BUTN"));
  EXPECT_TRUE(Enabled("CHECK_ITEM"));
  EXPECT_STREQ(FindPartitionList()->Find<ListRow>(RowIdentifier(1))->Row().Status, "Check Failed");
}

// On a screen of 800 x 600 every window stands wholly on the screen, the main window and the check's results
// window (both laid out wider) fitted to it, and every one of their objects lies inside the window, where it
// can be seen and reached.
TEST_F(MainWindowTest, OnA800By600ScreenEveryWindowAndItsObjectsLieOnTheScreen) {
  display.SetScreenSize(800, 600);
  AddClassicDisk();
  OpenMainWindow();
  FatCheckResult result{};
  OpenFatCheckResults(result, Fake().Pis[0].get());
  ASSERT_NE(windows.Find("W_FAT_CHECK"), nullptr);
  windows.Add(OpenAboutWindow());
  for (const char* id : {"PARTITION_WINDOW", "W_FAT_CHECK", "ABOUT_WIN"}) {
    SCOPED_TRACE(id);
    kit::Window* window = windows.Find(id);
    ASSERT_NE(window, nullptr);
    const kit::Point at = window->ScreenPosition();
    const kit::Region area = window->Area();
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + area.Width(), 800);
    EXPECT_LE(at.y + area.Height(), 600);
    // The objects of the window and of its groups; a list's rows scroll inside the list.
    const kit::Region client = window->ClientArea();
    std::vector<kit::Window*> holders{window};
    while (!holders.empty()) {
      kit::Window* holder = holders.back();
      holders.pop_back();
      for (const auto& child : holder->Children()) {
        const kit::Region r = child->Area();
        EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                    r.bottom <= client.bottom)
            << child->Identifier() << " at " << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
        auto* inner = dynamic_cast<kit::Window*>(child.get());
        if (inner && !dynamic_cast<PartitionList*>(inner)) holders.push_back(inner);
      }
    }
  }
}

TEST(CreditsText, EachLineHoldsTwoRolesAlignedWithBlanksInTheBiosRulesProgram) {
  for (bool aligned : {false, true}) {
    const std::string text = CreditsText(aligned);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at <= text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      lines.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 9u) << text;
    size_t column = std::string::npos;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (!aligned) {
        EXPECT_NE(lines[i].find(" / "), std::string::npos) << lines[i];
        continue;
      }
      EXPECT_EQ(lines[i].find(" / "), std::string::npos) << lines[i];
      // The second role starts in the same column on every line, after at least two blanks.
      const size_t gap = lines[i].find("  ");
      ASSERT_NE(gap, std::string::npos) << lines[i];
      const size_t second = lines[i].find_first_not_of(' ', gap);
      if (column == std::string::npos) column = second;
      EXPECT_EQ(second, column) << lines[i];
    }
  }
}

}  // namespace
}  // namespace sorvane::gui::testing
