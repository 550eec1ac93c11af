// Hostile marked states: a disk of real FAT volumes (mkfs.fat, mtools) whose table (written entry by entry)
// marks a partition with the in-progress type 0x3C over a record whose checksum is right but whose places or
// sizes do not fit the disk. Each must be refused before the question, with the reason named and nothing
// written (the whole image compared before and after), with and without /IPE. A well-formed record on the
// same disk finishes, so that the refusals are the records' own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/recovery/finish_record.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr RawGeometry kGeometry{16, 63};
constexpr uint32_t kCyl = 16 * 63;
constexpr uint8_t kMarked = 0x3C;

// P1, P2, the extended partition (L5, L6), P3, and free cylinders at the end.
struct Place {
  uint32_t start, count;
};
constexpr Place kP1{63, 10 * kCyl - 63}, kP2{10 * kCyl, 10 * kCyl}, kExt{20 * kCyl, 20 * kCyl};
constexpr Place kL5{20 * kCyl + 63, 10 * kCyl - 63}, kL6{30 * kCyl + 63, 10 * kCyl - 63}, kP3{40 * kCyl, 10 * kCyl};
constexpr uint32_t kEpbr5 = 20 * kCyl, kEpbr6 = 30 * kCyl, kDiskSects = 60 * kCyl;

// The MBR with the entries given (type 0 for the one left as made).
void WriteMbr(const std::string& image, uint8_t p1, Place p1Place, uint8_t p2, Place p2Place, uint8_t ext,
              uint8_t p3, Place p3Place) {
  WriteRawTable(image, 0,
                {RawPart(p1, p1Place.start, p1Place.count), RawPart(p2, p2Place.start, p2Place.count),
                 RawPart(ext, kExt.start, kExt.count), RawPart(p3, p3Place.start, p3Place.count)},
                kGeometry);
}

void WriteEpbr(const std::string& image, uint32_t epbr, uint8_t type, Place logical, bool link) {
  std::vector<RawEntry> entries{RawPart(type, logical.start, logical.count, epbr)};
  if (link) entries.push_back(RawPart(0x05, kEpbr6, 10 * kCyl, kExt.start));
  // The table area only: a marked extended partition keeps its record in front of it.
  std::vector<uint8_t> sector = RawTableSector(ReadBytes(image, uint64_t{epbr} * 512, 512), entries, kGeometry);
  WriteBytes(image, uint64_t{epbr} * 512, sector);
}

const std::string& BaseImage() {
  static std::unique_ptr<TempDir> dir;
  static std::string image;
  if (!image.empty()) return image;
  dir = std::make_unique<TempDir>();
  image = dir->File("base.img");
  MakeSparseImage(image, uint64_t{kDiskSects} * 512);
  WriteMbr(image, 0x06, kP1, 0x06, kP2, 0x05, 0x06, kP3);
  WriteEpbr(image, kEpbr5, 0x06, kL5, true);
  WriteEpbr(image, kEpbr6, 0x06, kL6, false);
  const std::pair<Place, const char*> volumes[] = {{kP1, "P1"}, {kP2, "P2"}, {kL5, "L5"}, {kL6, "L6"}, {kP3, "P3"}};
  for (const auto& [place, name] : volumes) {
    MkfsFat(image, place.start, place.count, 16, name, "-s 1");
    PutFile(image, place.start, "README.TXT", std::string("the volume ") + name + "\n");
  }
  return image;
}

// A move's record in the top two sectors of the widened range it names.
FinishRecord MoveRecordFor(uint32_t operation, Place from, uint32_t newStart, uint32_t flags) {
  FinishRecord r;
  r.Operation = operation;
  r.PartitionStart = std::min(from.start, newStart);
  r.PartitionSects = std::max(from.start, newStart) + from.count - r.PartitionStart;
  r.FinalSects = r.OldVolumeSects = r.NewVolumeSects = from.count;
  r.OldType = r.FinalType = 0x06;
  r.FinalFsKind = kKindFat;
  r.OldStart = from.start;
  r.NewStart = newStart;
  r.Progress = newStart > from.start ? from.count : 0;
  r.MoveFlags = flags;
  return r;
}

void WriteMoveRecord(const std::string& image, FinishRecord r) {
  if (r.Operation == kFinishSectorMove) {
    // The volume's last two sectors wait in place, under their checksum.
    r.Progress = r.FinalSects - 2;
    r.DisplacedAt = r.OldStart + r.FinalSects - 2;
    r.DisplacedSum = FinishChecksum(ReadBytes(image, uint64_t{r.DisplacedAt} * 512, 1024).data(), 1024);
  }
  std::vector<uint8_t> sector(512);
  EncodeFinishRecord(r, sector.data());
  const uint64_t top = uint64_t{r.PartitionStart} + r.PartitionSects - 1;
  WriteBytes(image, top * 512, sector);
  WriteBytes(image, (top - 1) * 512, sector);
}

