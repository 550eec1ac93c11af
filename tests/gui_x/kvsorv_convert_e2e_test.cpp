// kvsorv converting a FAT volume that carries OS/2 extended attributes ("EA DATA. SF") to HPFS as a user
// drives it under Xvfb: the partition's Convert button, the Microsoft long-name choice clicked in the
// dialog, OK, and the progress window run to its OK. Afterwards the partition's type byte is 0x07, the
// engine's HPFS check (run by kvsorvt on the result) finds no error and counts the attributes, and the image
// is byte for byte what kvsorvt's conversion with the same choice makes of a copy. The dialog and the
// progress window are kept as PNGs and probed at the radio buttons' marks and the filled bars. A volume
// whose attribute sets are malformed is refused with its message and left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/kit/colour.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/disk_image.h"
#include "tests/support/ea_data_sf.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/raw_fat.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

// kvsorvt on the image (its only partition selected from the start), a menu letter, then the keys answering each prompt in
// turn; ends the program. Answers what the terminal showed.
std::string RunKvsorvt(const std::string& image, char letter, const std::vector<std::pair<std::string, std::string>>& steps) {
  TerminalRun run({image});
  EXPECT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type(std::string(1, letter) + "\r");
  for (const auto& [prompt, keys] : steps) {
    EXPECT_TRUE(run.WaitFor(prompt)) << run.Screen();
    run.Type(keys);
  }
  EXPECT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  return run.Screen();
}

// The number before `text` on its line of the terminal, separators dropped; -1 when absent.
long long NumberBefore(const std::string& screen, const std::string& text) {
  const size_t at = screen.rfind(text);
  if (at == std::string::npos) return -1;
  const size_t line = screen.rfind('\n', at);
  std::string digits;
  for (size_t i = line == std::string::npos ? 0 : line + 1; i < at; ++i) {
    if (std::isdigit(static_cast<unsigned char>(screen[i]))) digits += screen[i];
  }
  return digits.empty() ? -1 : std::stoll(digits);
}

// One attribute list as "EA DATA. SF" stores it: per attribute its flags, the name's length, the value's
// 16-bit length, the name with a zero byte, the value.
std::vector<uint8_t> AttributeList(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& attributes) {
  std::vector<uint8_t> list;
  for (const auto& [name, value] : attributes) {
    const uint8_t head[] = {0, static_cast<uint8_t>(name.size()), static_cast<uint8_t>(value.size()),
                            static_cast<uint8_t>(value.size() >> 8)};
    list.insert(list.end(), std::begin(head), std::end(head));
    list.insert(list.end(), name.begin(), name.end());
    list.push_back(0);
    list.insert(list.end(), value.begin(), value.end());
  }
  return list;
}

// The small FAT16 volume with attribute sets on a file and on a directory, "EA DATA. SF" read-only, hidden
// and system as the system that wrote it leaves it.
void BuildVolumeWithAttributes(const std::string& image) {
  const BuiltVolume v = BuildSmallVolume(image);
  InstallEaDataSf(v.disk, BuildEaDataSf(v.bytesPerCluster,
                                        {{1, AttributeList({{"UID", {1, 0}}, {"COMMENT", std::vector<uint8_t>(700, 'c')}})},
                                         {2, AttributeList({{"BIG", std::vector<uint8_t>(5000, 'b')}})}}));
  const RawFatLayout layout = ReadRawLayout(v.disk);
  PutRaw8(image, FindRawEntry(v.disk, layout, "EA DATA  SF") + 11, 0x07);
  PutRaw16(image, FindRawEntry(v.disk, layout, "README  TXT") + 20, 1);
  PutRaw16(image, FindRawEntry(v.disk, layout, "DOCS       ") + 20, 2);
}

