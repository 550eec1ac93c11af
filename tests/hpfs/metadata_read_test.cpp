// How HPFS metadata is read: one validation per structure, whatever reads it, and a cache that the whole
// of a walk reads through once, in disk order, kept true by every write.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/platform.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_resize.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "tests/hpfs/hand_bytes.h"
#include "tests/hpfs/hpfs_fixtures.h"

namespace {

using namespace sorvane::hpfs_builder;

// A dirblk at 0x2000 of the directory at 0x1FF0: "..", "ABC" (fnode 0x2100) and the end entry.
HandBytes GoodDirblk() {
  // The three entries lie end to end from 0x14: ".." at 0x14 (36 bytes), "ABC" at 0x38 (36 bytes),
  // and the end entry at 0x5C (32 bytes).
  HandBytes d(2048);
  // The field at 0x04 is 0x14 + 36 + 36 + 32 = 0x7C, just past the end entry. At 0x0C is the
  // directory's fnode 0x1FF0, and at 0x10 is the block's own place, 0x2000.
  d.At(0x00, {0xAE, 0x0A, 0xE4, 0x77})
      .At(0x04, {0x14 + 36 + 36 + 32, 0x00})
      .At(0x08, {0x01})
      .At(0x0C, {0xF0, 0x1F})
      .At(0x10, {0x00, 0x20});
  // Each entry has its length at byte 0 and flags at byte 2; this entry's fnode is at byte 4. The
  // name's length byte sits at 0x1E, with the name after it.
  d.At(0x14, {36, 0, kDirEntryDotDot, 0x10, 0xF0, 0x1F}).At(0x14 + 0x1E, {2, 1, 1});
  // The fnode 0x2100 sits in bytes 4 to 7, stored little-endian.
  d.At(0x38, {36, 0, 0, 0, 0x00, 0x21}).At(0x38 + 0x1E, {3, 'A', 'B', 'C'});
  d.At(0x5C, {32, 0, kDirEntryEnd}).At(0x5C + 0x1E, {1, 0xFF});
  return d;
}

// A file's fnode with a leaf of 8 entries, one used.
HandBytes GoodFnode() {
  HandBytes f(512);
  // The two counts at 0x3C and 0x3D add up to the 8 entries of the leaf; the cases below judge
  // changes to them, or to the 16-bit field at 0x3E, as wrong tree counts.
  f.At(0x00, {0xAE, 0x0A, 0xE4, 0xF7}).At(0x38, {0, 0, 0, 0, 7, 1, 20, 0});
  return f;
}

// An allocation sector at 0x8000, a leaf of 40 entries, one used.
HandBytes GoodAllocSector() {
  HandBytes a(512);
  // The sector names itself 0x8000 in bytes 4 and 5; its counts at 0x10 and 0x11 add up to 40.
  a.At(0x00, {0xAE, 0x0A, 0xE4, 0x37, 0x00, 0x80}).At(0x0C, {0, 0, 0, 0, 39, 1, 20, 0});
  return a;
}

// The structure at lsn, held in memory, read through the one read of its kind.
constexpr uint32_t kVolumeSects = 0x10000;
int ReadDirblkAt(HandBytes& d, uint32_t lsn, HpfsDirblkEntries* entries) {
  // The bytes are presented as if they lay at lsn, on a volume of kVolumeSects sectors.
  HpfsHeldSectors held(lsn, kDirblkSects, d.data(), kVolumeSects);
  uint8_t into[kDirblkBytes];
  return ReadHpfsDirblk(held, lsn, into, entries);
}
int ReadFnodeAt(HandBytes& f, uint32_t lsn) {
  HpfsHeldSectors held(lsn, 1, f.data(), kVolumeSects);
  uint8_t into[512];
  return ReadHpfsFnode(held, lsn, into);
}
// readAt and heldAt are separate so that a sector can be read at one place while holding another.
// identityCode is the code answered when the sector does not name its own place, as the cases with
// kHpfsAllocIdentity and kHpfsAllocParent show.
int ReadAllocSectorAt(HandBytes& a, uint32_t readAt, uint32_t heldAt, int identityCode) {
  HpfsHeldSectors held(heldAt, 1, a.data(), kVolumeSects);
  uint8_t into[512];
  return ReadHpfsAllocSector(held, readAt, into, identityCode);
}

TEST(HpfsStructureRead, EachDamageAnswersTheCodeOfTheCheck) {
  HpfsDirblkEntries entries;
  {
    HandBytes d = GoodDirblk();
    ASSERT_EQ(ReadDirblkAt(d, 0x2000, &entries), kOk);
    ASSERT_EQ(entries.Count, 3u);
    EXPECT_EQ(entries.Entries[1].Fnode, 0x2100u);
    EXPECT_TRUE(entries.Entries[2].IsEnd());
  }
  struct Case {
    const char* what;
    std::function<void(HandBytes&)> damage;
    uint32_t at;
    int code;
  } dirblks[] = {
      {"read from another place", [](HandBytes&) {}, 0x2004, kHpfsDirblkPointers},
      {"signature", [](HandBytes& d) { d.At(0x00, {0}); }, 0x2000, kHpfsDirblkPointers},
      {"first free past the block", [](HandBytes& d) { d.At(0x04, {0x04, 0x08}); }, 0x2000, kHpfsDirblkCorrupt},
      {"first free before any entry", [](HandBytes& d) { d.At(0x04, {0x20, 0}); }, 0x2000, kHpfsDirblkCorrupt},
      {"first free past the end entry", [](HandBytes& d) { d.At(0x04, {0x80, 0}); }, 0x2000, kHpfsDirblkCorrupt},
      {"end entry missing", [](HandBytes& d) { d.At(0x5C + 2, {0}); }, 0x2000, kHpfsDirblkCorrupt},
      {"entry of length 0", [](HandBytes& d) { d.At(0x38, {0}); }, 0x2000, kHpfsDirEntryCorrupt},
      {"name longer than its entry", [](HandBytes& d) { d.At(0x38 + 0x1E, {9}); }, 0x2000, kHpfsDirEntryCorrupt},
      {"end entry not named 0xFF", [](HandBytes& d) { d.At(0x5C + 0x1F, {0xFE}); }, 0x2000, kHpfsDirblkCorrupt},
      {"down pointer into the system area",
       [](HandBytes& d) {
         // The end entry grows to 36 bytes with the down flag set, and first free becomes 0x14 +
         // 108 = 0x80. The entry's last 4 bytes, at 0x7C, hold the down pointer 0x10, which lies
         // inside the system area.
         d.At(0x04, {0x14 + 36 + 36 + 36}).At(0x5C, {36, 0, kDirEntryEnd | kDirEntryDown}).At(0x5C + 32, {0x10});
       },
       0x2000, kHpfsDirblkPointers},
      {"a place off a multiple of 4", [](HandBytes&) {}, 0x2002, kHpfsDirblkNotAligned},
      {"a place inside the system area", [](HandBytes&) {}, 0x10, kHpfsDirblkPointers},
  };
  for (const Case& c : dirblks) {
    SCOPED_TRACE(c.what);
    HandBytes d = GoodDirblk();
    c.damage(d);
    EXPECT_EQ(ReadDirblkAt(d, c.at, &entries), c.code);
  }

  HandBytes fnode = GoodFnode();
  EXPECT_EQ(ReadFnodeAt(fnode, 0x3000), kOk);
  // kVolumeSects is one sector past the last sector of the volume.
  EXPECT_EQ(ReadFnodeAt(fnode, kVolumeSects), kHpfsDirEntryCorrupt) << "a place past the volume";
  fnode.At(0x38 + 4, {8});
  EXPECT_EQ(ReadFnodeAt(fnode, 0x3000), kHpfsTreeCounts) << "a file's tree with 9 entries";
  // Byte 4 is set back to 7 so that only the 16-bit field, now 0x0100, is wrong.
  fnode.At(0x38 + 4, {7}).At(0x38 + 6, {0x00, 0x01});
  EXPECT_EQ(ReadFnodeAt(fnode, 0x3000), kHpfsTreeCounts) << "a file's tree whose first free entry is not the second";
  // The fnode keeps its 0x0100 field; only the directory flag makes it acceptable.
  fnode.At(0x37, {1});
  EXPECT_EQ(ReadFnodeAt(fnode, 0x3000), kOk) << "a directory's tree is judged by the walk";
  // Inside attributes: one entry of 5 + 1 + 3 bytes at 0xC4, behind an access-control list of acl bytes.
  auto withAttributes = [](uint32_t acl, uint16_t size) {
    HandBytes f = GoodFnode();
    // The acl length goes at 0x28, the attributes' size at 0x34, and their start, 0xC4, at 0xB8.
    // The single entry is 9 bytes: flags, a name length of 1, a 16-bit value length of 3, "A" with
    // its terminating zero, and "xyz".
    f.At(0x28, {static_cast<uint8_t>(acl)}).At(0x34, {static_cast<uint8_t>(size)}).At(0xB8, {0xC4});
    f.At(0xC4 + acl, {0, 1, 3, 0, 'A', 0, 'x', 'y', 'z'});
    return f;
  };
  HandBytes eas = withAttributes(0, 9);
  EXPECT_EQ(ReadFnodeAt(eas, 0x3000), kOk);
  eas = withAttributes(0, 12);
  EXPECT_EQ(ReadFnodeAt(eas, 0x3000), kEaInvalid) << "entries that end before the list";
  eas = withAttributes(16, 9);
  EXPECT_EQ(ReadFnodeAt(eas, 0x3000), kOk) << "entries behind an access-control list";
  // An acl length of 0x0140 (320) pushes the entries to 0xC4 + 320 = 516, beyond the fnode's 512
  // bytes.
  eas.At(0x28, {0x40, 0x01});
  EXPECT_EQ(ReadFnodeAt(eas, 0x3000), kEaInvalid) << "an access-control list that pushes them past the fnode";
  // fnode still has the directory flag and the 0x0100 field from above; only its broken signature
  // decides the code.
  fnode.At(0x00, {0});
  EXPECT_EQ(ReadFnodeAt(fnode, 0x3000), kHpfsFnodeParent);

  HandBytes alloc = GoodAllocSector();
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8000, 0x8000, kHpfsAllocIdentity), kOk);
  // The sector is held and read at 0x8001 but names 0x8000, so it answers the caller's identity
  // code.
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8001, 0x8001, kHpfsAllocIdentity), kHpfsAllocIdentity);
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8001, 0x8001, kHpfsAllocParent), kHpfsAllocParent)
      << "an extended attribute's tree names it otherwise";
  EXPECT_EQ(ReadAllocSectorAt(alloc, 19, 19, kHpfsAllocIdentity), kHpfsAllocIdentity) << "a place in the system area";
  alloc.At(0x0C + 6, {8});
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8000, 0x8000, kHpfsAllocIdentity), kHpfsTreeCounts)
      << "a first free entry that is the first";
  // Restores the field so that only the signature is broken at the next read.
  alloc.At(0x0C + 6, {20});
  alloc.At(0x00, {0});
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8000, 0x8000, kHpfsAllocIdentity), kHpfsAllocIdentity);
  // The counts now add up to 41 against a leaf of 40. The signature is still zero from the step
  // before, yet the counts code wins.
  alloc.At(0x0C + 4, {40});
  EXPECT_EQ(ReadAllocSectorAt(alloc, 0x8000, 0x8000, kHpfsAllocIdentity), kHpfsTreeCounts)
      << "the counts come first, as the walk has always judged them";
}

