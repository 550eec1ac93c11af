// usorvd as a user drives it under Xvfb on the README's sample image, the engine on the BIOS-rules layer:
// About and Check closed with Esc, Info and Check on the first volume closed with their OK, a resize of it
// from its dialog (megabytes typed) and a move of a logical volume (the arrow picture of the data file
// pressed), each run to its progress window's OK. Exit then brings the restart window, whose button ends the
// program. Afterwards fsck.fat and mtools read every file of both volumes unchanged at their new places.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/gui_x/x_session.h"
#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

constexpr uint32_t kCyl = 16 * 63;
constexpr uint32_t kSystemStart = 63, kSystemSize = 60 * kCyl - 63;
constexpr uint32_t kLogicStart = 80 * kCyl + 63, kLogicSize = 30 * kCyl - 63;

std::vector<std::string> ClickAt(kit::Point p) {
  return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"};
}

const DumpEntry* Entry(const std::vector<DumpEntry>& dump, int number) {
  for (const DumpEntry& e : dump) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

TEST(UsorvdOperations, InfoCheckResizeAndMoveFromTheWindows) {
  TempDir dir;
  const std::string image = dir.File("sample.img");
  RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(image) + " >/dev/null 2>&1");
  const Manifest system = ReadManifest(image, kSystemStart), logic = ReadManifest(image, kLogicStart);
  ASSERT_GT(CountFiles(system), 0u);

  RunningProgram program(USORVD_PATH, {"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "INFO_BUTN@", "part=1"})) << program.Trace();

  // Esc closes About and the check's results as their OK does.
  for (const auto& [hotKey, window] : {std::pair{"alt+a", "^ABOUT_WIN[ABOUT_OK_BUTN]"},
                                       std::pair{"alt+c", "^W_FAT_CHECK[B_FAT_CHECK_OK]"}}) {
    ASSERT_TRUE(Xdotool({"key", hotKey}));
    ASSERT_TRUE(program.WaitForTrace({window})) << program.Trace();
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
  }

  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("INFO_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_INFO"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "CHECK_BUTN@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CHECK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_CHECK["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "RESIZE_BUTN@"})) << program.Trace();

  // The first volume shrinks to 20 MB, typed.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("RESIZE_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^RESIZE_WIN[RESIZE_NEW_SIZE]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
  ASSERT_TRUE(Xdotool({"type", "20"}));
  ASSERT_TRUE(Xdotool({"key", "Tab", "Tab"}));
  ASSERT_TRUE(program.WaitForTrace({"^RESIZE_WIN[RESIZE_OK_BUTN]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^W_RESIZING[B_RESIZING_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  // Rows now: the first volume, the space it freed, the second volume, the extended partition, its first
  // logical volume.
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "BOX_5@"})) << program.Trace();

  // The first logical volume moves one cylinder right with the arrow picture.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("BOX_5"))));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "part=5", "MOVE_BUTN@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MOVE_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^MOVE_WIN[", "MOVE_RIGHT_BUTN@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MOVE_RIGHT_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^MOVE_WIN[", "value=" + std::to_string(kLogicStart + kCyl)}))
      << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MOVE_OK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^W_MOVING[B_MOVING_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  // Lettered volumes changed under the BIOS rules: the program's end brings the restart window, whose
  // button ends it.
  ASSERT_TRUE(program.WaitForTrace({"^W_REBOOT[REBOOT_BUTN]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_EQ(program.WaitForExit(), 0);

  const auto dump = SfdiskDump(image);
  const DumpEntry* first = Entry(dump, 1);
  const DumpEntry* logical = Entry(dump, 5);
  ASSERT_TRUE(first && logical) << SfdiskTable(image);
  EXPECT_LT(first->size, kSystemSize);
  EXPECT_EQ((first->size + 63) % kCyl, 0u);
  EXPECT_NEAR(static_cast<double>(first->size) / 2048, 20.0, 0.5);
  EXPECT_EQ(logical->start, kLogicStart + kCyl);
  EXPECT_EQ(logical->size, kLogicSize);
  ExpectVolumeIntact(image, kSystemStart, static_cast<uint32_t>(first->size), system);
  ExpectVolumeIntact(image, static_cast<uint32_t>(logical->start), kLogicSize, logic);
  ExpectTableVerifies(image);
}

}  // namespace
}  // namespace sorvane::gui::testing
