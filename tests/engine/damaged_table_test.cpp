// Damaged partition tables: each gives its code and nothing is written; with IPE the disk still lists and
// the chain walk always ends.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/table/chain_cut.h"
#include "engine/table/table_edit.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr RawGeometry kGeo{16, 63};
constexpr uint32_t kCyl = 16 * 63;

// A primary at cylinder 0 and an extended partition over cylinders 10-39 holding one logical partition.
struct Layout {
  std::vector<RawEntry> mbr{RawPart(0x06, 63, 10 * kCyl - 63), RawPart(0x05, 10 * kCyl, 30 * kCyl)};
  std::vector<RawEntry> epbr1{RawPart(0x06, 10 * kCyl + 63, 10 * kCyl - 63, 10 * kCyl)};
  std::vector<RawEntry> epbr2;  // at cylinder 20, when the chain is longer
  bool epbr1Signature = true, epbr2Signature = true;
};

void Write(const std::string& image, const Layout& l) {
  MakeSparseImage(image, 64ull * kCyl * 512);
  WriteRawTable(image, 0, l.mbr, kGeo);
  WriteRawTable(image, 10 * kCyl, l.epbr1, kGeo, l.epbr1Signature);
  if (!l.epbr2.empty()) WriteRawTable(image, 20 * kCyl, l.epbr2, kGeo, l.epbr2Signature);
}

// How far a partition may grow: its room up to the next record.
uint64_t ClampedRoom(const pi& p) { return p.MaxSects > p.NumSects ? p.MaxSects - p.NumSects : 0; }

// The layout with its damage, written to an image in dir; answers the image's path.
std::string WriteDamaged(const TempDir& dir, const std::function<void(Layout&)>& damage) {
  const std::string image = dir.File("d.img");
  Layout layout;
  damage(layout);
  Write(image, layout);
  return image;
}

RawEntry LinkTo(uint64_t epbr, uint32_t count) { return RawPart(0x05, epbr, count, 10 * kCyl); }

struct Case {
  const char* name;
  std::function<void(Layout&)> damage;
  int code;
};

TEST(DamagedTable, EachDamageHasItsCodeAndIpeListsAnyway) {
  const std::vector<Case> cases = {
      {"intact two-link chain",
       [](Layout& l) {
         l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
         l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl)};
       },
       kOk},
      {"two extended entries", [](Layout& l) { l.mbr.push_back(RawPart(0x05, 40 * kCyl, 10 * kCyl)); }, kTableBad},
      {"chain links back to itself", [](Layout& l) { l.epbr1.push_back(LinkTo(10 * kCyl, kCyl)); }, kTableBad},
      {"chain cycles through two records",
       [](Layout& l) {
         l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
         l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl), LinkTo(10 * kCyl, kCyl)};
       },
       kTableBad},
      {"link outside the extended partition", [](Layout& l) { l.epbr1.push_back(LinkTo(50 * kCyl, kCyl)); },
       kTableBad},
      {"link to an EPBR without its signature",
       [](Layout& l) {
         l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
         l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl)};
         l.epbr2Signature = false;
       },
       kTableBad},
      {"first EPBR without its signature", [](Layout& l) { l.epbr1Signature = false; }, kTableBad},
      {"begin head 2", [](Layout& l) { l.mbr[0].begin = RawChs{0, 2, 1}; }, kWrongStartBoundary},
      {"begin sector 2", [](Layout& l) { l.mbr[0].begin = RawChs{0, 1, 2}; }, kNotSectorOne},
      {"begin after the disk's end", [](Layout& l) { l.mbr[0].begin = RawChs{70, 0, 1}; }, kBeginsAfterEnd},
      {"end not at a cylinder end", [](Layout& l) { l.mbr[0].end = RawChs{9, 14, 63}; }, kNotCylinderEnd},
      {"end after the disk's end", [](Layout& l) { l.mbr[0].end = RawChs{80, 15, 63}; }, kEndsAfterEnd},
      {"size does not match the addresses",
       [](Layout& l) {
         l.mbr[0].end = RawChs{9, 15, 63};
         l.mbr[0].count -= kCyl;
       },
       kSectorCountInconsistent},
      {"start does not match the address",
       [](Layout& l) {
         l.mbr[0].relStart += kCyl;
         l.mbr[0].count -= kCyl;
         l.mbr[0].absStart += kCyl;
         l.mbr[0].begin = RawChs{0, 1, 1};
       },
       kBeginStartInconsistent},
      {"logical with no sectors",
       [](Layout& l) {
         l.epbr1[0].end = RawChs{19, 15, 63};
         l.epbr1[0].count = 0;
       },
       kNoSectors},
      {"record inside the logical partition before it",
       [](Layout& l) {
         l.epbr1[0] = RawPart(0x06, 10 * kCyl + 63, 15 * kCyl - 63, 10 * kCyl);
         l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
         l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl)};
       },
       kOverlap},
      {"overlapping primaries", [](Layout& l) { l.mbr.push_back(RawPart(0x06, 5 * kCyl, 20 * kCyl)); }, kOverlap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = WriteDamaged(dir, c.damage);
    std::string before = FileDigest(image);
    {
      EngineSession engine({image + ":16/63"});
      EXPECT_EQ(engine.openCode(), c.code);
    }
    {
      EngineSession engine({image + ":16/63", "/ipe"});
      EXPECT_EQ(engine.openCode(), kOk);
      EXPECT_NE(engine.listed(0, 1), nullptr);
    }
    EXPECT_EQ(FileDigest(image), before) << "a damaged table was written to";
  }
}

