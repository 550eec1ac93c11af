#include "engine/ops/finish_validate.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_params.h"
#include "engine/hpfs/hpfs_super_block.h"
#include "engine/move/finish_move.h"
#include "engine/ops/finish_chain.h"
#include "engine/table/chain_cut.h"
#include "engine/table/table_entry.h"

namespace {

constexpr uint8_t kHpfsBootSectsSmall = 0x13, kHpfsBootSectsHuge = 0x20;

std::string At(const char* what, uint64_t sector) { return std::string(what) + " at sector " + std::to_string(sector); }

// What a finisher must leave alone: a range of the list and what it is, in the user's words.
struct Occupied {
  uint64_t First, End;
  std::string What;
};

bool IsLogical(const pi* p) { return (p->Flags & kPiLogical) != 0; }
bool IsMarkedExtended(const pi* p, const MarkedChange& c) { return c.ExtendedStart && !IsLogical(p); }

// Everything of the list but p itself (and p's own extended boot record), as a finisher of p sees it. The
// extended partition counts whole for a primary partition and not at all for a logical one, which must lie
// inside it (checked apart); an extended boot record is its one sector.
std::vector<Occupied> OthersThan(const pi* p, const MarkedChange& c) {
  std::vector<Occupied> others;
  for (const pi* q = p->Disk->FirstPi; q != nullptr; q = q->Next) {
    if (q == p || q->NumSects == 0 || q->FsKind == kKindFree) continue;
    // The marked extended partition's own records (a move of its start lists none, but a damaged table may).
    if (IsMarkedExtended(p, c) && IsLogical(q)) continue;
    if (q->FsKind == kKindEpbr) {
      if (IsLogical(p) && q->StartSect == p->TableSect) continue;
      others.push_back({q->StartSect, uint64_t{q->StartSect} + 1, At("the extended boot record", q->StartSect)});
    } else if (q->FsKind == kKindExtended && !IsLogical(q)) {
      if (!IsLogical(p)) others.push_back({q->StartSect, PiEnd(*q), At("the extended partition", q->StartSect)});
    } else if (IsLogical(q) || IsChainCut(*q)) {
      others.push_back({q->StartSect, PiEnd(*q), At("the logical partition", q->StartSect)});
    } else {
      others.push_back({q->StartSect, PiEnd(*q), At("the partition", q->StartSect)});
    }
  }
  return others;
}

class PlaceCheck {
 public:
  PlaceCheck(const pi* p, const MarkedChange& c, std::string* reason)
      : p_(p), others_(OthersThan(p, c)), reason_(reason) {}

  // [first, end), named what, lies inside the disk, past its first track, over nothing else of the list, and
  // for a logical partition inside the extended partition.
  [[nodiscard]] int Range(uint64_t first, uint64_t end, const char* what) const {
    const DiskInfo* disk = p_->Disk;
    if (end > DeviceSectors(disk) || end <= first) return Refuse(kEndsAfterEnd, std::string(what) + " reaches past the disk's end");
    if (first < disk->SectsPerTrack) return Refuse(kOverlap, std::string(what) + " reaches into the disk's first track");
    if (IsLogical(p_)) {
      const pi* ext = disk->ExtendedPi;
      if (ext == nullptr || first < ext->StartSect || end > PiEnd(*ext)) {
        return Refuse(kOverlap, std::string(what) + " crosses the extended partition's boundary");
      }
    }
    for (const Occupied& o : others_) {
      if (first < o.End && end > o.First) return Refuse(kOverlap, std::string(what) + " reaches over " + o.What);
    }
    return kOk;
  }
  [[nodiscard]] int Refuse(int code, const std::string& why) const {
    *reason_ = why;
    return code;
  }

