// The engine on the BIOS-rules layer over images made by real tools: where the disk scan stops, the DOS
// memory it needs, DOS's letters, locks and the restart, freeing nothing, the question before a conversion,
// what lies beyond cylinder 1023, and the BIOS calls a whole resize makes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/bios_codes.h"
#include "dos/bios_platform.h"
#include "dos/emulated_bios.h"
#include "dos/machine_from_images.h"
#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/sector_access.h"
#include "engine/base/volume_locks.h"
#include "tests/bios/bios_session.h"
#include "tests/bios/large_disk.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace sorvane::bios {
namespace {

using testing::AddImage;
using testing::BiosSession;
using testing::FixedDriveTable;

constexpr DiskGeometry kClassic{ClassicDisk::kCylinders, ClassicDisk::kHeads, ClassicDisk::kSectors};

class BiosEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    classic = dir->File("classic.img");
    BuildClassicTable(classic);
    sample = dir->File("sample.img");
    RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(sample));
  }
  static void TearDownTestSuite() { dir.reset(); }
  void SetUp() override { ResetUi(); }

  static std::string Copy(const std::string& from, const std::string& name) {
    const std::string path = dir->File(name);
    RunShell("cp --sparse=always " + Quote(from) + " " + Quote(path));
    return path;
  }

  static std::unique_ptr<TempDir> dir;
  static std::string classic, sample;
};
std::unique_ptr<TempDir> BiosEngine::dir;
std::string BiosEngine::classic, BiosEngine::sample;