// A cyclic chain read with IPE keeps what came before the bad link and nothing twice.
TEST(DamagedTable, CyclicChainWithIpeStopsAtTheBadLink) {
  TempDir dir;
  std::string image = dir.File("d.img");
  Layout layout;
  layout.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
  layout.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl), LinkTo(10 * kCyl, kCyl)};
  Write(image, layout);
  EngineSession engine({image + ":16/63", "-IPE"});
  ASSERT_EQ(engine.openCode(), kOk);
  int logicals = 0, epbrs = 0, cuts = 0;
  for (pi* p : engine.all(0)) {
    if (p->FsKind == kKindEpbr) ++epbrs;
    else if (IsChainCut(*p)) ++cuts;
    else if ((p->Flags & kPiLogical) != 0 && p->FsKind != kKindFree) ++logicals;
  }
  EXPECT_EQ(logicals, 2);
  EXPECT_EQ(epbrs, 2);
  EXPECT_EQ(cuts, 1) << "the rest of the extended partition behind the bad link is held";
}

// A chain cut at a record (unreadable, without its signature) or at a link that cannot be followed: a
// table error, and with IPE everything of the extended partition from there on is one occupied record
// that offers nothing, that no free area overlaps, and that no limit lets another partition reach into.
TEST(DamagedTable, CutChainHoldsTheRestOfTheExtendedPartition) {
  struct Cut {
    const char* name;
    std::function<void(Layout&)> damage;
    uint32_t badSector;  // unreadable, 0: none
    uint32_t from;       // where the held rest begins
  };
  auto twoLinks = [](Layout& l) {
    l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
    l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl)};
  };
  const Cut cuts[] = {
      {"second EPBR without its signature",
       [&](Layout& l) {
         twoLinks(l);
         l.epbr2Signature = false;
       },
       0, 20 * kCyl},
      {"second EPBR unreadable", twoLinks, 20 * kCyl, 20 * kCyl},
      {"first EPBR without its signature", [](Layout& l) { l.epbr1Signature = false; }, 0, 10 * kCyl},
      {"first EPBR unreadable", [](Layout&) {}, 10 * kCyl, 10 * kCyl},
      {"link back to the first EPBR",
       [](Layout& l) {
         l.epbr1.push_back(LinkTo(20 * kCyl, 10 * kCyl));
         l.epbr2 = {RawPart(0x01, 20 * kCyl + 63, 10 * kCyl - 63, 20 * kCyl), LinkTo(10 * kCyl, kCyl)};
       },
       0, 30 * kCyl},
      {"link outside the extended partition", [](Layout& l) { l.epbr1.push_back(LinkTo(50 * kCyl, kCyl)); }, 0,
       20 * kCyl},
  };
  constexpr uint32_t kExtEnd = 40 * kCyl;
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = WriteDamaged(dir, c.damage);
    const std::string before = FileDigest(image);
    FaultyDisk faulty;
    if (c.badSector != 0) faulty.plan().badSectors[c.badSector] = 50;
    {
      EngineSession engine({image + ":16/63"});
      EXPECT_EQ(engine.openCode(), kTableBad);
    }
    ResetUi();
    EngineSession engine({image + ":16/63", "/IPE"});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* ext = engine.disk(0)->ExtendedPi;
    ASSERT_NE(ext, nullptr);
    pi* held = nullptr;
    pi* inFront = nullptr;  // the last logical partition in front of it
    for (pi* p : engine.all(0)) {
      if (IsChainCut(*p)) {
        EXPECT_EQ(held, nullptr) << "a second held record";
        held = p;
      } else if (p->FsKind == kKindFree && PiEnd(*p) > c.from && p->StartSect < kExtEnd) {
        ADD_FAILURE() << "free area at " << p->StartSect << " overlaps the held rest";
      } else if ((p->Flags & kPiLogical) != 0 && p->FsKind == kKindFat) {
        inFront = p;
      }
    }
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->StartSect, c.from);
    EXPECT_EQ(PiEnd(*held), kExtEnd);
    EXPECT_EQ(held->UsedSects, held->NumSects);
    EXPECT_EQ(held->OpsAllowed, 0);
    EXPECT_NE(held->Flags & kPiLogical, 0);
    // The extended partition cannot shrink into it, nor its start move over it.
    ResizeLimits r{};
    ASSERT_EQ(enGetResizeLimits(ext, &r), kOk);
    EXPECT_EQ(r.MinSects, ext->NumSects);
    EXPECT_EQ(ResizeTableEntry(ext, c.from - ext->StartSect + kCyl), kBadArgument);
    MoveLimits m{};
    ASSERT_EQ(enGetMoveLimits(ext, &m), kOk);
    EXPECT_LE(uint64_t{ext->StartSect} + m.FreeAfter, c.from);
    // Nor can the logical partition in front of it grow or move into it.
    if (inFront != nullptr) {
      EXPECT_LE(PiEnd(*inFront) + ClampedRoom(*inFront), c.from);
      ASSERT_EQ(enGetMoveLimits(inFront, &m), kOk);
      EXPECT_LE(PiEnd(*inFront) + m.FreeAfter, c.from);
    }
    EXPECT_EQ(FileDigest(image), before) << "a damaged table was written to";
  }
}