 private:
  const pi* p_;
  std::vector<Occupied> others_;
  std::string* reason_;
};

// The volume a journal leaves: its sector at sect, from the journal or else the disk.
[[nodiscard]] int VolumeSector(int handle, const FinishRecord& r, const uint8_t* journal, uint32_t sect, uint8_t* out) {
  if (const uint8_t* j = JournaledSector(r, journal, sect)) {
    std::memcpy(out, j, kSectorBytes);
    return kOk;
  }
  return kvLogRead(handle, sect, out, 1);
}

// The record's sizes against the volume its journal leaves: the new volume's size is the one its boot
// sector (FAT) or super block (HPFS) gives, and that volume fits the entry's final size.
[[nodiscard]] int SizesFit(int handle, const FinishRecord& r, const uint8_t* journal, const PlaceCheck& check) {
  SectorBytes boot;
  if (int rc = VolumeSector(handle, r, journal, 0, boot.data())) return rc;
  const std::string sizes = " (the record says " + std::to_string(r.NewVolumeSects) + " sectors in a partition of " +
                            std::to_string(r.FinalSects) + ")";
  if (r.Operation == kFinishFatResize || IsVacateRecordKind(r.Operation)) {
    FatGeometry g{};
    if (int rc = ParseFatBoot(boot.data(), r.FinalSects, &g)) {
      return check.Refuse(rc, "the boot sector its journal leaves does not fit the partition" + sizes);
    }
    if (g.TotalSects != r.NewVolumeSects) {
      return check.Refuse(kBootSectorBad, "the boot sector its journal leaves gives " + std::to_string(g.TotalSects) +
                                              " sectors" + sizes);
    }
    return kOk;
  }
  SectorBytes superBytes;
  if (int rc = VolumeSector(handle, r, journal, kHpfsSuperSect, superBytes.data())) return rc;
  const HpfsSuperBlock super(superBytes.data());
  if (!super.SignaturesValid() || super.SectsOnVol() != r.NewVolumeSects || r.NewVolumeSects > r.FinalSects) {
    return check.Refuse(kHpfsSuperInvalid, "the super block its journal leaves gives " +
                                               std::to_string(super.SignaturesValid() ? super.SectsOnVol() : 0) +
                                               " sectors" + sizes);
  }
  const uint32_t small = GetLe16(boot.data(), kHpfsBootSectsSmall);
  const uint32_t bootSects = small != 0 ? small : GetLe32(boot.data(), kHpfsBootSectsHuge);
  if (bootSects < r.NewVolumeSects || bootSects > r.FinalSects) {
    return check.Refuse(kBootSectorBad, "the boot sector its journal leaves gives " + std::to_string(bootSects) +
                                            " sectors" + sizes);
  }
  return kOk;
}

[[nodiscard]] int CheckJournalChange(const pi* p, int handle, const FinishRecord& r, HeapBlock<uint8_t>* journal,
                                     const PlaceCheck& check) {
  // The record names the entry as the table shows it (ReadFinishRecord), and its journal lies inside it. A
  // vacating's entry, marked smaller than its volume, gets back its size: that range is the partition's.
  const bool vacate = IsVacateRecordKind(r.Operation);
  const uint64_t sects = vacate ? std::max(r.PartitionSects, r.FinalSects) : r.PartitionSects;
  if (int rc = check.Range(r.PartitionStart, uint64_t{r.PartitionStart} + sects, "the partition")) return rc;
  if (r.PartitionStart != p->StartSect || r.PartitionSects != p->NumSects ||
      (!vacate && r.FinalSects > r.PartitionSects)) {
    return check.Refuse(kTableBad, "the record names another partition");
  }
  HeapBlock<uint8_t> read;
  if (int rc = LoadFinishJournal(handle, r, &read)) {
    return check.Refuse(rc, rc == kCrcError ? "its journal is damaged" : "its journal cannot be read");
  }
  // The journal checked before the user was asked is the one a Yes replays: read again, it must be the same
  // byte for byte (its checksum alone does not say so).
  const uint64_t bytes = uint64_t{r.JournalSects} * kSectorBytes;
  if (journal->get() != nullptr && std::memcmp(journal->get(), read.get(), bytes) != 0) return kTableChangedOnDisk;
  if (int rc = SizesFit(handle, r, read.get(), check)) return rc;
  *journal = std::move(read);
  return kOk;
}

[[nodiscard]] int CheckMove(const pi* p, const FinishRecord& r, const PlaceCheck& check) {
  const uint64_t n = r.FinalSects, low = std::min(r.OldStart, r.NewStart);
  const uint64_t end = uint64_t{std::max(r.OldStart, r.NewStart)} + n;
  if (r.PartitionStart != low || uint64_t{r.PartitionStart} + r.PartitionSects != end || p->StartSect < low ||
      PiEnd(*p) > end) {
    return check.Refuse(kTableBad, "the record's places do not fit the partition's entry");
  }
  if (int rc = check.Range(low, end, "the move")) return rc;
  if (IsLogical(p)) {
    // The new place's extended boot record goes a track in front of it.
    const uint64_t track = p->Disk->SectsPerTrack;
    if (int rc = check.Range(r.NewStart - track, r.NewStart - track + 1, "the new extended boot record")) return rc;
  }
  // What the finisher itself checks before it writes anything.
  std::string why;
  if (int rc = CheckMoveFinishable(p, r, &why)) return check.Refuse(rc, why);
  if (r.Operation == kFinishMove && (r.MoveFlags & kMoveRecordUnchecked) != 0) {
    // Nothing is copied yet: the finisher makes the whole FAT-aware copy of the volume at the old place.
    SectorBytes boot;
    FatGeometry g{};
    if (int rc = ReadDiskSectors(p->Disk, r.OldStart, boot.data(), 1)) return rc;
    if (int rc = ParseFatBoot(boot.data(), r.FinalSects, &g)) {
      return check.Refuse(rc, At("the boot sector", r.OldStart) + " does not fit the moved partition's " +
                                  std::to_string(r.FinalSects) + " sectors");
    }
  }
  if (r.Operation != kFinishSectorMove) return kOk;
  uint8_t displaced[2 * kSectorBytes];
  if (int rc = ReadDiskSectors(p->Disk, r.DisplacedAt, displaced, 2)) return rc;
  if (FinishChecksum(displaced, sizeof displaced) != r.DisplacedSum) {
    return check.Refuse(kCrcError, At("the sectors the move keeps aside", r.DisplacedAt) + " do not match its record");
  }
  return kOk;
}

// The logical partition an extended boot record holds: [first, end), or an empty range.
[[nodiscard]] int HeldLogical(const DiskInfo* disk, uint32_t epbr, uint64_t* first, uint64_t* end, bool* signature) {
  SectorBytes table;
  if (int rc = ReadDiskSectors(disk, epbr, table.data(), 1)) return rc;
  *signature = GetLe16(table.data(), kBootSignatureAt) == kBootSignature;
  const TableEntryView entry(table.data() + kFirstTableEntry);
  *first = *end = 0;
  if (*signature && entry.Type() != 0 && entry.Sectors() != 0) {
    *first = uint64_t{epbr} + entry.RelativeStart();
    *end = *first + entry.Sectors();
  }
  return kOk;
}

// A sector the finisher writes or links to, against the logical partitions of the chain: not inside one.
[[nodiscard]] int OutsideVolumes(const std::vector<MarkedChain::Volume>& volumes, uint32_t sector,
                                 const std::string& what, const PlaceCheck& check) {
  for (const MarkedChain::Volume& v : volumes) {
    if (sector >= v.First && sector < v.End) {
      return check.Refuse(kOverlap, what + " lies inside " + At("the logical partition", v.First));
    }
  }
  return kOk;
}

[[nodiscard]] int CheckExtendedStart(const pi* p, const ExtendedMoveRecord& r, const PlaceCheck& check) {
  // The entry was the disk's extended partition: the table holds no other one.
  for (const pi* q = p->Disk->FirstPi; q != nullptr; q = q->Next) {
    if (q != p && !IsLogical(q) && q->FsKind == kKindExtended) {
      return check.Refuse(kTableBad, "the finished partition would be a second extended partition beside " +
                                         At("the one", q->StartSect));
    }
  }
  const uint64_t low = std::min(r.OldStart, r.NewStart), end = PiEnd(*p);
  if (int rc = check.Range(low, end, "the extended partition")) return rc;
  // Every link's holder is an extended boot record of the chain the record describes: the first one at the
  // new start or one that a link names.
  std::vector<uint32_t> records{r.NewStart};
  for (uint32_t i = 0; i < r.LinkCount; ++i) records.push_back(r.Links[i].Target);
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    if (std::find(records.begin(), records.end(), r.Links[i].Holder) == records.end()) {
      return check.Refuse(kTableBad, At("a link of the record is held", r.Links[i].Holder) +
                                         ", which is no extended boot record of the chain");
    }
  }
  // The logical partitions the finisher must leave alone: those of the chain as it stands, read from the
  // old start, and those of every extended boot record the record names (a damaged chain may not reach
  // them).
  MarkedChain chain;
  if (int rc = ReadMarkedChain(p, r, &chain)) return rc;
  std::vector<MarkedChain::Volume> volumes = chain.Volumes;
  for (uint32_t epbr : records) {
    if (epbr == r.NewStart && r.Created) continue;
    uint64_t first = 0, last = 0;
    bool signature = false;
    if (int rc = HeldLogical(p->Disk, epbr, &first, &last, &signature)) return rc;
    if (!signature) return check.Refuse(kTableBad, At("the record names no extended boot record", epbr));
    if (first < last) volumes.push_back({first, last, 0});
  }
  // No sector the finisher writes (the new first record, every link's holder, the old start's record) and
  // none a link leads to lies inside a logical partition.
  std::vector<uint32_t> written{r.NewStart, r.OldStart};
  for (uint32_t i = 0; i < r.LinkCount; ++i) written.push_back(r.Links[i].Holder);
  for (uint32_t sector : written) {
    if (int rc = OutsideVolumes(volumes, sector, At("the extended boot record it writes", sector), check)) return rc;
  }
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    const uint32_t target = r.Links[i].Target;
    const std::string link = "a link it writes leads to sector " + std::to_string(target) + ", which";
    if (int rc = OutsideVolumes(volumes, target, link, check)) return rc;
  }
  // The chain it leaves is the one there: a new first record takes no record's place, and every other
  // record it names is one of the chain.
  if (r.Created && chain.Holds(r.NewStart)) {
    return check.Refuse(kOverlap, At("the extended boot record it creates", r.NewStart) +
                                      " would take the place of the chain's record there");
  }
  if (!chain.Holds(r.OldStart)) {
    return check.Refuse(kTableBad, At("the record names no extended boot record", r.OldStart));
  }
  if (!r.Created && !chain.Holds(r.NewStart)) {
    return check.Refuse(kTableBad, At("the new start", r.NewStart) + " is no extended boot record of the chain");
  }
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    if (!chain.Holds(r.Links[i].Target)) {
      return check.Refuse(kTableBad, At("a link of the record leads", r.Links[i].Target) +
                                         ", which is no extended boot record of the chain");
    }
  }
  return kOk;
}

}  // namespace

