// kvsorv changing disk images as a user drives it under Xvfb: a FAT volume resized and another moved from
// their dialogs (megabytes typed into a field, then the bar dragged), each run to its progress window's OK,
// and a check. Afterwards fsck.fat and mtools read every file unchanged, and the partition table equals
// the one kvsorvt writes for the same request on a copy of the image. Each dialog is kept as a PNG and
// probed where the graph's bar must lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "gui/kit/colour.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/disk_image.h"
#include "tests/support/program_run.h"
#include "tests/support/raw_fat.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

using kit::Colour;
using kit::RgbOf;

// 16 heads, 63 sectors, 130 cylinders:
//   1 primary FAT16 "FIRST", cylinders 0-19; free 20-29      list rows 1 and 2
//   2 primary FAT12 "MOVER", cylinders 30-39; free 40-129    list rows 3 and 4
constexpr uint32_t kCyl = 16 * 63;
struct Volume {
  uint32_t start, size;
  int bits;
  const char* label;
};
const Volume kFirst{63, 20 * kCyl - 63, 16, "FIRST"};
const Volume kMover{30 * kCyl, 10 * kCyl, 12, "MOVER"};

void BuildDisk(const std::string& path) {
  MakeSparseImage(path, 64ull * 1024 * 1024);
  FdiskClassic(path, 16, 63, {{'p', 0, 19, 0x06, true}, {'p', 30, 39, 0x01}});
  for (const Volume& v : {kFirst, kMover}) {
    MkfsFat(path, v.start, v.size, v.bits, v.label);
    PutFile(path, v.start, "README.TXT", std::string("Volume ") + v.label + "\r\n");
    MakeDir(path, v.start, "DOCS");
    PutFile(path, v.start, "DOCS/Long file name.txt", std::string(70000, 'n'));
  }
}

// The number after "key=" in a trace line.
long long Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 2));
}

std::string Megabytes(uint64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", sectors / 2048.0);
  return text;
}

// The same request to kvsorvt on the copy: partition row, the menu letter, the keys up to the amount, the amount.
void RunKvsorvt(const std::string& image, const char* row, const char* letter, const std::string& beforeAmount,
                const std::string& amount, const char* confirm) {
  TerminalRun run({image});
  ASSERT_TRUE(run.WaitFor("Enter a partition number for drive 1 (1-")) << run.Screen();
  run.Type(std::string(row) + "\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type(std::string(letter) + "\r");
  if (!beforeAmount.empty()) {
    ASSERT_TRUE(run.WaitFor("(L/R/C): ")) << run.Screen();
    run.Type(beforeAmount + "\r");
  }
  ASSERT_TRUE(run.WaitFor(" to Cancel: ")) << run.Screen();
  run.Type(amount + "\r");
  ASSERT_TRUE(run.WaitFor("/C): ")) << run.Screen();
  run.Type(std::string(confirm) + "\r");
  ASSERT_TRUE(run.WaitFor("Press Any Key to Continue")) << run.Screen();
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
}

// Clears the current number field, types the value and leaves the field with Tab.
void TypeInto(const std::string& value) {
  ASSERT_TRUE(Xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                       "BackSpace", "BackSpace"}));
  ASSERT_TRUE(Xdotool({"type", value}));
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
}

void Drag(kit::Point from, int dx) {
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"}));
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(from.x + dx * step / 4), std::to_string(from.y)}));
  }
  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
}

