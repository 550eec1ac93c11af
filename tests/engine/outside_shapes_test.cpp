// Tables as other partitioning tools write them. Shapes that keep the DOS rules (partitions on the cylinder
// grid, each logical partition one track after its extended boot record) list as sfdisk reads them, and
// every change on them keeps every file. Shapes that break them are refused with a notice that says what is
// wrong, and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/api/engine.h"
#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

constexpr uint32_t kCyl = 16 * 63;
constexpr uint32_t kCylinders = 200;
const std::string kFdisk = "fdisk -c=dos -u=cylinders -H 16 -S 63 ";

// Runs fdisk in cylinder units on a new image of kCylinders cylinders with the answers given.
void Fdisk(const std::string& image, const std::string& answers) {
  MakeSparseImage(image, uint64_t{kCylinders} * kCyl * 512);
  RunShell("printf '%s\\n' " + answers + " w | " + kFdisk + Quote(image) + " >/dev/null 2>&1");
}

// Every partition sfdisk lists that is not the extended one gets a FAT volume with files.
std::vector<DumpEntry> FormatAll(const std::string& image) {
  std::vector<DumpEntry> volumes;
  for (const DumpEntry& e : SfdiskDump(image)) {
    if (e.type == 0x05 || e.type == 0x0F) continue;
    const std::string label = "VOL" + std::to_string(e.number);
    MkfsFat(image, e.start, e.size, e.type == 0x01 ? 12 : 16, label, "-i 0000000" + std::to_string(e.number));
    PutFile(image, e.start, "README.TXT", "Volume " + label + "\r\n");
    MakeDir(image, e.start, "DOCS");
    PutFile(image, e.start, "DOCS/NOTES.TXT", std::string(20000 + 1000 * e.number, 'a' + e.number));
    volumes.push_back(e);
  }
  return volumes;
}

pi* At(EngineSession& engine, uint32_t start) {
  for (pi* p : engine.all(0)) {
    if (p->StartSect == start && p->FsKind != kKindEpbr && p->FsKind != kKindFree) return p;
  }
  return nullptr;
}

// Every partition sfdisk sees is listed at its place with its type.
void ExpectListedAsSfdiskReads(EngineSession& engine, const std::string& image) {
  for (const DumpEntry& e : SfdiskDump(image)) {
    pi* p = At(engine, static_cast<uint32_t>(e.start));
    ASSERT_NE(p, nullptr) << "partition " << e.number << " at " << e.start << " is not listed";
    EXPECT_EQ(p->NumSects, e.size) << "partition " << e.number;
    EXPECT_EQ(p->SysType, e.type) << "partition " << e.number;
    EXPECT_EQ((p->Flags & kPiLogical) != 0, e.number > 4) << "partition " << e.number;
  }
}

// fdisk in cylinder units puts the record of a logical partition that starts a cylinder on the last track
// of the cylinder before, wherever a gap lies before it.
//   1 primary FAT16 cylinders 0-19, 2 extended 20-199,
//   5 logical FAT16 20-49 (record at cylinder 20), 6 logical FAT12 70-99 and 7 logical FAT16 130-149
//   (records on the last track of cylinders 69 and 129).
const std::string kGapsAnswers = "n p 1 1 20 t 6 n e 2 21 200 n l 21 50 t 5 6 n l 71 100 t 6 1 n l 131 150 t 7 6";
constexpr uint32_t kL5 = 20 * kCyl + 63, kL6 = 70 * kCyl, kL7 = 130 * kCyl;

struct Change {
  const char* name;
  uint32_t partition;  // its start
  std::function<int(pi*)> run;
};

int GrowToMost(pi* p) {
  ResizeLimits limits{};
  if (int rc = enGetResizeLimits(p, &limits)) return rc;
  if (limits.MaxSects <= p->NumSects) return -1;
  return enResize(p, limits.MaxSects);
}

int ShrinkToLeast(pi* p) {
  ResizeLimits limits{};
  if (int rc = enGetResizeLimits(p, &limits)) return rc;
  if (limits.MinSects >= p->NumSects) return -1;
  return enResize(p, enRoundSize(p, limits.MinSects, 1));
}

int MoveAllTheWay(pi* p, bool left) {
  MoveLimits limits{};
  if (int rc = enGetMoveLimits(p, &limits)) return rc;
  if (left) {
    if (limits.FreeBefore == 0) return -1;
    return enMove(p, enRoundStart(p, p->StartSect - limits.FreeBefore, 1));
  }
  if (limits.FreeAfter == 0) return -1;
  return enMove(p, enRoundStart(p, p->StartSect + limits.FreeAfter, -1));
}

