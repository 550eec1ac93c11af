// kvsorvt with the real engine on disk images, Ctrl-C coming after an operation's point of no return: in
// a move's copy once the old place is being overwritten, and in an HPFS shrink's relocation. The program
// says once that the change can no longer be stopped, and the change completes with every file intact
// (fsck.fat and mtools read the moved FAT volume; the engine's check the shrunk HPFS volume).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_capture.h"
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_check.h"
#include "tests/hpfs_builder/disk.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/verifier.h"
#include "text/program.h"

namespace {

const std::string kNotice = "The change can no longer be stopped and will complete.";
constexpr uint32_t kCyl = 16 * 63;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Raises SIGINT, as Ctrl-C does, during the first write that breaks says is past the point of no return;
// the writes before it (absolute sectors, and what they write) tell it where the operation is.
using BreakPoint = std::function<bool(uint32_t first, uint32_t count, const uint8_t* bytes)>;
class BreakingDisk : public sorvane::SectorDevice {
 public:
  BreakingDisk(std::unique_ptr<sorvane::SectorDevice> inner, BreakPoint breaks, bool* raised)
      : inner_(std::move(inner)), breaks_(std::move(breaks)), raised_(raised) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override { return inner_->Read(first, count, buffer); }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    const int rc = inner_->Write(first, count, buffer);
    if (!*raised_ && breaks_(first, count, buffer)) {
      *raised_ = true;
      raise(SIGINT);
    }
    return rc;
  }

 private:
  std::unique_ptr<sorvane::SectorDevice> inner_;
  BreakPoint breaks_;
  bool* raised_;
};

// Runs kvsorvt in this process on the disk arguments with the typed keys; SIGINT comes at the break point.
std::string RunWithBreak(const std::vector<std::string>& args, const std::string& keys, BreakPoint breaks) {
  bool raised = false;
  ScopedDeviceWrapper wrapper([&](int, std::unique_ptr<sorvane::SectorDevice> device) {
    return std::unique_ptr<sorvane::SectorDevice>(new BreakingDisk(std::move(device), breaks, &raised));
  });
  ConsoleCapture console(keys);
  std::vector<std::string> storage{"kvsorvt"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunProgram(static_cast<int>(storage.size()), argv.data()), 0);
  EXPECT_TRUE(raised) << "the operation never came to the break point";
  return console.Screen() + console.Messages();
}

void ExpectNoticeAndCompletion(const std::string& screen) {
  const size_t notice = screen.find(kNotice);
  EXPECT_EQ(Count(screen, kNotice), 1) << screen;
  EXPECT_NE(screen.find("Entire Process: Complete", notice == std::string::npos ? 0 : notice), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("ERROR #"), std::string::npos) << screen;
}

// One FAT12 primary of ten cylinders at cylinder 30 of a 50-cylinder disk, free space before it to move into.
FatDisk MakeMoverVolume(const std::string& image) {
  MakeSparseImage(image, uint64_t{50} * kCyl * 512);
  FdiskClassic(image, 16, 63, {{'p', 30, 39, 0x01}});
  const FatDisk disk{image, 30 * kCyl, 10 * kCyl};
  MkfsFat(image, disk.start, disk.count, 12, "MOVER");
  return disk;
}

// A FAT12 volume full up to its last sectors moves sector for sector, one cylinder toward the disk's
// start; from the first piece that reaches into the old place the move can no longer be undone.
TEST(BreakPastThePointOfNoReturn, InAMovesCopy) {
  TempDir dir;
  const std::string image = dir.File("move.img");
  const FatDisk disk = MakeMoverVolume(image);
  MakeDir(image, disk.start, "DOCS");
  PutFile(image, disk.start, "DOCS/Long file name.txt", std::string(5000, 'n'));
  PutFile(image, disk.start, "FILL.BIN", std::string(ListVolume(disk).freeBytes, 'f'));
  const Manifest before = ReadManifest(image, disk.start);

  const uint32_t from = disk.start, n = disk.count;
  // The old place less its top two sectors, where the move keeps its record.
  const std::string screen =
      RunWithBreak({image}, "2\rM\rL\r0.5\rM\r x\r", [&](uint32_t first, uint32_t count, const uint8_t*) {
        return uint64_t{first} + count > from && first < uint64_t{from} + n - 2;
      });
  ExpectNoticeAndCompletion(screen);
  ExpectVolumeIntact(image, disk.start - kCyl, disk.count, before);
}