struct Block {
  uint32_t target;
  std::vector<uint8_t> data;  // whole sectors
};

// A journal of blocks below the record at the last sector of P2, which is marked (at markedSects, when
// given: a vacating's window marks it smaller); the record's journal fields and checksums are filled in
// (blockCount, when given, replaces the true count).
void WriteJournalRecord(const std::string& image, FinishRecord r, const std::vector<Block>& blocks,
                        uint32_t blockCount = 0, uint32_t markedSects = kP2.count) {
  std::vector<uint8_t> journal(512, 0);
  uint32_t at = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint32_t count = static_cast<uint32_t>(blocks[i].data.size() / 512);
    PutLe32(journal.data(), 12 * i, blocks[i].target);
    PutLe32(journal.data(), 12 * i + 4, count);
    PutLe32(journal.data(), 12 * i + 8, at);
    journal.insert(journal.end(), blocks[i].data.begin(), blocks[i].data.end());
    at += count;
  }
  r.PartitionStart = kP2.start;
  r.PartitionSects = markedSects;
  r.JournalSects = static_cast<uint32_t>(journal.size() / 512);
  r.JournalFirst = markedSects - 1 - r.JournalSects;
  r.BlockCount = blockCount != 0 ? blockCount : static_cast<uint32_t>(blocks.size());
  r.JournalSum = FinishChecksum(journal.data(), journal.size());
  WriteBytes(image, (uint64_t{kP2.start} + r.JournalFirst) * 512, journal);
  std::vector<uint8_t> sector(512);
  EncodeFinishRecord(r, sector.data());
  WriteBytes(image, (uint64_t{kP2.start} + markedSects - 1) * 512, sector);
  WriteMbr(image, 0x06, kP1, kMarked, {kP2.start, markedSects}, 0x05, 0x06, kP3);
}

FinishRecord ResizeRecord(uint32_t operation, uint32_t finalSects, uint32_t newVolumeSects) {
  FinishRecord r;
  r.Operation = operation;
  r.FinalSects = finalSects;
  r.OldType = 0x06;
  const bool fat = operation == kFinishFatResize || IsVacateRecordKind(operation);
  r.FinalType = fat ? 0x06 : 0x07;
  r.FinalFsKind = fat ? kKindFat : kKindHpfs;
  r.OldVolumeSects = kP2.count;
  r.NewVolumeSects = newVolumeSects;
  return r;
}

std::vector<uint8_t> P2Boot(const std::string& image) { return ReadBytes(image, uint64_t{kP2.start} * 512, 512); }
uint32_t P2VolumeSects(const std::string& image) { return GetLe16(P2Boot(image).data(), 19); }

// The extended start's record in the code area of the first EPBR, and the extended entry marked.
struct Link {
  uint32_t holder, target, sects;
};
// The record in the code area of the sector at both starts, as the move writes it before it marks the
// entry, for a move from oldStart to newStart of an entry that ends at end.
void WriteExtendedRecordAt(const std::string& image, uint32_t oldStart, uint32_t newStart, uint32_t end, bool created,
                           const std::vector<Link>& links) {
  for (uint32_t at : {oldStart, newStart}) {
    std::vector<uint8_t> s = ReadBytes(image, uint64_t{at} * 512, 512);
    std::fill(s.begin(), s.begin() + 0x1BC, 0);
    PutLe32(s.data(), 0x00, 0x2A201A4C);
    PutLe32(s.data(), 0x04, kKvKindFinishJournal);
    PutLe32(s.data(), 0x08, kFinishExtendedStart);
    PutLe32(s.data(), 0x0C, oldStart);
    PutLe32(s.data(), 0x10, newStart);
    PutLe32(s.data(), 0x14, end - newStart);
    s[0x18] = 0x05;
    s[0x19] = created ? 1 : 0;
    PutLe16(s.data(), 0x1A, static_cast<uint16_t>(links.size()));
    for (size_t i = 0; i < links.size(); ++i) {
      PutLe32(s.data(), 0x1C + 12 * i, links[i].holder);
      PutLe32(s.data(), 0x20 + 12 * i, links[i].target);
      PutLe32(s.data(), 0x24 + 12 * i, links[i].sects);
    }
    PutLe32(s.data(), 0x1B8, FinishChecksum(s.data(), 0x1B8));
    WriteBytes(image, uint64_t{at} * 512, s);
  }
}

// The extended entry marked at its start, the move's new start (oldStart: where it was).
void WriteExtendedRecord(const std::string& image, uint32_t oldStart, bool created, const std::vector<Link>& links) {
  WriteExtendedRecordAt(image, oldStart, kExt.start, kExt.start + kExt.count, created, links);
  WriteMbr(image, 0x06, kP1, 0x06, kP2, kMarked, 0x06, kP3);
}