// Counts what reaches the disk, and fails writes while asked to.
struct DiskLog {
  struct Request {
    bool write;
    uint32_t first, count;
  };
  std::vector<Request> requests;
  bool failWrites = false;
};

// Logs every request before passing it on. A write is logged even when it is made to fail, and
// then kWriteFault is returned without reaching the inner device.
class LoggingDisk final : public sorvane::SectorDevice {
 public:
  LoggingDisk(std::unique_ptr<sorvane::SectorDevice> inner, DiskLog* log) : inner_(std::move(inner)), log_(log) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    log_->requests.push_back({false, first, count});
    return inner_->Read(first, count, buffer);
  }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    log_->requests.push_back({true, first, count});
    if (log_->failWrites) return kWriteFault;
    return inner_->Write(first, count, buffer);
  }

 private:
  std::unique_ptr<sorvane::SectorDevice> inner_;
  DiskLog* log_;
};

class LoggedDisk {
 public:
  LoggedDisk() {
    // Every test here builds the LoggedDisk before its HpfsSession, so the devices the session
    // opens are wrapped.
    sorvane::SetDeviceWrapper([this](int, std::unique_ptr<sorvane::SectorDevice> d) -> std::unique_ptr<sorvane::SectorDevice> {
      return std::make_unique<LoggingDisk>(std::move(d), &log);
    });
  }
  // Removes the wrapper, so later tests use unwrapped devices.
  ~LoggedDisk() { sorvane::SetDeviceWrapper(nullptr); }
  // How often each sector was read since the last write to it, at most; of the sectors of only when given.
  uint32_t MostReadsWithoutAWrite(const std::vector<bool>* only = nullptr) const {
    std::vector<uint32_t> reads;
    uint32_t most = 0;
    for (const DiskLog::Request& r : log.requests) {
      if (reads.size() < static_cast<size_t>(r.first) + r.count) reads.resize(static_cast<size_t>(r.first) + r.count);
      for (uint32_t s = r.first; s < r.first + r.count; ++s) {
        reads[s] = r.write ? 0 : reads[s] + 1;
        if (only == nullptr || (s < only->size() && (*only)[s])) most = std::max(most, reads[s]);
      }
    }
    return most;
  }
  DiskLog log;
};