TEST(KvsorvOperations, ResizeMoveAndCheckLeaveWhatKvsorvtLeaves) {
  TempDir dir;
  const std::string image = dir.File("gui.img");
  const std::string copy = dir.File("text.img");
  BuildDisk(image);
  CopyImage(image, copy);
  const Manifest first = ReadManifest(image, kFirst.start), mover = ReadManifest(image, kMover.start);

  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "RESIZE_BUTN@", "part=1"})) << program.Trace();

  // Resize the first volume: 12 MB typed, then the boundary dragged 30 pixels to the right.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("RESIZE_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^RESIZE_WIN[RESIZE_NEW_SIZE]", "GRIP@"})) << program.Trace();
  TypeInto("12");
  auto typed = program.WaitForTrace({"^RESIZE_WIN[", "RESIZE_NEW_SIZE@", "value=24129"});
  ASSERT_TRUE(typed) << program.Trace();
  // Tab after the drag: the line that shows OK current holds the value the drag left.
  Drag(*program.PlaceOf("GRIP"), 30);
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  auto dragged = program.WaitForTrace({"^RESIZE_WIN[RESIZE_OK_BUTN]", "GRIP@"});
  ASSERT_TRUE(dragged) << program.Trace();
  const long long newSize = Field(*dragged, "value");
  ASSERT_GT(newSize, 24129);
  EXPECT_EQ((newSize + 63) % kCyl, 0);
  if (auto shot = ShotOfFront(*dragged, "kvsorv_resize_dialog.png")) {
    const kit::Point grip = *program.PlaceOf("GRIP"), graph = *program.PlaceOf("MOVE_RESIZE_GRAPH");
    EXPECT_TRUE(Near(shot->At(grip.x, grip.y), RgbOf(Colour::LightGreen)));       // the FAT volume's bar
    EXPECT_TRUE(Near(shot->At(graph.x + 215, graph.y), RgbOf(Colour::DarkGray)));  // free space after it
  }
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  auto done = program.WaitForTrace({"^W_RESIZING[B_RESIZING_OK]"});
  ASSERT_TRUE(done) << program.Trace();
  ShotOfFront(*done, "kvsorv_resize_progress.png");
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "part=1"})) << program.Trace();

  // Move the second volume: 2.5 MB of free space before it typed, then the bar dragged 20 pixels left.
  ASSERT_TRUE(program.PlaceOf("BOX_3")) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("BOX_3"))));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "part=3"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MOVE_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^MOVE_WIN[MOVE_SPACE_BEFORE]", "GRIP@"})) << program.Trace();
  // The lowest start is the grown first volume's end; 2.5 MB is five cylinders.
  const long long typedStart = newSize + 63 + 5 * kCyl;
  TypeInto("2.5");
  ASSERT_TRUE(program.WaitForTrace({"^MOVE_WIN[", "value=" + std::to_string(typedStart)})) << program.Trace();
  Drag(*program.PlaceOf("GRIP"), -10);
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  auto moved = program.WaitForTrace({"^MOVE_WIN[MOVE_OK_BUTN]"});
  ASSERT_TRUE(moved) << program.Trace();
  const long long newStart = Field(*moved, "value");
  ASSERT_LT(newStart, typedStart);
  EXPECT_EQ(newStart % kCyl, 0);
  if (auto shot = ShotOfFront(*moved, "kvsorv_move_dialog.png")) {
    const kit::Point grip = *program.PlaceOf("GRIP"), graph = *program.PlaceOf("MOVE_RESIZE_GRAPH");
    EXPECT_TRUE(Near(shot->At(grip.x, grip.y), RgbOf(Colour::LightGreen)));
    EXPECT_TRUE(Near(shot->At(graph.x + 215, graph.y), RgbOf(Colour::DarkGray)));
  }
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^W_MOVING[B_MOVING_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "CHECK_BUTN@", "part=3"})) << program.Trace();

  // Check the moved volume; its results replace the progress window.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CHECK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_CHECK["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);

  ExpectVolumeIntact(image, kFirst.start, static_cast<uint32_t>(newSize), first);
  ExpectVolumeIntact(image, static_cast<uint32_t>(newStart), kMover.size, mover);

  // kvsorvt, asked for the same on the copy, leaves the same table.
  RunKvsorvt(copy, "1", "R", "", Megabytes(newSize), "R");
  const bool left = newStart < kMover.start;
  RunKvsorvt(copy, "3", "M", left ? "L" : "R", Megabytes(left ? kMover.start - newStart : newStart - kMover.start), "M");
  EXPECT_EQ(SfdiskTable(image), SfdiskTable(copy));
  ExpectTableVerifies(image);
}

// A drag that carries the pointer past the end of the frame takes the partition to its limit exactly, however
// few pointer events lay inside the frame: the first volume's right boundary to the end of the free space
// after it, the second volume to the end of the free space before it.
TEST(KvsorvOperations, DraggingPastTheEndReachesTheLimitExactly) {
  TempDir dir;
  const std::string image = dir.File("gui.img");
  BuildDisk(image);
  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "RESIZE_BUTN@", "part=1"})) << program.Trace();
  struct Case {
    const char* box;
    const char* button;
    const char* dialog;
    int dx;
    long long limit;  // the largest size, the lowest start
  } cases[] = {{"BOX_1", "RESIZE_BUTN", "^RESIZE_WIN[", 400, 30 * kCyl - 63},
               {"BOX_3", "MOVE_BUTN", "^MOVE_WIN[", -400, 20 * kCyl}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf(c.box))));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", c.button + std::string("@")})) << program.Trace();
    ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf(c.button))));
    ASSERT_TRUE(program.WaitForTrace({c.dialog, "GRIP@"})) << program.Trace();
    // Towards the screen's edge, far past the frame's end.
    const kit::Point grip = *program.PlaceOf("GRIP");
    Drag(grip, c.dx > 0 ? c.dx : std::max(c.dx, 2 - grip.x));
    auto dragged = program.WaitForTrace({c.dialog, "value=" + std::to_string(c.limit)});
    EXPECT_TRUE(dragged) << program.Trace();
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
  }
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);
}