// The extended entry marked at its start, the move's old start, on its way to newStart.
void WriteExtendedRecordFromStart(const std::string& image, uint32_t newStart, bool created,
                                  const std::vector<Link>& links) {
  WriteExtendedRecordAt(image, kExt.start, newStart, kExt.start + kExt.count, created, links);
  WriteMbr(image, 0x06, kP1, 0x06, kP2, kMarked, 0x06, kP3);
}

// Sets the 4 bytes at offset so that the CRC-32 of bytes is sum again: over bytes of one length the
// checksum is affine in them, so the bits that give sum solve 32 linear equations.
void KeepChecksum(std::vector<uint8_t>& bytes, size_t offset, uint32_t sum) {
  PutLe32(bytes.data(), offset, 0);
  const uint32_t base = FinishChecksum(bytes.data(), bytes.size());
  uint32_t basis[32] = {}, combination[32] = {};  // basis[b]: a change of the checksum whose highest bit is b
  for (int i = 0; i < 32; ++i) {
    PutLe32(bytes.data(), offset, 1u << i);
    uint32_t change = FinishChecksum(bytes.data(), bytes.size()) ^ base, bits = 1u << i;
    for (int b = 31; b >= 0 && change != 0; --b) {
      if ((change >> b & 1) == 0) continue;
      if (basis[b] == 0) {
        basis[b] = change;
        combination[b] = bits;
        break;
      }
      change ^= basis[b];
      bits ^= combination[b];
    }
  }
  uint32_t wanted = sum ^ base, bits = 0;
  for (int b = 31; b >= 0; --b) {
    if ((wanted >> b & 1) == 0) continue;
    wanted ^= basis[b];
    bits ^= combination[b];
  }
  PutLe32(bytes.data(), offset, bits);
  ASSERT_EQ(FinishChecksum(bytes.data(), bytes.size()), sum);
}

// While the user is asked about a sound resize of P2: its journal's copy of the boot sector is made to claim
// two cylinders more than P2 holds, its checksum kept (4 bytes of the block list's unused room), so that
// the record is the same.
void RewriteJournalKeepingItsChecksum(const std::string& image) {
  const uint64_t at = (uint64_t{kP2.start} + kP2.count - 3) * 512;  // the list, then the boot sector
  std::vector<uint8_t> journal = ReadBytes(image, at, 1024);
  const uint32_t sum = FinishChecksum(journal.data(), journal.size());
  PutLe16(journal.data(), 512 + 19, static_cast<uint16_t>(kP2.count + 2 * kCyl));
  KeepChecksum(journal, 12, sum);
  WriteBytes(image, at, journal);
}

// A move of L5 or P3 that copies every sector, toward the end by distance within the entry as it is.
void WriteSectorMoveInside(const std::string& image, Place entry, uint32_t distance, uint32_t flags) {
  WriteMoveRecord(image, MoveRecordFor(kFinishSectorMove, {entry.start, entry.count - distance},
                                       entry.start + distance, flags));
}

// P3 marked and widened over its move toward the disk's end by five cylinders, its FAT copy not begun; the
// boot sector changed by patch first.
void WriteP3MoveWithBootSector(const std::string& image, const std::function<void(std::vector<uint8_t>&)>& patch) {
  std::vector<uint8_t> boot = ReadBytes(image, uint64_t{kP3.start} * 512, 512);
  patch(boot);
  WriteBytes(image, uint64_t{kP3.start} * 512, boot);
  const FinishRecord r = MoveRecordFor(kFinishMove, kP3, kP3.start + 5 * kCyl, kMoveRecordPatchHidden);
  WriteMoveRecord(image, r);
  WriteMbr(image, 0x06, kP1, 0x06, kP2, 0x05, kMarked, {r.PartitionStart, r.PartitionSects});
}

// A sound resize of P2 whose record is rewritten, checksum and all, while the user is asked: the resize now
// claims a final size of four sectors.
void RewriteRecordToFourSectors(const std::string& image) {
  const uint64_t at = (uint64_t{kP2.start} + kP2.count - 1) * 512;
  std::vector<uint8_t> sector = ReadBytes(image, at, 512);
  PutLe32(sector.data(), 0x014, 4);
  PutLe32(sector.data(), 0x1FC, FinishChecksum(sector.data(), 0x1FC));
  WriteBytes(image, at, sector);
}

struct HostileCase {
  const char* name;
  std::function<void(const std::string&)> make;
  int withoutIpe;  // what the engine answers without /IPE (the table's own refusal, where it has one)
  int withIpe;
  bool tableRefused;  // without /IPE the table's checks refuse the disk before any finish is offered
  const char* reason;  // what the refusal names (empty: no notice)
  // What happens to the disk while the user is asked (the finish is then offered: one question).
  std::function<void(const std::string&)> whileAsked = nullptr;
};