// The same move, Ctrl-C coming once the moved volume has its entry and its own type back: only the check
// of the moved volume is left (its many files make it report as it goes), and it runs to its end.
TEST(BreakPastThePointOfNoReturn, InAMovesFinalCheck) {
  TempDir dir;
  const std::string image = dir.File("move.img");
  const FatDisk disk = MakeMoverVolume(image);
  MtoolsScript files(disk, dir);
  files.Command("mmd", "::/DOCS");
  for (int i = 0; i < 300; ++i) files.Put("::/DOCS/FILE" + std::to_string(i) + ".TXT", PatternContent("f", 100 + i));
  files.Run();
  const Manifest before = ReadManifest(image, disk.start);

  bool marked = false;
  const std::string screen =
      RunWithBreak({image}, "2\rM\rL\r0.5\rM\r x\r", [&](uint32_t first, uint32_t, const uint8_t* bytes) {
        if (first != 0) return false;
        const uint8_t type = bytes[446 + 4];
        marked = marked || type == 0x3C;
        return marked && type == 0x01;
      });
  ExpectNoticeAndCompletion(screen);
  ExpectVolumeIntact(image, disk.start - kCyl, disk.count, before);
}

// An HPFS volume whose directory band lies in its upper half shrinks to 8 MB: the band moves down in the
// relocation, whose passes make the shrink's first write (the band's bitmap at its new place).
TEST(BreakPastThePointOfNoReturn, InAShrinksRelocation) {
  using namespace sorvane::hpfs_builder;
  TempDir dir;
  const std::string image = dir.File("shrink.img");
  VolumeDesign design;
  design.sectors = 40000;
  design.dirBandStart = 30000;
  design.root = Dir("", {File("README.TXT", 3000, 1), Dir("DOCS", {File("Long file name.txt", 50000, 2, 3)})});
  const sorvane::hpfs_builder::BuiltVolume built = BuildDisk(design, image);
  // Room for whole cylinders past the volume.
  std::filesystem::resize_file(image, uint64_t{50} * kCyl * 512);
  const std::string screen =
      RunWithBreak({image + ":16/63", "/IPE"}, "1\rR\r8\rR\r x\r", [](uint32_t, uint32_t, const uint8_t*) { return true; });
  ExpectNoticeAndCompletion(screen);

  // The engine opened afresh: the smaller volume, checked, with every file.
  ConsoleCapture quiet;
  std::vector<std::string> storage{"sorvane-test", image + ":16/63", "/IPE"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  int pending = -1;
  ASSERT_EQ(enOpen(2, nullptr, static_cast<int>(storage.size()), argv.data(), &pending, 2), kOk);
  DiskInfo* disks = nullptr;
  ASSERT_EQ(enGetDiskList(&disks), kOk);
  pi* p = disks->FirstPi;
  while (p != nullptr && p->FsKind != kKindHpfs) p = p->Next;
  ASSERT_NE(p, nullptr);
  EXPECT_LT(p->NumSects, design.sectors / 2);
  HpfsVolumeState volume;
  HpfsCheckStats stats{};
  EXPECT_EQ(CheckHpfsVolume(p, &volume, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, p->NumSects & ~3u);
  EXPECT_EQ(stats.Files, built.counts.files);
  EXPECT_EQ(stats.FileBytes, built.counts.fileBytes);
  EXPECT_EQ(enClose(), kOk);
}

}  // namespace
