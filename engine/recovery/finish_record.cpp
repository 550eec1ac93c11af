#include "engine/recovery/finish_record.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/recovery/kv_sector.h"
#include "engine/table/table_edit.h"

namespace {

// The record's fields.
constexpr size_t kOperation = 0x008, kStart = 0x00C, kSects = 0x010, kFinalSects = 0x014, kOldType = 0x018,
                 kFinalType = 0x019, kFinalFsKind = 0x01A, kOldVolume = 0x01C, kNewVolume = 0x020,
                 kJournalFirst = 0x024, kJournalSects = 0x028, kBlockCount = 0x02C, kJournalSum = 0x030,
                 kOldStart = 0x034, kNewStart = 0x038, kProgress = 0x03C, kSequence = 0x040, kMoveFlags = 0x044,
                 kDisplacedAt = 0x048, kDisplacedSum = 0x04C, kBadTargetCount = 0x050, kBadTargets = 0x054,
                 kRecordSum = 0x1FC;
static_assert(kBadTargets + FinishRecord::kMostBadTargets * 2 <= kRecordSum);
// Where a conversion's KV sector carries the record: the record's own fields (from its signature to its
// last field), then its checksum, in bytes its kind leaves 0.
constexpr size_t kEmbeddedAt = 0x100, kEmbeddedBytes = kMoveFlags + 4;
// A block in the list: target, count, and where its data begin (sectors after the list).
constexpr uint32_t kBlockBytes = 12;
constexpr uint32_t kBlocksPerSector = kSectorBytes / kBlockBytes;

// Where block i lies in the list: whole blocks per sector, the rest of each sector unused.
uint64_t BlockOffset(uint32_t i) {
  return uint64_t{i / kBlocksPerSector} * kSectorBytes + (i % kBlocksPerSector) * kBlockBytes;
}

// In 64 bits: a record's block count may be anything up to 2^32 - 1.
uint64_t ListSectorsFor(uint64_t blocks) { return (blocks + kBlocksPerSector - 1) / kBlocksPerSector; }

}  // namespace

void EncodeFinishRecord(const FinishRecord& r, uint8_t* sector) {
  std::memset(sector, 0, kSectorBytes);
  PutLe32(sector, 0x000, kKvSignature);
  PutLe32(sector, 0x004, kKvKindFinishJournal);
  PutLe32(sector, kOperation, r.Operation);
  PutLe32(sector, kStart, r.PartitionStart);
  PutLe32(sector, kSects, r.PartitionSects);
  PutLe32(sector, kFinalSects, r.FinalSects);
  PutU8(sector, kOldType, r.OldType);
  PutU8(sector, kFinalType, r.FinalType);
  PutU8(sector, kFinalFsKind, r.FinalFsKind);
  PutLe32(sector, kOldVolume, r.OldVolumeSects);
  PutLe32(sector, kNewVolume, r.NewVolumeSects);
  PutLe32(sector, kJournalFirst, r.JournalFirst);
  PutLe32(sector, kJournalSects, r.JournalSects);
  PutLe32(sector, kBlockCount, r.BlockCount);
  PutLe32(sector, kJournalSum, r.JournalSum);
  PutLe32(sector, kOldStart, r.OldStart);
  PutLe32(sector, kNewStart, r.NewStart);
  PutLe32(sector, kProgress, r.Progress);
  PutLe32(sector, kSequence, r.Sequence);
  PutLe32(sector, kMoveFlags, r.MoveFlags);
  PutLe32(sector, kDisplacedAt, r.DisplacedAt);
  PutLe32(sector, kDisplacedSum, r.DisplacedSum);
  const uint32_t targets = std::min(r.BadTargetCount, FinishRecord::kMostBadTargets);
  PutLe32(sector, kBadTargetCount, targets);
  for (uint32_t i = 0; i < targets; ++i) PutLe16(sector, kBadTargets + 2 * i, r.BadTargets[i]);
  PutLe32(sector, kRecordSum, FinishChecksum(sector, kRecordSum));
}