// Another program changes the table while the Resize dialog is open: OK meets 117, and after its message
// the dialog is gone and the list and the bar show the disk as it is now (the second volume taken out of the
// table, its place free space); nothing was written.
TEST(KvsorvOperations, ATableChangedBehindTheDialogIsReadAgain) {
  TempDir dir;
  const std::string image = dir.File("gui.img");
  BuildDisk(image);
  const Manifest first = ReadManifest(image, kFirst.start);
  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "RESIZE_BUTN@", "BOX_4@", "part=1"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("RESIZE_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^RESIZE_WIN[RESIZE_NEW_SIZE]"})) << program.Trace();
  TypeInto("12");
  ASSERT_TRUE(program.WaitForTrace({"^RESIZE_WIN[", "RESIZE_OK_BUTN@", "value=24129"})) << program.Trace();
  const std::string tableBefore = SfdiskTable(image);
  RunShell("sfdisk --no-reread --delete " + Quote(image) + " 2 >/dev/null 2>&1");
  const std::string tableChanged = SfdiskTable(image);
  ASSERT_NE(tableChanged, tableBefore);
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("RESIZE_OK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^MESSAGE_WIN["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  auto after = program.WaitForTrace({"^PARTITION_WINDOW[", "BOX_2@"});
  ASSERT_TRUE(after) << program.Trace();
  EXPECT_EQ(after->find("RESIZE_WIN"), std::string::npos);
  EXPECT_EQ(after->find("BOX_3@"), std::string::npos) << *after;
  // The bar's second box is the free space where the volume was.
  const kit::Point second = *program.PlaceOf("BOX_2");
  auto shot = kit::testing::CaptureScreen(second.x - 2, second.y - 2, 5, 5);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(Near(shot->At(second.x, second.y), RgbOf(Colour::DarkGray)));
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(SfdiskTable(image), tableChanged);
  ExpectVolumeIntact(image, kFirst.start, kFirst.size, first);
}

// A check that fails marks the volume "Check Failed" and leaves it offering what the scan offers such a
// volume: Check alone. The other buttons' labels are drawn in the disabled colour, with no black in them.
TEST(KvsorvOperations, AVolumeThatFailsItsCheckOffersOnlyCheck) {
  TempDir dir;
  const std::string image = dir.File("gui.img");
  BuildDisk(image);
  // The second volume's two FATs differ.
  const FatDisk mover{image, kMover.start, kMover.size};
  const RawFatLayout layout = ReadRawLayout(mover);
  SetRawFat(mover, layout, Raw16(image, FindRawEntry(mover, layout, "README  TXT") + 26), 0xFF7, 1);
  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "BOX_3@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("BOX_3"))));
  auto selected = program.WaitForTrace({"^PARTITION_WINDOW[", "part=3", "CHECK_BUTN@"});
  ASSERT_TRUE(selected) << program.Trace();
  const char* const commands[] = {"CHECK_BUTN", "INFO_BUTN", "MOVE_BUTN", "RESIZE_BUTN", "CONVERT_BUTN"};
  // Black label pixels in the middle of each command's button.
  auto blackLabels = [&] {
    std::vector<bool> black;
    for (const char* command : commands) {
      const kit::Point at = *program.PlaceOf(command);
      auto shot = kit::testing::CaptureScreen(at.x - 30, at.y - 5, 61, 11);
      bool any = false;
      for (int y = at.y - 5; shot && y <= at.y + 5; ++y) {
        for (int x = at.x - 30; x <= at.x + 30; ++x) any = any || shot->At(x, y) == RgbOf(Colour::Black);
      }
      black.push_back(any);
    }
    return black;
  };
  EXPECT_EQ(blackLabels(), (std::vector<bool>{true, true, true, true, true}));
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CHECK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^MESSAGE_WIN["})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "part=3"})) << program.Trace();
  EXPECT_EQ(blackLabels(), (std::vector<bool>{true, false, false, false, false}));
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace sorvane::gui::testing