// What the BIOS reports about a disk, or how its first sector answers, decides whether the scan goes on. A
// disk the scan stops at is named with the reason, and so is every disk named after it.
TEST_F(BiosEngine, ScanStops) {
  constexpr DiskGeometry kNoSectors{130, 16, 0}, kOneHead{130, 1, 63}, kOneCylinder{1, 16, 63};
  const std::string noSectors = "not used: the BIOS gives it no sectors per track";
  const std::string oneHead = "not used: a single head; the BIOS rules need two or more";
  const std::string oneCylinder = "not used: a single cylinder; the BIOS rules need two or more";
  const std::string unknown = "not used: the BIOS does not know it";
  const std::string unreadable = "not used: its partition table cannot be read";
  const std::string after = "not used: a disk named before it is left out";
  struct Row {
    const char* what;
    std::vector<DiskGeometry> disks;
    int injectedDisk;  // -1: none
    uint8_t mbrStatus;
    int disksListed;
    std::vector<std::string> leftOut;  // why each disk left out is, in order
  };
  const Row rows[] = {
      {"no disk: carry on the first", {}, -1, 0, 0, {}},
      {"no sectors per track on the first disk", {kNoSectors, kClassic}, -1, 0, 0, {noSectors, after}},
      {"a highest head of 0", {kOneHead}, -1, 0, 0, {oneHead}},
      {"a highest cylinder of 0", {kOneCylinder}, -1, 0, 0, {oneCylinder}},
      {"no sectors per track on the second disk", {kClassic, kNoSectors, kClassic}, -1, 0, 1, {noSectors, after}},
      {"MBR status 0x01 on the first disk", {kClassic, kClassic}, 0, 0x01, 0, {unknown, after}},
      {"MBR status 0x01 on the second disk", {kClassic, kClassic, kClassic}, 1, 0x01, 1, {unknown, after}},
      {"any other MBR failure leaves the disk out", {kClassic, kClassic, kClassic}, 1, 0x10, 1,
       {unreadable, after}},
      {"all three", {kClassic, kClassic, kClassic}, -1, 0, 3, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto machine = std::make_unique<EmulatedMachine>();
    for (const DiskGeometry& g : row.disks) AddImage(*machine, classic, g);
    if (row.injectedDisk >= 0) {
      machine->bios.InjectStatus(static_cast<uint8_t>(kFirstHardDisk + row.injectedDisk), 0, kReadSectors, row.mbrStatus);
    }
    NoticeCapture notices;
    BiosSession s(std::move(machine));
    EXPECT_EQ(s.engine().openCode(), kOk);
    EXPECT_EQ(s.DiskCount(), row.disksListed);
    std::string named;
    for (const std::string& why : row.leftOut) named += classic + ": " + why + "\n";
    EXPECT_EQ(notices.Text(Notice::DiskProblem), named);
  }
}

// The DOS memory block taken at open: the transfer buffer's capacity decides how the BIOS calls go.
TEST_F(BiosEngine, DosMemoryBlock) {
  struct Row {
    const char* what;
    DosFreeMemory free;
    int open;
    uint32_t capacity;
    uint16_t stub;
  };
  const Row rows[] = {
      {"plenty, across a boundary", {0x1234, 0x8000}, kOk, 110, 0x2233},
      {"plenty, from a boundary on", {0x2000, 0x8000}, kOk, 127, 0x2FFF},
      {"the least that works", {0x1234, 33}, kOk, 1, 0x1254},
      {"one paragraph short", {0x1234, 32}, kNoDosMemory, 0, 0},
      {"enough paragraphs, but across a boundary in pieces under a sector", {0x1FF0, 33}, kNoDosMemory, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto machine = std::make_unique<EmulatedMachine>(row.free);
    AddImage(*machine, sample, {200, 16, 63});
    BiosSession s(std::move(machine));
    EXPECT_EQ(s.engine().openCode(), row.open);
    if (row.open != kOk) continue;
    EXPECT_EQ(s.platform().DosBlock().TransferSectors(), row.capacity);
    EXPECT_EQ(s.platform().DosBlock().StubSegment, row.stub);
    uint32_t largest = 0;
    for (const Int13Call& call : s.machine().bios.Log()) {
      if (call.Function != kReadSectors) continue;
      largest = std::max<uint32_t>(largest, call.Count);
      EXPECT_EQ(call.Buffer, uint32_t{s.platform().DosBlock().TransferSegment} * 16);
    }
    EXPECT_LE(largest, row.capacity);
    EXPECT_EQ(largest == 1, row.capacity == 1);
  }
}

// Letters come from DOS (matched by serial number), then the DOS order over FAT volumes of the types 0x01,
// 0x04 and 0x06 only; labels are DOS's.
TEST_F(BiosEngine, DriveLettersAndLabels) {
  constexpr uint32_t kCyl = 16 * 63;
  const std::string image = dir->File("letters.img");
  MakeSparseImage(image, 100 * kCyl * 512);
  FdiskClassic(image, 16, 63,
               {{'p', 0, 19, 0x06}, {'p', 20, 29, 0x07}, {'e', 30, 99}, {'l', 30, 44, 0x01}, {'l', 45, 59, 0x16},
                {'l', 60, 79, 0x04}, {'l', 80, 99, 0x07}});
  MkfsFat(image, 63, 20 * kCyl - 63, 16, "ABCDEFGHIJK", "-i C0000001");
  MkfsFat(image, 20 * kCyl, 10 * kCyl, 12, "TYPE07", "-i C0000002");
  MkfsFat(image, 30 * kCyl + 63, 15 * kCyl - 63, 12, "LOG ONE", "-i C0000005");
  MkfsFat(image, 45 * kCyl + 63, 15 * kCyl - 63, 12, "HIDDEN", "-i C0000006");
  MkfsFat(image, 60 * kCyl + 63, 20 * kCyl - 63, 16, "LOG THREE", "-i C0000007");
  MkfsFat(image, 80 * kCyl + 63, 20 * kCyl - 63, 16, "LOG TYPE07", "-i C0000008");

  struct Row {
    const char* what;
    std::function<void(EmulatedMachine&)> dos;  // none: DOS's own table of the images
    std::vector<std::pair<char, std::string>> rows;  // letter and label of the listed partitions in order
  };
  const Row rows[] = {
      {"DOS's own table",
       nullptr,
       {{'C', "ABCDEFGHIJK"}, {'#', "TYPE07"}, {'#', ""}, {'D', "LOG ONE"}, {'#', "HIDDEN"}, {'E', "LOG THREE"},
        {'#', "LOG TYPE07"}}},
      {"a letter DOS gives out of order, and its label",
       [](EmulatedMachine& m) {
         auto table = std::make_unique<FixedDriveTable>();
         for (int drive = 3; drive <= 6; ++drive) table->drives[drive] = {0, 0, "", nullptr};  // no serial: skipped
         table->drives[7] = {0, 0xC0000005, "LOG ONE", "ABCDEFGH.XYZ"};  // G:
         m.drives = std::move(table);
       },
       {{'C', "ABCDEFGHIJK"}, {'#', "TYPE07"}, {'#', ""}, {'G', "ABCDEFGHXYZ"}, {'#', "HIDDEN"}, {'H', "LOG THREE"},
        {'#', "LOG TYPE07"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<EmulatedMachine> machine = MachineFromImages({image});
    if (row.dos) row.dos(*machine);
    BiosSession s(std::move(machine));
    ASSERT_EQ(s.engine().openCode(), kOk);
    std::vector<std::pair<char, std::string>> listed;
    for (int n = 1; pi* p = s.listed(n); ++n) {
      if (p->FsKind == kKindFree) continue;
      listed.emplace_back(static_cast<char>(p->DriveLetter), p->Label);
    }
    EXPECT_EQ(listed, row.rows);
  }
}

// DOS and the engine give the same letters, each once: the first primary FAT volume of a disk in table slot
// order (not the lowest one), the logical ones in the order of the chain (not of their starts), copies of a
// volume that share its serial number each their own, and volumes DOS reports without a serial number the
// letters no other volume holds.
TEST_F(BiosEngine, LettersAreUniqueAndInDosOrder) {
  constexpr uint32_t kCyl = 16 * 63;
  const std::string image = dir->File("order.img");
  MakeSparseImage(image, 200 * kCyl * 512);
  // Slot 1 holds the primary at cylinder 60, slot 2 the one at cylinder 0; the chain goes 100, 160, 130.
  RunShell("printf '%s\\n' n p 1 61 80 t 6 n p 2 1 20 t 2 6 n e 3 101 200 n l 101 120 t 5 6 n l 161 180 t 6 4 "
           "n l 131 150 t 7 1 w | fdisk -c=dos -u=cylinders -H 16 -S 63 " + Quote(image) + " >/dev/null 2>&1");
  const uint32_t slot1 = 60 * kCyl, slot2 = 63, first = 100 * kCyl + 63, far = 160 * kCyl, between = 130 * kCyl;
  MkfsFat(image, slot1, 20 * kCyl, 16, "SLOT1", "-i C0000001");
  MkfsFat(image, slot2, 20 * kCyl - 63, 16, "SLOT2", "-i C0000002");
  MkfsFat(image, first, 20 * kCyl - 63, 16, "FIRST", "-i C0000005");
  MkfsFat(image, far, 20 * kCyl, 16, "COPY", "-i C0000005");  // a copy of the volume before it
  MkfsFat(image, between, 20 * kCyl, 12, "BETWEEN", "-i C0000007");

  struct Row {
    const char* what;
    std::function<void(EmulatedMachine&)> dos;  // none: DOS's own table of the images
    std::map<uint32_t, char> letters;           // by start
  };
  const Row rows[] = {
      {"DOS's own table", nullptr, {{slot1, 'C'}, {slot2, '#'}, {first, 'D'}, {far, 'E'}, {between, 'F'}}},
      {"DOS reports the first volumes without a serial",
       [](EmulatedMachine& m) {
         auto table = std::make_unique<FixedDriveTable>();
         table->drives[3] = {0, 0, "", nullptr};
         table->drives[4] = {0, 0, "", nullptr};
         table->drives[5] = {0, 0xC0000007, "BETWEEN", nullptr};  // E:
         m.drives = std::move(table);
       },
       {{slot1, 'C'}, {slot2, '#'}, {first, 'D'}, {far, 'F'}, {between, 'E'}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<EmulatedMachine> machine = MachineFromImages({image});
    if (row.dos) row.dos(*machine);
    BiosSession s(std::move(machine));
    ASSERT_EQ(s.engine().openCode(), kOk);
    std::map<uint32_t, char> letters;
    for (int n = 1; pi* p = s.listed(n); ++n) {
      if (p->FsKind != kKindFree && p->FsKind != kKindExtended) letters[p->StartSect] = static_cast<char>(p->DriveLetter);
    }
    EXPECT_EQ(letters, row.letters);
  }
}

// The program's own layer takes the images named on the command line and holds them against other programs;
// opened again, it takes them again.
TEST_F(BiosEngine, TheProgramsLayerHoldsItsImages) {
  const std::string image = Copy(sample, "held.img");
  int status = -1;
  for (int open = 0; open < 2; ++open) {
    EngineSession s({image});
    ASSERT_EQ(s.openCode(), kOk) << "open " << open;
    EXPECT_EQ(s.listed(0, 1)->DriveLetter, 'C');
    RunShell("flock -n " + Quote(image) + " true", &status);
    EXPECT_NE(status, 0) << "another program takes the image while the layer holds it";
  }
}

TEST_F(BiosEngine, FreeingNothingIsABadPointer) {
  BiosSession s(MachineFromImages({sample}));
  ASSERT_EQ(s.engine().openCode(), kOk);
  void* nothing = nullptr;
  EXPECT_EQ(kvFreeMemory(&nothing), kBadPointer);
  void* block = nullptr;
  ASSERT_EQ(kvGetMemory(16, &block), kOk);
  EXPECT_EQ(kvFreeMemory(&block), kOk);
  EXPECT_EQ(block, nullptr);
}

TEST_F(BiosEngine, ConversionAnsweredNoChangesNothing) {
  const std::string image = Copy(sample, "convert.img");
  const std::string digest = FileDigest(image);
  {
    BiosSession s(MachineFromImages({image}));
    ASSERT_EQ(s.engine().openCode(), kOk);
    pi* p = s.listed(1);
    ASSERT_EQ(p->FsKind, kKindFat);
    s.machine().bios.ClearLog();
    TheUi().yesNoAnswers = {kCancelled};
    ConvertOptions options{7, 0};
    EXPECT_EQ(enConvert(p, &options), kCancelled);
    ASSERT_EQ(TheUi().questions.size(), 1u);
    EXPECT_EQ(TheUi().questions[0],
              "Converting to HPFS|Only OS/2 and Windows NT will be able to access the partition.\n"
              "Are you sure you want to do this?");
    for (const Int13Call& call : s.machine().bios.Log()) EXPECT_NE(call.Function, kWriteSectors);
    EXPECT_EQ(s.engine().close(), kOk);
  }
  EXPECT_EQ(FileDigest(image), digest);
}

// Locks are bookkeeping; a changed volume with a letter needs a restart, which names the disk and never
// restarts the machine that runs the program. The restart, once needed, stays needed for the whole run of
// the program: the rows that need none come first.
TEST_F(BiosEngine, LocksAndTheRestart) {
  struct Row {
    const char* what;
    int listed;  // sample image: 1 C:SYSTEM, 2 DATA12 without a letter
    int mode;
    std::vector<std::string> switches;
    bool restart;
    int coldRestarts;
  };
  const Row rows[] = {
      {"lettered volume unchanged", 1, 0, {}, false, 0},
      {"volume without a letter changed", 2, 1, {}, false, 0},
      {"lettered volume changed", 1, 1, {}, true, 1},
      {"lettered volume changed, no restart wanted", 1, 1, {"/NRB"}, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NoticeCapture notices;
    std::vector<std::string> args = row.switches;
    BiosSession s(MachineFromImages({sample}), args);
    ASSERT_EQ(s.engine().openCode(), kOk);
    pi* p = s.listed(row.listed);
    ASSERT_NE(p, nullptr);
    int h = -1;
    ASSERT_EQ(kvLogOpen(p, &h), kOk);
    ASSERT_EQ(kvLogLock(h), kOk);
    EXPECT_EQ(s.platform().HeldLocks(), 1);
    EXPECT_EQ(kvLogLock(h), kAlreadyLocked);
    ASSERT_EQ(kvLogUnlock(h, row.mode), kOk);
    EXPECT_EQ(s.platform().HeldLocks(), 0);
    EXPECT_EQ((p->Flags2 & kPi2RestartPending) != 0, row.restart);
    ASSERT_EQ(kvLogClose(h), kOk);
    const int closed = s.engine().close();
    EXPECT_EQ(closed, row.restart ? kMustReboot : kOk);
    if (closed == kMustReboot) {
      EXPECT_EQ(enReboot(), kOk);
    }
    EXPECT_EQ(s.machine().coldRestarts, row.coldRestarts);
    EXPECT_EQ(notices.Text(Notice::Restart),
              row.restart ? "Restart the machine so that DOS sees the changes on:\n  " + sample + "\n" : "");
  }
}

using LargeDiskOnBios = LargeDiskTest;

// Partitions that end past cylinder 1023 offer nothing; the chain stops at the record past it, and what
// lies behind that record is occupied, never free; moves and resizes stop at cylinder 1023's end.
TEST_F(LargeDiskOnBios, BeyondCylinder1023) {
  using D = LargeDisk;
  NoticeCapture notices;
  BiosSession s(MachineFromImages({image}));
  ASSERT_EQ(s.engine().openCode(), kOk);
  EXPECT_EQ(notices.Count(), 0u);
  const DiskInfo* disk = s.engine().disk(0);
  EXPECT_EQ(disk->Cylinders, D::kCylinders) << "the whole disk is listed";
  EXPECT_EQ(disk->LimitSect, D::kCylinder1024);

  struct Row {
    uint32_t start, sectors;
    uint8_t kind;
    char letter;
    uint8_t ops;
    bool operator==(const Row&) const = default;
  };
  constexpr uint8_t kAll = kOpResize | kOpConvert | kOpMove | kOpCheck | kOpInfo;
  const std::vector<Row> expected = {
      {D::kFirstStart, D::kFirstSize, kKindFat, 'C', kAll},
      {50 * D::kCyl, 10 * D::kCyl, kKindFree, '#', 0},
      {D::kExtStart, D::kExtSize, kKindExtended, '#', 0},
      {D::kLogicStart, D::kLogicSize, kKindFat, 'D', kAll},
      {110 * D::kCyl, 850 * D::kCyl, kKindFree, '#', 0},
      {D::kMiddleStart, D::kMiddleSize, kKindFat, 'E', kAll},
      {1010 * D::kCyl, 50 * D::kCyl, kKindFree, '#', 0},
      {D::kBeyondEpbr, 40 * D::kCyl, kKindUnknown, '#', 0},
      {D::kPastStart, D::kPastSize, kKindFat, '#', 0},
      {1120 * D::kCyl, 80 * D::kCyl, kKindFree, '#', 0},
  };
  std::vector<Row> listed;
  for (int n = 1; pi* p = s.listed(n); ++n) {
    listed.push_back({p->StartSect, p->NumSects, p->FsKind, static_cast<char>(p->DriveLetter), p->OpsAllowed});
  }
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(listed[i], expected[i]) << "row " << i + 1;
  // The free space the extended partition holds ends where the unknown part begins.
  EXPECT_EQ(s.listed(3)->FreeSects, 900 * D::kCyl);
  // Nothing was read from cylinder 1024 on.
  for (const Int13Call& call : s.machine().bios.Log()) EXPECT_LT(call.Cylinder, 1024u);
  // MIDDLE grows and moves up to cylinder 1023's end, not into the free space beyond it.
  ResizeLimits resize{};
  ASSERT_EQ(enGetResizeLimits(s.listed(6), &resize), kOk);
  EXPECT_EQ(uint64_t{D::kMiddleStart} + resize.MaxSects, D::kCylinder1024);
  MoveLimits move{};
  ASSERT_EQ(enGetMoveLimits(s.listed(6), &move), kOk);
  EXPECT_EQ(uint64_t{D::kMiddleStart} + D::kMiddleSize + move.FreeAfter, D::kCylinder1024);
}

// A whole resize through the layer: every BIOS call it makes is one the BIOS takes, and the volume keeps
// every file.
TEST_F(LargeDiskOnBios, ResizeMakesOnlyLegalBiosCalls) {
  using D = LargeDisk;
  const std::string copy = Copy("resize.img");
  const Manifest before = ReadManifest(copy, D::kLogicStart);
  const uint32_t newSize = 400 * D::kCyl - 63;
  {
    // A block of 641 paragraphs from a 64 KiB boundary on: 20 sectors of transfer buffer, less than a track.
    BiosSession s(MachineFromImages({copy}, {0x1000, 641}));
    ASSERT_EQ(s.engine().openCode(), kOk);
    const uint32_t capacity = s.platform().DosBlock().TransferSectors();
    ASSERT_EQ(capacity, 20u);
    s.machine().bios.ClearLog();
    ASSERT_EQ(enResize(s.listed(4), newSize), kOk);
    size_t writes = 0;
    for (const Int13Call& call : s.machine().bios.Log()) {
      EXPECT_EQ(call.Status, 0);
      EXPECT_GE(call.Sector, 1u);
      EXPECT_LE(call.Sector + call.Count - 1, 63u);
      EXPECT_LE(call.Count, capacity);
      EXPECT_LT(call.Cylinder, 1024u);
      writes += call.Function == kWriteSectors;
    }
    EXPECT_GT(writes, 0u);
    EXPECT_EQ(s.engine().close(), kMustReboot) << "D: changed";
  }
  ExpectVolumeIntact(copy, D::kLogicStart, newSize, before);
  ExpectTableVerifies(copy);
}

}  // namespace
}  // namespace sorvane::bios