void EmbedFinishRecord(const FinishRecord& r, uint8_t* kvSector) {
  SectorBytes own;
  EncodeFinishRecord(r, own.data());
  std::memcpy(kvSector + kEmbeddedAt, own.data(), kEmbeddedBytes);
  std::memcpy(kvSector + kEmbeddedAt + kEmbeddedBytes, own.data() + kRecordSum, 4);
}

namespace {

bool DecodeOwnRecord(const uint8_t* sector, FinishRecord* r);

// A conversion's KV sector: its letters, and a record of the conversion inside it.
bool DecodeEmbeddedRecord(const uint8_t* sector, FinishRecord* r) {
  if (GetLe32(sector, 0x004) != kKvKindConversion || sector[0x1FE] != 'K' || sector[0x1FF] != 'V') return false;
  SectorBytes own{};
  std::memcpy(own.data(), sector + kEmbeddedAt, kEmbeddedBytes);
  std::memcpy(own.data() + kRecordSum, sector + kEmbeddedAt + kEmbeddedBytes, 4);
  return DecodeOwnRecord(own.data(), r) && r->Operation == kFinishConversion;
}

bool DecodeRecord(const uint8_t* sector, FinishRecord* r) {
  if (GetLe32(sector, 0x000) != kKvSignature) return false;
  return DecodeEmbeddedRecord(sector, r) || DecodeOwnRecord(sector, r);
}

bool DecodeOwnRecord(const uint8_t* sector, FinishRecord* r) {
  if (GetLe32(sector, 0x000) != kKvSignature || GetLe32(sector, 0x004) != kKvKindFinishJournal) return false;
  if (GetLe32(sector, kRecordSum) != FinishChecksum(sector, kRecordSum)) return false;
  r->Operation = GetLe32(sector, kOperation);
  r->PartitionStart = GetLe32(sector, kStart);
  r->PartitionSects = GetLe32(sector, kSects);
  r->FinalSects = GetLe32(sector, kFinalSects);
  r->OldType = GetU8(sector, kOldType);
  r->FinalType = GetU8(sector, kFinalType);
  r->FinalFsKind = GetU8(sector, kFinalFsKind);
  r->OldVolumeSects = GetLe32(sector, kOldVolume);
  r->NewVolumeSects = GetLe32(sector, kNewVolume);
  r->JournalFirst = GetLe32(sector, kJournalFirst);
  r->JournalSects = GetLe32(sector, kJournalSects);
  r->BlockCount = GetLe32(sector, kBlockCount);
  r->JournalSum = GetLe32(sector, kJournalSum);
  r->OldStart = GetLe32(sector, kOldStart);
  r->NewStart = GetLe32(sector, kNewStart);
  r->Progress = GetLe32(sector, kProgress);
  r->Sequence = GetLe32(sector, kSequence);
  r->MoveFlags = GetLe32(sector, kMoveFlags);
  r->DisplacedAt = GetLe32(sector, kDisplacedAt);
  r->DisplacedSum = GetLe32(sector, kDisplacedSum);
  r->BadTargetCount = GetLe32(sector, kBadTargetCount);
  if (r->BadTargetCount > FinishRecord::kMostBadTargets) return false;
  for (uint32_t i = 0; i < r->BadTargetCount; ++i) r->BadTargets[i] = GetLe16(sector, kBadTargets + 2 * i);
  return true;
}

// What the record says the partition becomes must be what its operation makes: a record is outside bytes,
// and the kind decides how the engine treats the partition's record from then on.
bool FinalStateFits(const FinishRecord& r) {
  if (r.Operation == kFinishHpfsGrow || r.Operation == kFinishHpfsShrink || r.Operation == kFinishConversion ||
      r.Operation == kFinishHpfsShrinkMoves) {
    return (r.FinalType == 0x07 || r.FinalType == 0x17) && r.FinalFsKind == kKindHpfs;
  }
  if (r.Operation == kFinishSectorMove) {
    // Any partition a move copies sector for sector: not an extended one, and no kind of the list's own.
    const bool container = r.FinalType == 0x05 || r.FinalType == 0x0F || r.FinalType == 0x85;
    const bool listKind = r.FinalFsKind == kKindFree || r.FinalFsKind == kKindExtended ||
                          r.FinalFsKind == kKindEpbr || r.FinalFsKind == kKindInProgress;
    return r.FinalType != 0 && r.FinalType != kInProgressType && !container && !listKind;
  }
  if (r.Operation != kFinishFatResize && r.Operation != kFinishMove && !IsVacateRecordKind(r.Operation)) return false;
  return IsFinishableFatType(r.FinalType) && r.FinalFsKind == kKindFat;
}

// A change that lays its writes down in a journal first. Only a vacating's window may have marked its
// entry smaller than the size it returns to.
bool JournalRecordFits(const FinishRecord& r, const pi* p) {
  const bool vacate = IsVacateRecordKind(r.Operation);
  return (r.Operation == kFinishFatResize || r.Operation == kFinishHpfsGrow || r.Operation == kFinishHpfsShrink ||
          r.Operation == kFinishConversion || r.Operation == kFinishHpfsShrinkMoves || vacate) &&
         r.JournalSects != 0 &&
         r.JournalSects <= kMostJournalSects && uint64_t{r.JournalFirst} + r.JournalSects < p->NumSects &&
         r.FinalSects != 0 && (vacate || r.FinalSects <= r.PartitionSects) &&
         ListSectorsFor(r.BlockCount) <= r.JournalSects && r.NewVolumeSects != 0 && r.NewVolumeSects <= r.FinalSects &&
         FinalStateFits(r);
}
// The places are at least the record's two sectors apart, the progress lies inside the volume, and the
// entry is one the move gives while it is marked: over both places, still over the old one (toward the
// disk's start, before it is widened), or already over the new one (toward the end, once narrowed). The
// record lies in the last sector of each of these.
bool MoveRecordFits(const FinishRecord& r, const pi* p) {
  const uint64_t n = r.FinalSects, low = std::min(r.OldStart, r.NewStart), high = std::max(r.OldStart, r.NewStart);
  const bool towardEnd = r.NewStart > r.OldStart;
  const bool consistent = r.PartitionStart == low && r.PartitionSects == high + n - low;
  const bool widened = p->StartSect == low && p->NumSects == high + n - low;
  const bool onePlace = p->StartSect == (towardEnd ? r.NewStart : r.OldStart) && p->NumSects == n;
  // Only the FAT-aware copy is ever unchecked; only a sector copy moves an unformatted partition.
  const uint32_t known = kMoveRecordLogical | kMoveRecordPatchHidden |
                         (r.Operation == kFinishMove ? uint32_t{kMoveRecordUnchecked} : uint32_t{kMoveRecordUnformatted});
  const bool flagsKnown = (r.MoveFlags & ~known) == 0;
  const bool shared = n >= 3 && high - low >= 2 && consistent && (widened || onePlace) && r.JournalSects == 0 &&
                      r.BlockCount == 0 && flagsKnown && FinalStateFits(r);
  if (r.Operation == kFinishMove) return shared && r.Progress <= n;
  // The displaced sectors lie inside the widened range, and the copy leaves the volume's last two out.
  const uint64_t finalPlace = uint64_t{r.NewStart} + n - 2, at = r.DisplacedAt;
  const bool apartFromFinal = at == finalPlace || at + 2 <= finalPlace || at >= finalPlace + 2;
  return r.Operation == kFinishSectorMove && shared && widened && n >= kLeastSectorMoveSects &&
         high - low >= kLeastSectorMoveSects && r.Progress <= n - 2 && at >= low && at + 2 <= high + n &&
         apartFromFinal;
}

}  // namespace