// Six directories of 70 files each; every ninth file carries attributes, file 40 gets an
// allocation tree, and D5's dirblks lie outside the band.
VolumeDesign Tree() {
  VolumeDesign design;
  design.sectors = 40960;
  Node root = Dir("");
  for (int d = 0; d < 6; ++d) {
    Node dir = Dir("D" + std::to_string(d));
    for (int f = 0; f < 70; ++f) {
      Node file = File("F" + std::to_string(f) + ".DAT", 100 + 700 * f, static_cast<uint32_t>(d * 100 + f), 1 + f % 3);
      if (f % 9 == 0) file.eas = {UidEa(5), PatternEa("ICON", 2000, 7, EaValueForm::Run)};
      if (f == 40) file.shape = {2, 4, 60};
      dir.children.push_back(file);
    }
    if (d == 5) dir.dirblksOutsideBand = true;
    root.children.push_back(dir);
  }
  design.root = root;
  return design;
}

TEST(HpfsMetadataCache, TheCheckReadsEveryStructureOnceInFewAscendingSweeps) {
  TempDir dir;
  const HpfsDisk disk = BuildHpfsDisk(dir, "tree", Tree());
  LoggedDisk logged;
  HpfsSession session(disk);
  ASSERT_EQ(session.openCode(), kOk);
  // Drops the opening's reads, so that only the check's requests are counted.
  logged.log.requests.clear();
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk);
  EXPECT_EQ(StatsDifferences(stats, disk.built.counts), "");
  // No sector is read twice by the check, since nothing is written between reads.
  EXPECT_EQ(logged.MostReadsWithoutAWrite(), 1u);
  // The walk goes in tree order, the reads in disk order: after the system area and the directory band,
  // whose entries name fnodes on both sides of it, one sweep from the volume's start, stepping back only
  // for what lies just behind it.
  uint32_t turns = 0;
  uint64_t at = 0;
  for (const DiskLog::Request& r : logged.log.requests) {
    // A turn is a request starting more than 4096 sectors behind the end of the previous one.
    // After an end at 10000, a start at 5000 counts as a turn, while a start at 6000 does not.
    turns += r.first + 4096 < at ? 1 : 0;
    at = static_cast<uint64_t>(r.first) + r.count;
  }
  EXPECT_LE(turns, 1u) << logged.log.requests.size() << " requests";
}