const uint32_t kSectorMoveFlags = kMoveRecordPatchHidden;
const uint32_t kFatMoveFlags = kMoveRecordPatchHidden | kMoveRecordUnchecked;
const uint32_t kLogicalMoveFlags = kMoveRecordLogical | kMoveRecordUnchecked;

const HostileCase kCases[] = {
    // P1 widened over P2, the whole of P2 its new place: the FAT-aware copy, and the copy of every sector.
    {"FatMoveOverTheNeighbour",
     [](const std::string& image) {
       WriteMoveRecord(image, MoveRecordFor(kFinishMove, kP1, kP2.start + 63, kFatMoveFlags));
       WriteMbr(image, kMarked, {kP1.start, kP2.start + 63 + kP1.count - kP1.start}, 0x06, kP2, 0x05, 0x06, kP3);
     },
     kOverlap, kOverlap, true, "reaches over the partition at sector 10080"},
    {"SectorMoveOverTheNeighbour",
     [](const std::string& image) {
       WriteMoveRecord(image, MoveRecordFor(kFinishSectorMove, kP1, kP2.start + 63, kSectorMoveFlags));
       WriteMbr(image, kMarked, {kP1.start, kP2.start + 63 + kP1.count - kP1.start}, 0x06, kP2, 0x05, 0x06, kP3);
     },
     kOverlap, kOverlap, true, "reaches over the partition at sector 10080"},
    // P2 widened over the first EPBR and the start of L5.
    {"MoveOverTheExtendedPartition",
     [](const std::string& image) {
       const uint32_t to = kP2.start + 5 * kCyl;
       WriteMoveRecord(image, MoveRecordFor(kFinishMove, kP2, to, kFatMoveFlags));
       WriteMbr(image, 0x06, kP1, kMarked, {kP2.start, to + kP2.count - kP2.start}, 0x05, 0x06, kP3);
     },
     kOverlap, kOverlap, true, "reaches over the extended partition at sector 20160"},
    // P3's entry reaching past the disk's last sector, where its record would lie.
    {"EntryPastTheDisk",
     [](const std::string& image) {
       WriteMbr(image, 0x06, kP1, 0x06, kP2, 0x05, kMarked, {kP3.start, kP3.count + 15 * kCyl});
     },
     kEndsAfterEnd, kEndsAfterEnd, true, "reaches past the disk's end"},
    // L5 widened over L6's EPBR (and L6).
    {"LogicalMoveOverAnEpbr",
     [](const std::string& image) {
       WriteMoveRecord(image, MoveRecordFor(kFinishMove, kL5, kL6.start, kLogicalMoveFlags));
       WriteEpbr(image, kEpbr5, kMarked, {kL5.start, kL6.start + kL5.count - kL5.start}, true);
     },
     kOverlap, kOverlap, true, "reaches over the extended boot record at sector 30240"},
    // L6 widened past the extended partition's end (into P3).
    {"LogicalMoveAcrossTheExtendedBoundary",
     [](const std::string& image) {
       const uint32_t to = kL6.start + 5 * kCyl;
       WriteMoveRecord(image, MoveRecordFor(kFinishMove, kL6, to, kLogicalMoveFlags));
       WriteEpbr(image, kEpbr6, kMarked, {kL6.start, to + kL6.count - kL6.start}, false);
     },
     kOverlap, kOverlap, true, "crosses the extended partition's boundary"},
    // A journal whose block count is near 2^32: the list it claims cannot fit its sectors, so it is none of ours.
    {"JournalBlockCountNear2To32",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}},
                          0xFFFFFFF0u);
     },
     kNotSupported, kNotSupported, false, "its record does not fit the partition"},
    // A FAT resize whose final size is 4 sectors: the boot sector the journal leaves does not fit them.
    {"FatResizeToFourSectors",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, 4, 4), {{0, P2Boot(image)}});
     },
     kFatTooBigForPartition, kFatTooBigForPartition, false, "does not fit the partition"},
    // A vacating's window marked P2 at half its size, its record naming a size that reaches into the
    // extended partition.
    {"VacateReturnsOverTheExtendedPartition",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishMoveVacate, kP2.count + kCyl, P2VolumeSects(image)),
                          {{0, P2Boot(image)}}, 0, kP2.count / 2);
     },
     kOverlap, kOverlap, false, "reaches over the extended partition at sector 20160"},
    // Only a vacating's entry may be marked smaller than its size: a resize's record of that shape is none
    // of ours.
    {"ResizeMarkedSmallerThanItsSize",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}},
                          0, kP2.count / 2);
     },
     kNotSupported, kNotSupported, false, "its record does not fit the partition"},
    // A block past the partition's end.
    {"JournalBlockOutsideThePartition",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)),
                          {{0, P2Boot(image)}, {kP2.count + 5, P2Boot(image)}});
     },
     kCrcError, kCrcError, false, "its journal is damaged"},
    // The record's new volume size against the boot sector the journal writes.
    {"FatSizeDisagreesWithTheJournaledBootSector",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image) - kCyl),
                          {{0, P2Boot(image)}});
     },
     kBootSectorBad, kBootSectorBad, false, "the boot sector its journal leaves gives"},
    // An HPFS grow whose journaled super block gives another size than the record.
    {"HpfsSizeDisagreesWithTheJournaledSuperBlock",
     [](const std::string& image) {
       std::vector<uint8_t> super(512, 0);
       PutLe32(super.data(), 0, 0xF995E849);
       PutLe32(super.data(), 4, 0xFA53E9C5);
       PutLe32(super.data(), 16, kP2.count + 2 * kCyl);
       WriteJournalRecord(image, ResizeRecord(kFinishHpfsGrow, kP2.count, kP2.count), {{0, P2Boot(image)}, {16, super}});
     },
     kHpfsSuperInvalid, kHpfsSuperInvalid, false, "the super block its journal leaves gives"},
    // The extended start's record: its old start inside L5, whose code area a finisher would clear.
    {"ExtendedStartClearsInsideALogical",
     [](const std::string& image) {
       WriteExtendedRecord(image, kL5.start + kCyl, false, {{kEpbr5, kEpbr6, 10 * kCyl}});
     },
     kOverlap, kOverlap, false, "lies inside the logical partition at sector 20223"},
    // A link held by a sector of L5 that is no extended boot record.
    {"ExtendedStartLinkHeldInsideALogical",
     [](const std::string& image) {
       WriteExtendedRecord(image, kExt.start + 10, false, {{kL5.start + 100, kEpbr6, 10 * kCyl}});
     },
     kTableBad, kTableBad, false, "no extended boot record of the chain"},
    // The extended start's record at the old start, whose new start is L5's boot sector: the finisher would
    // clear its code area.
    {"ExtendedStartOntoTheFirstLogicalVolume",
     [](const std::string& image) { WriteExtendedRecordFromStart(image, kL5.start, false, {}); },
     kOverlap, kOverlap, false, "at sector 20223 lies inside the logical partition at sector 20223"},
    // A new first EPBR made inside L5's data, linked to L6's EPBR.
    {"ExtendedStartCreatedInsideALogicalVolume",
     [](const std::string& image) {
       WriteExtendedRecordFromStart(image, kL5.start + 5 * kCyl, true, {{kL5.start + 5 * kCyl, kEpbr6, 10 * kCyl}});
     },
     kOverlap, kOverlap, false, "at sector 25263 lies inside the logical partition at sector 20223"},
    // A new first EPBR in the first track, linked to L6's boot sector.
    {"ExtendedStartLinksIntoALogicalVolume",
     [](const std::string& image) {
       WriteExtendedRecordFromStart(image, kExt.start + 10, true, {{kExt.start + 10, kL6.start, kL6.count}});
     },
     kOverlap, kOverlap, false, "leads to sector 30303, which lies inside the logical partition at sector 30303"},
    // A new first EPBR in the first track linked past L5's EPBR to L6's: finished, the chain would begin
    // behind L5 and the table would no longer hold it.
    {"ExtendedStartDropsTheFirstLogicalVolume",
     [](const std::string& image) {
       WriteExtendedRecordFromStart(image, kExt.start + 10, true, {{kExt.start + 10, kEpbr6, 10 * kCyl}});
     },
     kTableBad, kTableBad, false, "the table it would leave breaks a rule the table keeps now"},
    // P2, an ordinary partition, marked with an extended start's record that makes a new EPBR inside it:
    // finished, it would be a second extended partition.
    {"ExtendedStartRecordOnAnOrdinaryEntry",
     [](const std::string& image) {
       WriteExtendedRecordAt(image, kP2.start, kP2.start + kCyl, kP2.start + kP2.count, true, {});
       WriteMbr(image, 0x06, kP1, kMarked, kP2, 0x05, 0x06, kP3);
     },
     kTableBad, kTableBad, false, "a second extended partition beside the one at sector 20160"},
    // A sound resize whose journal is rewritten while the user is asked: a Yes would replay other bytes than
    // those checked. The list read again then names the journal as it is now.
    {"JournalRewrittenWhileTheUserIsAsked",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}});
     },
     kTableChangedOnDisk, kTableChangedOnDisk, false, "the boot sector its journal leaves does not fit the partition",
     RewriteJournalKeepingItsChecksum},
    // Move records whose flags contradict the entry, and a logical move shorter than its EPBR's track.
    {"PrimaryMoveWithTheLogicalFlag",
     [](const std::string& image) {
       WriteSectorMoveInside(image, kP3, kCyl, kMoveRecordLogical);
       WriteMbr(image, 0x06, kP1, 0x06, kP2, 0x05, kMarked, kP3);
     },
     kTableBad, kTableBad, false, "its record moves a logical partition, and the entry is a primary one"},
    {"LogicalMoveWithoutTheLogicalFlag",
     [](const std::string& image) {
       WriteSectorMoveInside(image, kL5, kCyl, kMoveRecordPatchHidden);
       WriteEpbr(image, kEpbr5, kMarked, kL5, true);
     },
     kTableBad, kTableBad, false, "its record moves a primary partition, and the entry is a logical one"},
    {"LogicalMoveShorterThanATrack",
     [](const std::string& image) {
       WriteSectorMoveInside(image, kL5, 32, kMoveRecordLogical);
       WriteEpbr(image, kEpbr5, kMarked, kL5, true);
     },
     kOverlap, kOverlap, false, "the move is shorter than a track"},
    // A move whose boot sector does not fit the partition it moves (more sectors than the entry gives, no
    // bytes per sector): the finish would copy the whole volume before its Dual Boot step stops it.
    {"MoveWhoseBootSectorClaimsMoreSectors",
     [](const std::string& image) {
       WriteP3MoveWithBootSector(image, [](std::vector<uint8_t>& boot) { PutLe16(boot.data(), 19, kP3.count + kCyl); });
     },
     kFatTooBigForPartition, kFatTooBigForPartition, false, "finishing it would stop with error #2012"},
    {"MoveWhoseBootSectorHasNoBytesPerSector",
     [](const std::string& image) {
       WriteP3MoveWithBootSector(image, [](std::vector<uint8_t>& boot) { PutLe16(boot.data(), 11, 0); });
     },
     kFatGeometryBad, kFatGeometryBad, false, "finishing it would stop with error #2013"},
    // P3 marked over its move toward the disk's end by five cylinders, its record claiming a copy that never
    // began: the finish would narrow the entry onto free sectors, which read as no volume at all, while P3's
    // volume is whole at its old place.
    {"MoveClaimingACopyThatNeverBegan",
     [](const std::string& image) {
       FinishRecord r = MoveRecordFor(kFinishMove, kP3, kP3.start + 5 * kCyl, kMoveRecordPatchHidden);
       r.Progress = 0;
       WriteMoveRecord(image, r);
       WriteMbr(image, 0x06, kP1, 0x06, kP2, 0x05, kMarked, {r.PartitionStart, r.PartitionSects});
     },
     kBootSectorBad, kBootSectorBad, false, "the FAT volume it would leave would read as unformatted"},
    // A resize whose final size, and the volume its journal leaves, end one sector short of a cylinder: the
    // table it leaves would be refused at the next start without /IPE.
    {"ResizeEndingOneSectorShortOfItsCylinder",
     [](const std::string& image) {
       std::vector<uint8_t> boot = P2Boot(image);
       PutLe16(boot.data(), 19, static_cast<uint16_t>(kP2.count - 1));
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count - 1, kP2.count - 1), {{0, boot}});
     },
     kTableBad, kTableBad, false, "does not end at the end of a cylinder"},
    // P2, an ordinary partition on a disk whose extended partition is gone from the table, marked with the
    // record of a move of an extended partition's start that makes a new first EPBR inside P2: the record
    // lies only at the entry's start, where the move writes it at both starts.
    {"ExtendedStartRecordWithoutItsSecondCopy",
     [](const std::string& image) {
       std::vector<uint8_t> sector = ReadBytes(image, uint64_t{kP2.start + kCyl} * 512, 512);
       WriteExtendedRecordAt(image, kP2.start, kP2.start + kCyl, kP2.start + kP2.count, true, {});
       WriteBytes(image, uint64_t{kP2.start + kCyl} * 512, sector);
       WriteRawTable(image, 0,
                     {RawPart(0x06, kP1.start, kP1.count), RawPart(kMarked, kP2.start, kP2.count),
                      RawPart(0x06, kP3.start, kP3.count)},
                     kGeometry);
     },
     kNotSupported, kNotSupported, false, "the two copies of its record, at the old and the new start, are not the same"},
    // A sound resize whose record is rewritten while the user is asked into one whose final size the volume
    // does not fit: after the Yes nothing is written, and the user learns why.
    {"RecordRewrittenWhileTheUserIsAsked",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}});
     },
     kNotSupported, kNotSupported, false, "its record does not fit the partition", RewriteRecordToFourSectors},
    // A sound record with one byte changed: its checksum fails.
    {"RecordWithABadChecksum",
     [](const std::string& image) {
       WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}});
       const uint64_t record = (uint64_t{kP2.start} + kP2.count - 1) * 512;
       WriteBytes(image, record + 0x14, {static_cast<uint8_t>(ReadBytes(image, record + 0x14, 1)[0] ^ 1)});
     },
     kNotSupported, kNotSupported, false, "its record is damaged"},
};