int CheckMarkedEntry(const pi* p, std::string* reason) {
  if (PiEnd(*p) <= DeviceSectors(p->Disk)) return kOk;
  *reason = "the partition reaches past the disk's end";
  return kEndsAfterEnd;
}

int ReadMarkedChange(pi* p, int handle, MarkedChange* change, std::string* reason) {
  *change = MarkedChange{};
  int rc = ReadFinishRecord(handle, &change->Record);
  if (rc != kNotSupported) return rc;
  // The extended partition's entry, marked while its start moved: its record lies in its first EPBR.
  rc = ReadExtendedMoveRecord(p, &change->Extended);
  change->ExtendedStart = rc == kOk;
  if (rc != kNotSupported) return rc;
  // None to go by: what the user learns is what lies where a record would.
  RecordTrace own = RecordTrace::None, extended = RecordTrace::None;
  if (int traced = TraceFinishRecord(handle, &own)) return traced;
  if (int traced = TraceExtendedMoveRecord(p, &extended)) return traced;
  const RecordTrace trace = std::max(own, extended);
  *reason = trace == RecordTrace::Unmatched  ? "the two copies of its record, at the old and the new start, are not the same"
            : trace == RecordTrace::Unfitting ? "its record does not fit the partition"
            : trace == RecordTrace::Damaged   ? "its record is damaged"
                                              : "no record of it was found";
  return kNotSupported;
}