TEST(HpfsMetadataCache, WritesReachTheCacheAndAFailedOneDropsWhatItTouched) {
  TempDir dir;
  const HpfsDisk disk = BuildHpfsDisk(dir, "tree", Tree());
  LoggedDisk logged;
  HpfsSession session(disk);
  ASSERT_EQ(session.openCode(), kOk);
  int handle = -1;
  ASSERT_EQ(kvLogOpen(session.partition(), &handle), kOk);
  {
    // The cache lasts only while scope lives.
    HpfsMetaCacheScope scope(handle);
    const uint32_t lsn = 1000;
    uint8_t first[1024], again[1024], changed[1024];
    ASSERT_EQ(HpfsReadMetadata(handle, lsn, 2, first), kOk);
    // Every request made so far; one more means exactly one extra disk access.
    const size_t reads = logged.log.requests.size();
    ASSERT_EQ(HpfsReadMetadata(handle, lsn, 2, again), kOk);
    EXPECT_EQ(logged.log.requests.size(), reads) << "held sectors are not read again";
    EXPECT_EQ(std::memcmp(first, again, sizeof first), 0);

    std::memset(changed, 0x5A, sizeof changed);
    // Only the second of the two held sectors is written.
    ASSERT_EQ(HpfsWrite(handle, lsn + 1, 1, changed), kOk);
    ASSERT_EQ(HpfsReadMetadata(handle, lsn, 2, again), kOk);
    EXPECT_EQ(logged.log.requests.size(), reads + 1) << "only the write reached the disk";
    EXPECT_EQ(std::memcmp(again, first, 512), 0);
    EXPECT_EQ(std::memcmp(again + 512, changed, 512), 0) << "the cache holds what was written";

    logged.log.failWrites = true;
    std::memset(changed, 0xA5, sizeof changed);
    // The failed write is still logged, making reads + 2.
    EXPECT_NE(HpfsWrite(handle, lsn, 1, changed), kOk);
    logged.log.failWrites = false;
    ASSERT_EQ(HpfsReadMetadata(handle, lsn, 2, again), kOk);
    // Only sector 1000, the one the failed write touched, is read again, making reads + 3; sector
    // 1001 still comes from the cache.
    ASSERT_EQ(logged.log.requests.size(), reads + 3) << "the sector a failed write touched is read again";
    EXPECT_EQ(logged.log.requests.back().count, 1u);
    EXPECT_EQ(std::memcmp(again, first, 512), 0) << "as the disk holds it";
  }
  uint8_t sector[512];
  const size_t reads = logged.log.requests.size();
  // After the scope ends, even a sector read before goes to the disk.
  ASSERT_EQ(HpfsReadMetadata(handle, 1000, 1, sector), kOk);
  EXPECT_EQ(logged.log.requests.size(), reads + 1) << "no cache outlives its scope";
  EXPECT_EQ(kvLogClose(handle), kOk);
}