bool IsFinishableFatType(uint8_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x11: case 0x14: case 0x16: return true;
    default: return false;
  }
}

uint32_t FinishChecksum(const uint8_t* bytes, uint64_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

int FinishJournal::Add(JournalTarget kind, uint32_t target, uint32_t count, const uint8_t* bytes) {
  if (!JournalMayWrite(operation_, kind)) return kInternalError;
  const uint64_t at = data_.size() / kSectorBytes;
  try {
    data_.insert(data_.end(), bytes, bytes + uint64_t{count} * kSectorBytes);
    blocks_.push_back({target, count, static_cast<uint32_t>(at)});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int FinishJournal::AddCopyOfLast(JournalTarget kind, uint32_t target) {
  if (!JournalMayWrite(operation_, kind) || blocks_.empty()) return kInternalError;
  Block copy = blocks_.back();
  copy.Target = target;
  try {
    blocks_.push_back(copy);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

uint32_t FinishJournal::ListSectors() const { return static_cast<uint32_t>(ListSectorsFor(blocks_.size())); }

uint64_t JournalSectorsFor(uint64_t blocks, uint64_t dataSects) {
  return (blocks + kBlocksPerSector - 1) / kBlocksPerSector + dataSects;
}

uint32_t FinishJournal::Sectors() const {
  return ListSectors() + static_cast<uint32_t>(data_.size() / kSectorBytes);
}

int FinishJournal::Write(int handle, uint32_t first, FinishRecord* record) const {
  if (int rc = WriteJournal(handle, first, record)) return rc;
  pi* p = nullptr;
  if (int rc = kvLogGetPi(handle, &p)) return rc;
  SectorBytes sector;
  EncodeFinishRecord(*record, sector.data());
  if (int rc = kvLogWrite(handle, p->NumSects - 1, sector.data(), 1)) return rc;
  return CheckFinishRecordWritten(handle, *record);
}

int CheckFinishRecordWritten(int handle, const FinishRecord& record) {
  // The journal read back already: the record found must name it as written.
  FinishRecord back;
  if (ReadFinishRecord(handle, &back) != kOk) return kCrcError;
  const bool same = back.Operation == record.Operation && back.JournalFirst == record.JournalFirst &&
                    back.JournalSects == record.JournalSects && back.BlockCount == record.BlockCount &&
                    back.JournalSum == record.JournalSum && back.FinalType == record.FinalType &&
                    back.FinalSects == record.FinalSects;
  return same ? kOk : kCrcError;
}

int FinishJournal::WriteJournal(int handle, uint32_t first, FinishRecord* record) const {
  pi* p = nullptr;
  if (int rc = kvLogGetPi(handle, &p)) return rc;
  if (Sectors() > kMostJournalSects) return kNoMemory;
  const uint32_t list = ListSectors();
  HeapBlock<uint8_t> journal;
  const uint64_t bytes = uint64_t{Sectors()} * kSectorBytes;
  if (int rc = journal.Allocate(bytes)) return rc;
  std::memset(journal.get(), 0, uint64_t{list} * kSectorBytes);
  for (uint32_t i = 0; i < blocks_.size(); ++i) {
    uint8_t* b = journal.get() + BlockOffset(i);
    PutLe32(b, 0, blocks_[i].Target);
    PutLe32(b, 4, blocks_[i].Count);
    PutLe32(b, 8, blocks_[i].DataAt);
  }
  if (!data_.empty()) std::memcpy(journal.get() + uint64_t{list} * kSectorBytes, data_.data(), data_.size());
  record->PartitionStart = p->StartSect;
  record->PartitionSects = p->NumSects;
  record->JournalFirst = first;
  record->JournalSects = Sectors();
  record->BlockCount = static_cast<uint32_t>(blocks_.size());
  record->JournalSum = FinishChecksum(journal.get(), bytes);
  if (uint64_t{first} + record->JournalSects >= p->NumSects) return kBadArgument;
  if (int rc = kvLogWrite(handle, first, journal.get(), record->JournalSects)) return rc;
  HeapBlock<uint8_t> check;
  return LoadFinishJournal(handle, *record, &check);
}

int ReadFinishRecord(int handle, FinishRecord* record) {
  pi* p = nullptr;
  if (int rc = kvLogGetPi(handle, &p)) return rc;
  if (p->NumSects == 0) return kNotSupported;
  const auto decodeAt = [&](uint32_t sect, FinishRecord* r, bool* found) -> int {
    SectorBytes sector;
    if (int rc = kvLogRead(handle, sect, sector.data(), 1)) return rc;
    *found = DecodeRecord(sector.data(), r) &&
             (r->Operation == kFinishMove || r->Operation == kFinishSectorMove ||
              (r->PartitionStart == p->StartSect && r->PartitionSects == p->NumSects));
    return kOk;
  };
  FinishRecord last;
  bool found = false;
  if (int rc = decodeAt(p->NumSects - 1, &last, &found)) return rc;
  if (found && JournalRecordFits(last, p)) {
    *record = last;
    return kOk;
  }
  bool lastIsMove = found && MoveRecordFits(last, p);
  // The other copy of a move's record, which the last write may have cut off in the middle of the last
  // sector.
  FinishRecord other;
  bool otherFound = false;
  if (p->NumSects >= 2) {
    if (int rc = decodeAt(p->NumSects - 2, &other, &otherFound)) return rc;
  }
  const bool otherIsMove = otherFound && MoveRecordFits(other, p);
  if (!lastIsMove && !otherIsMove) {
    // A move that copies every sector, at a moment when the last two sectors hold none of its records.
    FinishRecord first;
    bool firstFound = false;
    if (int rc = decodeAt(0, &first, &firstFound)) return rc;
    if (!firstFound || first.Operation != kFinishSectorMove || !MoveRecordFits(first, p)) return kNotSupported;
    *record = first;
    return kOk;
  }
  if (lastIsMove && otherIsMove) {
    *record = other.Sequence > last.Sequence ? other : last;
  } else {
    *record = lastIsMove ? last : other;
  }
  return kOk;
}

int TraceFinishRecord(int handle, RecordTrace* trace) {
  *trace = RecordTrace::None;
  pi* p = nullptr;
  if (int rc = kvLogGetPi(handle, &p)) return rc;
  // The sectors ReadFinishRecord reads: the last two, and the first.
  for (uint64_t sect : {uint64_t{p->NumSects} - 1, uint64_t{p->NumSects} - 2, uint64_t{0}}) {
    if (sect >= p->NumSects) continue;
    SectorBytes sector;
    if (int rc = kvLogRead(handle, static_cast<uint32_t>(sect), sector.data(), 1)) return rc;
    const uint8_t* b = sector.data();
    if (GetLe32(b, 0x000) != kKvSignature) continue;
    const uint32_t kind = GetLe32(b, 0x004);
    const bool own = kind == kKvKindFinishJournal;
    const bool embedded = kind == kKvKindConversion && b[0x1FE] == 'K' && b[0x1FF] == 'V' &&
                          GetLe32(b, kEmbeddedAt) == kKvSignature;
    if (!own && !embedded) continue;
    FinishRecord r;
    if (DecodeRecord(b, &r) || (own && GetLe32(b, kRecordSum) == FinishChecksum(b, kRecordSum))) {
      *trace = RecordTrace::Unfitting;
      return kOk;
    }
    *trace = RecordTrace::Damaged;
  }
  return kOk;
}

int LoadFinishJournal(int handle, const FinishRecord& r, HeapBlock<uint8_t>* journal) {
  if (r.JournalSects > kMostJournalSects || ListSectorsFor(r.BlockCount) > r.JournalSects) return kCrcError;
  const uint64_t bytes = uint64_t{r.JournalSects} * kSectorBytes;
  if (int rc = journal->Allocate(bytes)) return rc;
  if (int rc = kvLogRead(handle, r.JournalFirst, journal->get(), r.JournalSects)) return rc;
  if (FinishChecksum(journal->get(), bytes) != r.JournalSum) return kCrcError;
  const uint64_t list = ListSectorsFor(r.BlockCount);
  for (uint32_t i = 0; i < r.BlockCount; ++i) {
    const uint8_t* b = journal->get() + BlockOffset(i);
    const uint64_t target = GetLe32(b, 0), count = GetLe32(b, 4), at = GetLe32(b, 8);
    const bool clear = target + count <= r.JournalFirst ||
                       (target >= uint64_t{r.JournalFirst} + r.JournalSects && target + count < r.PartitionSects);
    if (count == 0 || !clear || list + at + count > r.JournalSects) return kCrcError;
  }
  return kOk;
}

const uint8_t* JournaledSector(const FinishRecord& r, const uint8_t* journal, uint32_t sect) {
  const uint8_t* data = journal + ListSectorsFor(r.BlockCount) * kSectorBytes;
  const uint8_t* found = nullptr;
  for (uint32_t i = 0; i < r.BlockCount; ++i) {
    const uint8_t* b = journal + BlockOffset(i);
    const uint32_t target = GetLe32(b, 0), count = GetLe32(b, 4);
    if (sect >= target && uint64_t{sect} < uint64_t{target} + count) {
      found = data + (uint64_t{GetLe32(b, 8)} + (sect - target)) * kSectorBytes;
    }
  }
  return found;
}

void ForEachJournalBlock(const FinishRecord& r, const uint8_t* journal,
                         const std::function<void(uint32_t target, uint32_t count, const uint8_t* bytes)>& visit) {
  const uint8_t* data = journal + ListSectorsFor(r.BlockCount) * kSectorBytes;
  for (uint32_t i = 0; i < r.BlockCount; ++i) {
    const uint8_t* b = journal + BlockOffset(i);
    visit(GetLe32(b, 0), GetLe32(b, 4), data + uint64_t{GetLe32(b, 8)} * kSectorBytes);
  }
}

int ReplayFinishJournal(int handle, const FinishRecord& record) {
  HeapBlock<uint8_t> journal;
  if (int rc = LoadFinishJournal(handle, record, &journal)) return rc;
  return ReplayLoadedJournal(handle, record, journal.get());
}

int ReplayLoadedJournal(int handle, const FinishRecord& record, const uint8_t* journal) {
  const uint8_t* data = journal + ListSectorsFor(record.BlockCount) * kSectorBytes;
  for (uint32_t i = 0; i < record.BlockCount; ++i) {
    const uint8_t* b = journal + BlockOffset(i);
    if (int rc = kvLogWrite(handle, GetLe32(b, 0), data + uint64_t{GetLe32(b, 8)} * kSectorBytes, GetLe32(b, 4))) {
      return rc;
    }
  }
  return kOk;
}

int CloseFinishWindow(pi* p, int handle, const FinishRecord& record) {
  if (record.FinalSects != p->NumSects) {
    // A shrink marked at its old size, or a vacating marked smaller than its volume: the entry takes its
    // own type and its final size in one write, so that it never shows the volume at another size; the
    // record, now past the entry's end or in a sector the volume does not use, goes after it.
    const uint32_t recordSect = p->StartSect + record.PartitionSects - 1;
    if (int rc = ResizeTableEntryAndType(p, record.FinalSects, record.FinalType, record.FinalFsKind)) return rc;
    SectorBytes zeros{};
    return WriteDiskSectors(p->Disk, recordSect, zeros.data(), 1);
  }
  if (int rc = SetTypeByte(p, record.FinalType, record.FinalFsKind)) return rc;
  return ClearKvSector(handle, record.PartitionSects - 1);
}