TEST(KvsorvConvert, FatVolumeWithExtendedAttributesBecomesWhatKvsorvtMakes) {
  TempDir dir;
  const std::string image = dir.File("gui.img");
  const std::string copy = dir.File("text.img");
  BuildVolumeWithAttributes(image);
  CopyImage(image, copy);
  ASSERT_EQ(ReadBytes(image, 446 + 4, 1)[0], 0x04);

  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "CONVERT_BUTN@", "part=1"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CONVERT_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^CONVERT_HPFS_WIN[B_CONVERT_OK]", "B_CONVERT_WIN40@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("B_CONVERT_WIN40"))));
  auto chosen = program.WaitForTrace({"^CONVERT_HPFS_WIN[B_CONVERT_WIN40]", "FRONT="});
  ASSERT_TRUE(chosen) << program.Trace();

  // Both radio buttons start in column 13 and are 31 and 35 cells wide: their centres give the cell width
  // and so the marks, 8 pixels into each button. The chosen one is filled, the other blank.
  const kit::Point os2 = *program.PlaceOf("B_CONVERT_OS2"), win = *program.PlaceOf("B_CONVERT_WIN40");
  const int cellTwice = win.x - os2.x;  // (35 - 31) / 2 cells
  const int markX = os2.x - 31 * cellTwice / 4 + 8;
  auto shot = ShotOfFront(*chosen, "kvsorv_convert_dialog.png");
  ASSERT_TRUE(shot);
  EXPECT_TRUE(Near(shot->At(markX, win.y), kit::RgbOf(kit::Colour::Black))) << markX << "," << win.y;
  EXPECT_TRUE(Near(shot->At(markX, os2.y), kit::RgbOf(kit::Colour::White))) << markX << "," << os2.y;

  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("B_CONVERT_OK"))));
  auto done = program.WaitForTrace({"^W_CONVERTING[B_CONVERTING_OK]"});
  ASSERT_TRUE(done) << program.Trace();
  // Every bar of the finished conversion is filled.
  if (auto bars = ShotOfFront(*done, "kvsorv_convert_progress.png")) {
    for (const char* bar : {"PROGRESS_ALL", "PROGRESS_1", "PROGRESS_2", "PROGRESS_3", "PROGRESS_4"}) {
      const kit::Point at = *program.PlaceOf(bar);
      EXPECT_TRUE(Near(bars->At(at.x, at.y), kit::RgbOf(kit::Colour::LightBlue))) << bar;
    }
  }
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  // Back in the main window, the converted partition still current; Convert is no longer offered.
  auto after = program.WaitForTrace({"^PARTITION_WINDOW[", "part=1"});
  ASSERT_TRUE(after) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);

  EXPECT_EQ(ReadBytes(image, 446 + 4, 1)[0], 0x07);
  // The engine's HPFS check of the result, run afresh by kvsorvt: no error, and the attributes arrived.
  const std::string check = RunKvsorvt(image, 'C', {{"bytes in extended attributes", ""}, {"Continue", " "}});
  EXPECT_EQ(check.find("ERROR #"), std::string::npos) << check;
  EXPECT_NE(check.find("HPFS Partition Check Results"), std::string::npos) << check;
  EXPECT_GT(NumberBefore(check, "bytes in extended attributes"), 0) << check;

  // kvsorvt, asked for the same conversion of the copy, leaves the same bytes.
  const std::string text = RunKvsorvt(copy, 'V', {{"(O/M/C): ", "M\r"}, {"Press Any Key to Continue", " "}});
  EXPECT_EQ(text.find("ERROR #"), std::string::npos) << text;
  EXPECT_EQ(SfdiskTable(image), SfdiskTable(copy));
  EXPECT_EQ(FileDigest(image), FileDigest(copy));
  ExpectTableVerifies(image);
}

// Attribute sets the engine finds malformed before its first write: the error's message shows over the
// progress window, its OK leaves the main window alone on the screen, and the image is as it was.
TEST(KvsorvConvert, RefusedConversionShowsItsErrorAndWritesNothing) {
  TempDir dir;
  const std::string image = dir.File("refused.img");
  BuildEaVolume(image);
  const std::string digest = FileDigest(image);

  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "CONVERT_BUTN@", "part=1"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CONVERT_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^CONVERT_HPFS_WIN[B_CONVERT_OK]"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  auto message = program.WaitForTrace({"^MESSAGE_WIN[", " W_CONVERTING["});
  ASSERT_TRUE(message) << program.Trace();
  ShotOfFront(*message, "kvsorv_convert_error.png");
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "part=1"})) << program.Trace();
  ASSERT_TRUE(Xdotool({"key", "alt+x"}));
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(FileDigest(image), digest);
}

}  // namespace
}  // namespace sorvane::gui::testing