TEST(HpfsMetadataCache, AShrinkReadsEveryFnodeDirblkAndAllocationSectorOnce) {
  // Files, a directory whose dirblks lie outside the band, attributes and deeper allocation trees on both
  // sides of the new end: the opening check, the relocating walks and the closing check all read them.
  VolumeDesign design = Tree();
  // Sixty files in a directory placed at 34000, beyond the new end of 30720, so the shrink has to
  // move it.
  Node past = Dir("PAST");
  for (int f = 0; f < 60; ++f) {
    Node file = File("P" + std::to_string(f), 300 + 900 * f, static_cast<uint32_t>(900 + f), 1 + f % 2);
    if (f % 7 == 0) file.eas = {UidEa(1), PatternEa("ICON", 1500, 3, EaValueForm::Run)};
    if (f == 30) file.shape = {2, 4, 60};
    past.children.push_back(file);
  }
  past.dirblksOutsideBand = true;
  past.placeAt = 34000;
  design.root.children.push_back(past);
  TempDir dir;
  const HpfsDisk disk = BuildHpfsDisk(dir, "shrink", design);
  std::vector<bool> structures;
  auto mark = [&](uint32_t lsn, uint32_t count) {
    // Marks are offset by the volume's start in the image.
    const size_t at = static_cast<size_t>(disk.start) + lsn;
    if (structures.size() < at + count) structures.resize(at + count, false);
    for (uint32_t i = 0; i < count; ++i) structures[at + i] = true;
  };
  for (const auto& [path, node] : disk.built.layout.nodes) {
    mark(node.fnode, 1);
    for (uint32_t d : node.dirblks) mark(d, kDirblkSects);
    for (uint32_t a : node.anodes) mark(a, 1);
    for (uint32_t a : node.eaAnodes) mark(a, 1);
  }

  LoggedDisk logged;
  HpfsSession session(disk);
  ASSERT_EQ(session.openCode(), kOk);
  logged.log.requests.clear();
  // The shrink is to 30720 sectors, below where PAST lies.
  ASSERT_EQ(ResizeHpfs(session.partition(), 30720), kOk);
  // Only the marked fnodes, dirblks and allocation sectors are held to a single read; other
  // sectors may be read more often.
  EXPECT_EQ(logged.MostReadsWithoutAWrite(&structures), 1u);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk);
  EXPECT_EQ(stats.Files, disk.built.counts.files);
  EXPECT_EQ(stats.Dirs, disk.built.counts.dirs);
  EXPECT_EQ(stats.FileBytes, disk.built.counts.fileBytes);
}

}  // namespace