class HostileFinish : public testing::TestWithParam<HostileCase> {};

// The finish of the marked partition on a copy of image; c.whileAsked changes the copy while the user is
// asked.
int FinishOnCopy(const HostileCase& c, const std::string& image, const std::string& copy,
                 const std::vector<std::string>& args) {
  if (!c.whileAsked) return FinishInterruptedOnCopy(image, copy, args);
  CopyImage(image, copy);
  ResetUi();
  TheUi().whileAsked = [&] { c.whileAsked(copy); };
  std::vector<std::string> all{copy};
  all.insert(all.end(), args.begin(), args.end());
  EngineSession engine(all);
  if (engine.openCode() != 0) return engine.openCode();
  for (pi* p : engine.all(0)) {
    if (p->SysType == kMarked) return enFinishInterrupted(p);
  }
  return -1;
}

TEST_P(HostileFinish, IsRefusedWithNothingWritten) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const std::string image = dir.File("hostile.img"), copy = dir.File("finished.img");
  CopyImage(BaseImage(), image);
  c.make(image);
  // The disk as the refusal must leave it: as made, and as changed while the user was asked.
  std::string before = FileDigest(image);
  if (c.whileAsked) {
    const std::string changed = dir.File("changed.img");
    CopyImage(image, changed);
    c.whileAsked(changed);
    before = FileDigest(changed);
  }
  for (bool ipe : {false, true}) {
    SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
    NoticeCapture notices;
    const int rc = FinishOnCopy(c, image, copy, ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{});
    EXPECT_EQ(rc, ipe ? c.withIpe : c.withoutIpe);
    EXPECT_EQ(TheUi().questions.size(), c.whileAsked ? 1u : 0u) << "the user was asked before the record was checked";
    EXPECT_EQ(FileDigest(copy), before) << "a refused finish wrote to the disk";
    // The user learns why: from the table's checks, or from the finisher's; after a Yes, at once.
    const std::string text = notices.Text(sorvane::Notice::DiskProblem);
    const std::string outcome = enFinishedChangeOutcome();
    if (c.whileAsked) {
      EXPECT_NE(outcome.find("was not finished: "), std::string::npos) << outcome;
      EXPECT_NE(outcome.find("nothing was written"), std::string::npos) << outcome;
    }
    if (!ipe && c.tableRefused) {
      EXPECT_NE(text.find("/IPE lists the disk as it is"), std::string::npos) << text;
    } else if (c.whileAsked) {
      // One reason, said once: the outcome names why, and no notice says it again or otherwise.
      EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
      EXPECT_EQ(text, "");
    } else if (*c.reason != '\0') {
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      EXPECT_NE(text.find("was found that cannot be finished: "), std::string::npos) << text;
      EXPECT_NE(text.find("; the partition is left as it is and nothing was written"), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), text.size() - 1) << "said more than once: " << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Records, HostileFinish, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The same disk with a well-formed record (a resize whose journal rewrites P2's boot sector as it is, and a
// conversion's vacating, which marked P2 at half its size, rewriting the first sector of P2's FAT as it
// is): asked about what the user started, finished, and the partition is P2 again, at its size, with every
// file.
TEST(HostileFinish, AWellFormedRecordOnTheSameDiskFinishes) {
  struct Sound {
    uint32_t operation, markedSects, rewritten;
    const char* title;
  };
  for (const Sound& sound : {Sound{kFinishFatResize, kP2.count, 0, "Interrupted resize|"},
                             Sound{kFinishConversionVacate, kP2.count / 2, 1, "Interrupted conversion|"}}) {
    SCOPED_TRACE(sound.title);
    TempDir dir;
    const std::string image = dir.File("sound.img"), copy = dir.File("finished.img");
    CopyImage(BaseImage(), image);
    const std::vector<uint8_t> asItIs = ReadBytes(image, (uint64_t{kP2.start} + sound.rewritten) * 512, 512);
    WriteJournalRecord(image, ResizeRecord(sound.operation, kP2.count, P2VolumeSects(image)),
                       {{sound.rewritten, asItIs}}, 0, sound.markedSects);
    for (bool ipe : {false, true}) {
      SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
      EXPECT_EQ(FinishInterruptedOnCopy(image, copy, ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{}),
                kOk);
      ASSERT_EQ(TheUi().questions.size(), 1u);
      EXPECT_EQ(TheUi().questions[0].rfind(sound.title, 0), 0u) << TheUi().questions[0];
      EXPECT_EQ(ReadBytes(copy, 446 + 16 + 4, 1)[0], 0x06) << "P2 keeps the in-progress type";
      EXPECT_EQ(GetLe32(ReadBytes(copy, 446 + 16 + 12, 4).data(), 0), kP2.count) << "P2 is not back at its size";
      EXPECT_EQ(RunShell("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(MtoolsImage(copy, kP2.start)) + " ::/README.TXT"),
                "the volume P2\n");
    }
  }
}

}  // namespace

namespace {

// A finish carried out is said to be finished before anything that follows it: here the second disk's table
// is damaged while the user is asked (an entry moved off the cylinder grid), so that the list read again
// after the finish is refused without /IPE.
TEST(HostileFinish, AFinishCarriedOutIsToldFinishedBeforeTheErrorOfTheListReadAfterIt) {
  TempDir dir;
  const std::string image = dir.File("sound.img"), second = dir.File("second.img");
  CopyImage(BaseImage(), image);
  CopyImage(BaseImage(), second);
  WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)),
                     {{0, ReadBytes(image, uint64_t{kP2.start} * 512, 512)}});
  ResetUi();
  TheUi().whileAsked = [&] { WriteMbr(second, 0x06, {kP1.start + 1, kP1.count - 1}, 0x06, kP2, 0x05, 0x06, kP3); };
  NoticeCapture notices;
  int rc = -1;
  {
    EngineSession engine({image, second});
    ASSERT_EQ(engine.openCode(), kOk);
    for (pi* p : engine.all(0)) {
      if (p->SysType != kMarked) continue;
      rc = enFinishInterrupted(p);  // the list p came from is gone with it
      break;
    }
  }
  EXPECT_EQ(TheUi().questions.size(), 1u);
  EXPECT_NE(rc, kOk) << "the second disk's table is refused without /IPE";
  EXPECT_TRUE(std::string(enFinishedChangeOutcome()).ends_with(" is finished.")) << enFinishedChangeOutcome();
  EXPECT_EQ(ReadBytes(image, 446 + 16 + 4, 1)[0], 0x06) << "P2 keeps the in-progress type";
  EXPECT_EQ(RunShell("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(MtoolsImage(image, kP2.start)) + " ::/README.TXT"),
            "the volume P2\n");
}

}  // namespace

