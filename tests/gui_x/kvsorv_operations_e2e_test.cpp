// kvsorv changing disk images as a user drives it under Xvfb: a FAT volume resized and another moved from
// their dialogs (megabytes typed into a field, then the bar dragged), each run to its progress window's OK,
// and a check. Afterwards fsck.fat and mtools read every file unchanged, and the partition table equals
// the one kvsorvt writes for the same request on a copy of the image. Each dialog is kept as a PNG and
// probed where the graph's bar must lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/kit/colour.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/disk_image.h"
#include "tests/support/program_run.h"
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
  ASSERT_TRUE(run.WaitFor("Press Any Key to Continue", 60000)) << run.Screen();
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

}  // namespace
}  // namespace sorvane::gui::testing
