// The engine on the memory platform layer, linked in place of the Linux one (nothing of engine/host is in
// this executable). The rules in which platforms differ are the layer's answers: the same disk is read
// with the Linux values and with the BIOS values, and the engine follows each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/sector_access.h"
#include "engine/base/volume_locks.h"
#include "tests/support/memory_platform.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"

namespace sorvane {
namespace {

// 1,100 cylinders of 2 heads x 16 sectors: small, yet with cylinders past 1023.
constexpr DiskGeometry kGeometry{1100, 2, 16};
constexpr RawGeometry kRaw{2, 16};
constexpr uint32_t kCyl = 32;
constexpr uint32_t kSectors = 1100 * kCyl;
constexpr uint32_t kCyl1024 = 1024 * kCyl;
constexpr uint32_t kExtStart = 100 * kCyl;
constexpr uint32_t kSecondEpbr = 1050 * kCyl;

constexpr PlatformRules kLinuxRules{.EndBeforeCylinder1024 = false,
                                    .ChainEndsPastCylinder1023 = false,
                                    .FreeNullAnswer = 0,
                                    .AskBeforeConversion = false};
constexpr PlatformRules kBiosRules{.EndBeforeCylinder1024 = true,
                                   .ChainEndsPastCylinder1023 = true,
                                   .FreeNullAnswer = kBadPointer,
                                   .AskBeforeConversion = true};

// A FAT-typed primary partition in cylinders 0-99 (C:), and an extended partition over the rest holding a
// FAT-typed logical partition at cylinder 100 (D:) and, behind an extended boot record at cylinder 1050,
// a logical partition of a kind without a drive letter. No volume is formatted.
void WriteTables(MemoryDisk* disk) {
  auto put = [disk](uint32_t sector, const std::vector<RawEntry>& entries) {
    const std::vector<uint8_t> bytes = RawTableSector(std::vector<uint8_t>(512), entries, kRaw);
    disk->Put(sector, bytes.data(), bytes.size());
  };
  put(0, {RawPart(0x06, 16, kExtStart - 16), RawPart(0x05, kExtStart, kSectors - kExtStart)});
  put(kExtStart, {RawPart(0x06, kExtStart + 16, 100 * kCyl - 16, kExtStart),
                  RawPart(0x05, kSecondEpbr, 20 * kCyl, kExtStart)});
  put(kSecondEpbr, {RawPart(0x83, kSecondEpbr + 16, 20 * kCyl - 16, kSecondEpbr)});
}

struct Listed {
  uint8_t Kind;
  uint32_t Start;
  uint8_t Letter;
  bool operator==(const Listed&) const = default;
};

class PlatformLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUi();
    WriteTables(&disk_);
    Layer() = MemoryPlatform(&disk_, kGeometry);
  }
  void TearDown() override {
    if (open_) { EXPECT_EQ(enClose(), kOk); }
    Layer() = MemoryPlatform();
  }
  static MemoryPlatform& Layer() { return dynamic_cast<MemoryPlatform&>(DefaultPlatform()); }

  int Open(std::vector<std::string> switches = {}) {
    args_ = {"platform_layer_tests"};
    args_.insert(args_.end(), switches.begin(), switches.end());
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    int pending = 0;
    const int rc = enOpen(kArgVector, nullptr, static_cast<int>(args_.size()), argv_.data(), &pending, 0);
    open_ = rc == kOk;
    return rc;
  }
  int Close() {
    open_ = false;
    return enClose();
  }
  static DiskInfo* Disk() {
    DiskInfo* d = nullptr;
    return enGetDiskList(&d) == kOk ? d : nullptr;
  }
  static pi* At(uint32_t start) {
    for (pi* p = Disk()->FirstPi; p != nullptr; p = p->Next) {
      if (p->StartSect == start && p->FsKind != kKindEpbr) return p;
    }
    return nullptr;
  }
  static std::vector<Listed> List() {
    std::vector<Listed> listed;
    for (pi* p = Disk()->FirstPi; p != nullptr; p = p->Next) {
      if (p->FsKind != kKindEpbr) listed.push_back({p->FsKind, p->StartSect, p->DriveLetter});
    }
    return listed;
  }
  // Locks a volume and unlocks it as changed, as an operation does.
  static int LockAndChange(pi* p) {
    int handle = -1;
    int rc = kvLogOpen(p, &handle);
    if (rc == kOk) rc = kvLogLock(handle);
    if (rc == kOk) rc = kvLogUnlock(handle, 1);
    if (handle >= 0) {
      const int closed = kvLogClose(handle);
      if (rc == kOk) rc = closed;
    }
    return rc;
  }