namespace {

// The question describes the disk as it is when it is asked: two disks each hold a sound interrupted
// resize, and while the first disk's question is open (answered No, which reads no list again) another
// program wipes the second disk's record. The second disk's change is judged again before its question: it
// is not offered, the user learns why, and nothing is written there.
TEST(HostileFinish, ARecordWipedWhileAnotherDisksQuestionIsOpenIsNotOffered) {
  TempDir dir;
  const std::string first = dir.File("first.img"), second = dir.File("second.img");
  for (const std::string& image : {first, second}) {
    CopyImage(BaseImage(), image);
    WriteJournalRecord(image, ResizeRecord(kFinishFatResize, kP2.count, P2VolumeSects(image)), {{0, P2Boot(image)}});
  }
  const uint64_t record = (uint64_t{kP2.start} + kP2.count - 1) * 512;
  ResetUi();
  TheUi().yesNoAnswers = {kCancelled};
  bool wiped = false;
  TheUi().whileAsked = [&] {
    if (wiped) return;
    wiped = true;
    WriteBytes(second, record, std::vector<uint8_t>(512, 0));
  };
  NoticeCapture notices;
  std::vector<int> codes;
  {
    EngineSession engine({first, second});
    ASSERT_EQ(engine.openCode(), kOk);
    for (int disk = 0; disk < 2; ++disk) {
      for (pi* p : engine.all(disk)) {
        if (p->SysType == kMarked) codes.push_back(enFinishInterrupted(p));
      }
    }
  }
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], kCancelled);
  EXPECT_EQ(codes[1], kNotSupported);
  ASSERT_EQ(TheUi().questions.size(), 1u) << "the second disk's change was offered without its record";
  EXPECT_NE(TheUi().questions[0].find(" on " + first + "."), std::string::npos) << TheUi().questions[0];
  const std::string told = notices.Text(sorvane::Notice::DiskProblem);
  EXPECT_NE(told.find(second + ": an interrupted change of Partition starting at " + std::to_string(kP2.start) +
                      " was found that cannot be finished: no record of it was found"),
            std::string::npos)
      << told;
  EXPECT_EQ(ReadBytes(second, 446 + 16 + 4, 1)[0], kMarked) << "the second disk was written";
  EXPECT_EQ(ReadBytes(second, record, 512), std::vector<uint8_t>(512, 0));
}

}  // namespace