TEST(OutsideShapes, RecordsOnTheLastTrackOfACylinderListAndEveryChangeKeepsTheFiles) {
  TempDir dir;
  const std::string original = dir.File("gaps.img");
  Fdisk(original, kGapsAnswers);
  const std::vector<DumpEntry> volumes = FormatAll(original);
  ASSERT_EQ(volumes.size(), 4u);
  std::vector<Manifest> before;
  for (const DumpEntry& v : volumes) before.push_back(ReadManifest(original, v.start));
  {
    const std::string digest = FileDigest(original);
    EngineSession engine({original});
    ASSERT_EQ(engine.openCode(), kOk);
    ExpectListedAsSfdiskReads(engine, original);
    for (uint32_t start : {kL5, kL6, kL7}) {
      pi* p = At(engine, start);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->OpsAllowed & (kOpMove | kOpResize), kOpMove | kOpResize) << "logical at " << start;
    }
    engine.close();
    EXPECT_EQ(FileDigest(original), digest);
  }

  const std::vector<Change> changes = {
      {"grow the logical before a gap up to the next record", kL5, GrowToMost},
      {"grow a logical whose record ends a cylinder", kL6, GrowToMost},
      {"shrink a logical whose record ends a cylinder", kL7, ShrinkToLeast},
      {"move it to the lowest start", kL6, [](pi* p) { return MoveAllTheWay(p, true); }},
      {"move it to the highest start", kL6, [](pi* p) { return MoveAllTheWay(p, false); }},
      {"move the last logical to the lowest start", kL7, [](pi* p) { return MoveAllTheWay(p, true); }},
      {"move the last logical to the highest start", kL7, [](pi* p) { return MoveAllTheWay(p, false); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string image = dir.File("changed.img");
    RunShell("cp --sparse=always " + Quote(original) + " " + Quote(image));
    ResetUi();
    uint32_t start = 0, size = 0;
    {
      EngineSession engine({image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = At(engine, c.partition);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(c.run(p), kOk);
      start = p->StartSect;
      size = p->NumSects;
    }
    ExpectTableVerifies(image);
    {
      EngineSession again({image});
      EXPECT_EQ(again.openCode(), kOk) << "the changed table no longer lists";
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
      const bool changed = volumes[i].start == c.partition;
      ExpectVolumeIntact(image, changed ? start : static_cast<uint32_t>(volumes[i].start),
                         changed ? size : static_cast<uint32_t>(volumes[i].size), before[i]);
    }
  }
}

std::vector<std::string> CaptureNotices(const std::function<void()>& body) {
  std::vector<std::string> notices;
  sorvane::SetNoticeSink([&notices](sorvane::Notice, const std::string& text) { notices.push_back(text); });
  body();
  sorvane::SetNoticeSink(nullptr);
  return notices;
}

struct Shape {
  const char* name;
  std::function<void(const std::string&)> make;
  int code;             // what the open answers
  const char* because;  // what the notice says is wrong; null: listed without a notice
};

TEST(OutsideShapes, EachShapeListsOrIsRefusedSayingWhy) {
  const std::vector<Shape> shapes = {
      {"fdisk in cylinder units with gaps between logical partitions",
       [](const std::string& image) { Fdisk(image, kGapsAnswers); }, kOk, nullptr},
      {"the extended partition typed 0x0F",
       [](const std::string& image) {
         Fdisk(image, "n p 1 1 20 n e 2 21 200 n l 21 50 n l 51 80");
         WriteBytes(image, 446 + 16 + 4, {0x0F});
       },
       kOk, nullptr},
      {"fdisk with a logical partition made in front of the others",
       [](const std::string& image) { Fdisk(image, "n p 1 1 20 n e 2 21 200 n l 21 40 n l 101 120 n l 51 60"); },
       kOk, nullptr},
      {"fdisk with the first logical partition far from the first record",
       [](const std::string& image) { Fdisk(image, "n p 1 1 20 n e 2 21 200 n l 101 120"); },
       kLogicalNotAfterEpbr, "does not begin one track (63 sectors) after its extended boot record at sector 20160"},
      {"sfdisk with its records one sector before their partitions",
       [](const std::string& image) {
         MakeSparseImage(image, uint64_t{kCylinders} * kCyl * 512);
         RunShell("printf 'label: dos\\nstart=63, size=20097, type=6\\nstart=20160, size=181440, type=5\\n"
                  "start=20223, size=30177, type=6\\nstart=70560, size=30240, type=6\\n' | sfdisk -q " +
                  Quote(image) + " >/dev/null");
       },
       kNotCylinderEnd, "does not end at the end of a cylinder (geometry 16 heads, 63 sectors per track)"},
      {"sfdisk aligned to MiB",
       [](const std::string& image) {
         MakeSparseImage(image, uint64_t{kCylinders} * kCyl * 512);
         RunShell("printf 'label: dos\\nsize=20M, type=6\\ntype=5\\nsize=20M, type=6\\nsize=20M, type=6\\n' | "
                  "sfdisk -q " + Quote(image) + " >/dev/null");
       },
       kWrongStartBoundary, "the partition at sector 2048 does not begin on the first or second track"},
      {"parted in sectors with its own geometry",
       [](const std::string& image) {
         MakeSparseImage(image, uint64_t{kCylinders} * kCyl * 512);
         RunShell("parted -s -a none " + Quote(image) + " unit s mklabel msdos mkpart primary fat16 63 20159 "
                  "mkpart extended 20160 201599 mkpart logical fat16 20223 50399 mkpart logical fat16 70623 100799 "
                  ">/dev/null 2>&1");
       },
       kNotSectorOne, "the partition at sector 63 does not begin at the first sector of a track"},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    TempDir dir;
    const std::string image = dir.File("shape.img");
    s.make(image);
    ASSERT_NE(RunShell("sfdisk -V " + Quote(image)).find("No errors detected"), std::string::npos)
        << "sfdisk does not accept it";
    const std::string digest = FileDigest(image);
    const std::vector<std::string> notices = CaptureNotices([&] {
      EngineSession engine({image});
      EXPECT_EQ(engine.openCode(), s.code);
      if (engine.openCode() != kOk) return;
      pi* lba = At(engine, 20 * kCyl);
      if (lba != nullptr && lba->SysType == 0x0F) {
        // A type DOS does not know: one occupied partition, offering nothing.
        EXPECT_EQ(lba->NumSects, 180 * kCyl);
        EXPECT_EQ(lba->OpsAllowed, 0);
        EXPECT_EQ(engine.listed(0, 3), nullptr) << "nothing is listed inside it";
      } else {
        ExpectListedAsSfdiskReads(engine, image);
      }
    });
    if (s.because == nullptr) {
      EXPECT_TRUE(notices.empty()) << notices.front();
    } else {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(s.because), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("/IPE"), std::string::npos) << notices[0];
      EngineSession engine({image, "/IPE"});
      EXPECT_EQ(engine.openCode(), kOk);
    }
    EXPECT_EQ(FileDigest(image), digest) << "opening wrote to the image";
  }
}

// A chain that goes back and forth: its partitions list with their letters in the chain's order, as DOS
// gives them, and are only read, since the table edits follow the order of the list.
TEST(OutsideShapes, ChainOutOfOrderIsOnlyRead) {
  TempDir dir;
  const std::string image = dir.File("order.img");
  Fdisk(image, "n p 1 1 20 t 6 n e 2 21 200 n l 21 40 t 5 6 n l 101 120 t 6 4 n l 51 60 t 7 1");
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* primary = At(engine, 63);
  pi* first = At(engine, 20 * kCyl + 63);
  pi* far = At(engine, 100 * kCyl);
  pi* between = At(engine, 50 * kCyl);
  ASSERT_TRUE(primary && first && far && between);
  EXPECT_EQ(primary->DriveLetter, 'C');
  EXPECT_EQ(first->DriveLetter, 'D');
  EXPECT_EQ(far->DriveLetter, 'E') << "letters follow the chain, not the start sectors";
  EXPECT_EQ(between->DriveLetter, 'F');
  EXPECT_NE(primary->OpsAllowed & kOpMove, 0) << "the primary partition is not part of the chain";
  for (pi* p : engine.all(0)) {
    if ((p->Flags & kPiLogical) != 0 || p->FsKind == kKindExtended) {
      EXPECT_EQ(p->OpsAllowed & (kOpMove | kOpResize | kOpConvert), 0) << "record at " << p->StartSect;
    }
  }
}

}  // namespace
