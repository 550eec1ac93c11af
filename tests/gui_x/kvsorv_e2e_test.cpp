// kvsorv run as a user runs it, under Xvfb on image files, driven with xdotool and followed through its
// window-manager trace: the Tab cycle, drives switched, a box's pop-up menu opened at the click and closed
// with Esc, About, Help, Info and Check opened and closed (About with OK and with Esc, Info and the check's
// results with Esc), Exit by its hot key and by Alt+F4. Every wait is bounded.
#include <gtest/gtest.h>

#include "tests/gui_x/x_session.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"

namespace sorvane::gui::testing {
namespace {

TEST(KvsorvEndToEnd, TabCycleDrivesMenuAndExit) {
  TempDir dir;
  const std::string first = dir.File("first.img");
  const std::string second = dir.File("second.img");
  BuildClassicDisk(first, false);
  BuildClassicTable(second);
  RunningProgram program({"/NSS", first, second}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[G_DRIVES>B_DRIVE_1]", "BOX_7@"})) << program.Trace();
  auto list = program.PlaceOf("PARTITION_LIST");
  ASSERT_TRUE(list);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(list->x), std::to_string(list->y)}));

  const char* cycle[] = {"^PARTITION_WINDOW[G_PARTITIONS>PARTITION_LIST>LBSTRING_1]",
                         "^PARTITION_WINDOW[G_OPTIONS>CHECK_BUTN]", "^PARTITION_WINDOW[MAIN_ABOUT_BUTN]",
                         "^PARTITION_WINDOW[MAIN_HELP_BUTN]",      "^PARTITION_WINDOW[MAIN_EXIT_BUTN]",
                         "^PARTITION_WINDOW[G_DRIVES>B_DRIVE_1]"};
  for (const char* expected : cycle) {
    ASSERT_TRUE(Xdotool({"key", "Tab"}));
    ASSERT_TRUE(program.WaitForTrace({expected})) << expected << program.Trace();
  }
  ASSERT_TRUE(Xdotool({"key", "shift+Tab"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[MAIN_EXIT_BUTN]"})) << program.Trace();

  auto drive2 = program.PlaceOf("B_DRIVE_2");
  ASSERT_TRUE(drive2);
  ASSERT_TRUE(Xdotool(ClickAt(*drive2)));
  ASSERT_TRUE(program.WaitForTrace({"disk=2 part=1"})) << program.Trace();

  // A right click on the second box selects it and opens the menu at the click; Esc closes it.
  auto box = program.PlaceOf("BOX_2");
  ASSERT_TRUE(box);
  ASSERT_TRUE(Xdotool(ClickAt(*box, "3")));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_MENU[", "disk=2 part=2"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[G_PARTITIONS>PARTITION_LIST>LBSTRING_2] disk=2 part=2"})) << program.Trace();

  // Exit by its hot key ends the program.
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(KvsorvEndToEnd, SplashThenAboutHelpAndInfoThenAltF4) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  BuildClassicDisk(image, false);
  RunningProgram program({image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^SPLASH_WIN["})) << program.Trace();
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_ABOUT_BUTN@"})) << program.Trace();

  auto about = program.PlaceOf("MAIN_ABOUT_BUTN");
  ASSERT_TRUE(about);
  ASSERT_TRUE(Xdotool(ClickAt(*about)));
  ASSERT_TRUE(program.WaitForTrace({"^ABOUT_WIN[ABOUT_OK_BUTN] PARTITION_WINDOW["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[MAIN_ABOUT_BUTN]"})) << program.Trace();
  // Esc closes About as its OK does.
  ASSERT_TRUE(Xdotool({"key", "alt+a"}));
  ASSERT_TRUE(program.WaitForTrace({"^ABOUT_WIN[ABOUT_OK_BUTN]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();

  auto help = program.PlaceOf("MAIN_HELP_BUTN");
  ASSERT_TRUE(help);
  ASSERT_TRUE(Xdotool(ClickAt(*help)));
  ASSERT_TRUE(program.WaitForTrace({"^HELP_WIN["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[MAIN_HELP_BUTN]"})) << program.Trace();

  // Information on the first volume; Esc closes it, as its OK does.
  ASSERT_TRUE(Xdotool({"key", "alt+i"}));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_INFO[B_INFO_FAT_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[G_OPTIONS>INFO_BUTN]"})) << program.Trace();

  // The check's results too.
  ASSERT_TRUE(Xdotool({"key", "alt+c"}));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_CHECK[B_FAT_CHECK_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[G_OPTIONS>CHECK_BUTN]"})) << program.Trace();

  ASSERT_TRUE(Xdotool({"key", "alt+F4"}));
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace sorvane::gui::testing