  MemoryDisk disk_{kSectors};
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  bool open_ = false;
};

TEST_F(PlatformLayer, TheEngineRunsOnTheLayerItIsLinkedWith) {
  ASSERT_EQ(Open(), kOk);
  const std::vector<Listed> expected = {{kKindFat, 16, 'C'},
                                        {kKindExtended, kExtStart, '#'},
                                        {kKindFat, kExtStart + 16, 'D'},
                                        {kKindFree, 200 * kCyl, '#'},
                                        {0x83, kSecondEpbr + 16, '#'},
                                        {kKindFree, 1070 * kCyl, '#'}};
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(Disk()->Next, nullptr);
  EXPECT_EQ(Disk()->Cylinders, 1100);
  EXPECT_EQ(Close(), kOk);
  EXPECT_EQ(disk_.writes(), 0u);
}

TEST_F(PlatformLayer, DiskLimitAndChainStopAreTheLayers) {
  struct Case {
    const char* Name;
    PlatformRules Rules;
    uint32_t LimitSect;
    bool SecondLogicalListed;
    uint8_t ExtendedOps;  // the extended partition ends past cylinder 1023
  } cases[] = {
      {"Linux", kLinuxRules, kNoLimit, true, kOpResize | kOpMove},
      {"BIOS", kBiosRules, kCyl1024, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Layer().rules = c.Rules;
    ASSERT_EQ(Open(), kOk);
    EXPECT_EQ(Disk()->LimitSect, c.LimitSect);
    EXPECT_EQ(At(kSecondEpbr + 16) != nullptr, c.SecondLogicalListed);
    // What the chain no longer reaches is held, never offered as free space.
    const pi* held = At(kSecondEpbr);
    EXPECT_EQ(held != nullptr && held->FsKind == kKindUnknown && PiEnd(*held) == kSectors, !c.SecondLogicalListed);
    if (!c.SecondLogicalListed) {
      for (const pi* p = Disk()->FirstPi; p != nullptr; p = p->Next) {
        if (p->FsKind == kKindFree) {
          EXPECT_LE(PiEnd(*p), kSecondEpbr);
        }
      }
    }
    EXPECT_EQ(At(kExtStart)->OpsAllowed, c.ExtendedOps);
    // The first logical partition may grow and move only as far as the limit lets it end.
    pi* logical = At(kExtStart + 16);
    ASSERT_NE(logical, nullptr);
    MoveLimits move{};
    ASSERT_EQ(enGetMoveLimits(logical, &move), kOk);
    EXPECT_LE(PiEnd(*logical) + move.FreeAfter, c.LimitSect);
    EXPECT_EQ(Close(), kOk);
    EXPECT_EQ(disk_.writes(), 0u);
  }
}

TEST_F(PlatformLayer, FreeingNothingAnswersTheLayersValue) {
  for (const PlatformRules& rules : {kLinuxRules, kBiosRules}) {
    Layer().rules = rules;
    ASSERT_EQ(Open(), kOk);
    void* nothing = nullptr;
    EXPECT_EQ(kvFreeMemory(&nothing), rules.FreeNullAnswer);
    EXPECT_EQ(Close(), kOk);
  }
}

TEST_F(PlatformLayer, OnlyALayerThatAsksBeforeAConversionAsks) {
  Layer().rules = kBiosRules;
  ASSERT_EQ(Open(), kOk);
  TheUi().yesNoAnswers = {kCancelled};
  ConvertOptions options{7, 1};
  EXPECT_EQ(enConvert(At(16), &options), kCancelled);
  EXPECT_EQ(TheUi().questions,
            (std::vector<std::string>{"Converting to HPFS|Only OS/2 and Windows NT will be able to access the "
                                      "partition.\nAre you sure you want to do this?"}));
  // A partition of another kind is not asked about.
  EXPECT_EQ(enConvert(At(kExtStart), &options), kNotSupported);
  EXPECT_EQ(TheUi().questions.size(), 1u);
  EXPECT_EQ(Close(), kOk);
  EXPECT_EQ(disk_.writes(), 0u);

  ResetUi();
  Layer().rules = kLinuxRules;
  ASSERT_EQ(Open(), kOk);
  TheUi().yesNoAnswers = {kCancelled};
  EXPECT_EQ(enConvert(At(kExtStart), &options), kNotSupported);
  EXPECT_TRUE(TheUi().questions.empty());
}

TEST_F(PlatformLayer, BreakKindsFromTheLayer) {
  ASSERT_EQ(Open(), kOk);
  ASSERT_NE(Layer().breakHandler, nullptr);
  Layer().breakHandler(kBreakCancel);
  EXPECT_EQ(enTestCancel(), kCancelled);
  EXPECT_EQ(enTestCancel(), kOk);
  EXPECT_FALSE(enEndRequested());
  Layer().breakHandler(kBreakEnd);
  EXPECT_EQ(enTestCancel(), kCancelled);  // it cancels the running operation too
  EXPECT_EQ(enTestCancel(), kOk);
  EXPECT_TRUE(enEndRequested());  // and stays
  EXPECT_TRUE(enEndRequested());
  EXPECT_EQ(Close(), kOk);
  ASSERT_EQ(Open(), kOk);
  EXPECT_FALSE(enEndRequested());
}

// A restart, once needed, stays needed for the rest of the run (reopening the engine does not undo it), so
// this test comes last.
TEST_F(PlatformLayer, LocksAndRestartsFollowTheLayerAndNrbStillNamesTheDisk) {
  // Under the BIOS rules a changed volume with a drive letter needs a restart; one without does not.
  Layer().rules = kBiosRules;
  Layer().restartLetteredVolumes = true;
  ASSERT_EQ(Open(), kOk);
  ASSERT_EQ(LockAndChange(At(kExtStart)), kOk);  // the extended partition: no letter
  EXPECT_EQ(Close(), kOk);

  Layer().rules = kLinuxRules;
  ASSERT_EQ(Open({"/NRB"}), kOk);
  ASSERT_EQ(LockAndChange(At(kSecondEpbr + 16)), kOk);  // no letter
  EXPECT_EQ(Close(), kOk);
  ASSERT_EQ(Open({"/NRB"}), kOk);
  ASSERT_EQ(LockAndChange(At(16)), kOk);  // C:, on the same disk: named once
  ASSERT_EQ(LockAndChange(At(kExtStart + 16)), kOk);  // D:
  const Volume& locked = Layer().locked.back();
  EXPECT_EQ(locked.Disk, 0);
  EXPECT_EQ(locked.Start, kExtStart + 16);
  EXPECT_EQ(locked.Count, 100 * kCyl - 16);
  EXPECT_EQ(locked.DriveLetter, 'D');
  EXPECT_EQ(Close(), kMustReboot);
  {
    // NRB keeps the layer from restarting the machine, never from naming the disk that needs it.
    NoticeCapture notices;
    EXPECT_EQ(enReboot(), kOk);
    EXPECT_EQ(notices.Text(Notice::Restart), "memory\n");
    EXPECT_EQ(Layer().restarts, std::vector<bool>{false});
  }
  ASSERT_EQ(Open(), kOk);
  EXPECT_EQ(Close(), kMustReboot);
  NoticeCapture notices;
  EXPECT_EQ(enReboot(), kOk);
  EXPECT_EQ(notices.Text(Notice::Restart), "memory\n");
  EXPECT_EQ(Layer().restarts, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace sorvane