bool SameMarkedChange(const MarkedChange& a, const MarkedChange& b) {
  if (a.ExtendedStart != b.ExtendedStart) return false;
  if (!a.ExtendedStart) {
    SectorBytes x, y;
    EncodeFinishRecord(a.Record, x.data());
    EncodeFinishRecord(b.Record, y.data());
    return x == y;
  }
  const ExtendedMoveRecord &x = a.Extended, &y = b.Extended;
  bool same = x.OldStart == y.OldStart && x.NewStart == y.NewStart && x.EndSects == y.EndSects &&
              x.FinalType == y.FinalType && x.Created == y.Created && x.LinkCount == y.LinkCount &&
              x.ForLogical == y.ForLogical;
  for (uint32_t i = 0; same && i < x.LinkCount; ++i) {
    same = x.Links[i].Holder == y.Links[i].Holder && x.Links[i].Target == y.Links[i].Target &&
           x.Links[i].Sects == y.Links[i].Sects;
  }
  return same;
}

int CheckMarkedChange(const pi* p, int handle, const MarkedChange& change, HeapBlock<uint8_t>* journal,
                      std::string* reason) {
  const PlaceCheck check(p, change, reason);
  if (change.ExtendedStart) return CheckExtendedStart(p, change.Extended, check);
  const FinishRecord& r = change.Record;
  if (r.Operation == kFinishMove || r.Operation == kFinishSectorMove) return CheckMove(p, r, check);
  return CheckJournalChange(p, handle, r, journal, check);
}