// A logical partition two tracks after its EPBR (possible without a bad head with two heads).
TEST(DamagedTable, LogicalNotOneTrackAfterItsEpbr) {
  constexpr RawGeometry g{2, 63};
  constexpr uint32_t cyl = 2 * 63;
  TempDir dir;
  std::string image = dir.File("d.img");
  MakeSparseImage(image, 100ull * cyl * 512);
  WriteRawTable(image, 0, {RawPart(0x06, 63, 10 * cyl - 63), RawPart(0x05, 10 * cyl, 30 * cyl)}, g);
  RawEntry logical = RawPart(0x06, 11 * cyl, 10 * cyl, 10 * cyl);
  WriteRawTable(image, 10 * cyl, {logical}, g);
  {
    EngineSession engine({image + ":2/63"});
    EXPECT_EQ(engine.openCode(), kLogicalNotAfterEpbr);
  }
  EngineSession engine({image + ":2/63", "/IPE"});
  EXPECT_EQ(engine.openCode(), kOk);
}

}  // namespace

namespace {

// An extended entry that begins past the disk's end, listed with /IPE: no free area, no room to grow and no
// move reaches past the disk's last sector.
TEST(DamagedTable, AnEntryPastTheDisksEndLeavesNoRoomPastIt) {
  TempDir dir;
  const std::string image = WriteDamaged(dir, [](Layout& l) {
    l.mbr[1] = RawPart(0x05, 1000 * kCyl, 30 * kCyl);
    l.epbr1.clear();
  });
  ResetUi();
  EngineSession engine({image, "/IPE"});
  ASSERT_EQ(engine.openCode(), kOk);
  const uint64_t total = 64ull * kCyl;
  for (pi* p : engine.all(0)) {
    if (p->StartSect >= total) continue;  // the damaged entry itself
    SCOPED_TRACE(p->StartSect);
    EXPECT_LE(PiEnd(*p), total);
    EXPECT_LE(uint64_t{p->StartSect} + p->MaxSects, total);
    if (p->FsKind == kKindFat) {
      MoveLimits m{};
      ASSERT_EQ(enGetMoveLimits(p, &m), kOk);
      EXPECT_LE(uint64_t{p->StartSect} + m.NumSects + m.FreeAfter, total);
    }
  }
}

}  // namespace
