#include "engine/ops/finish_judge.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/library_state.h"
#include "engine/base/le.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_volume.h"
#include "engine/move/finish_move.h"
#include "engine/ops/finish_chain.h"
#include "engine/ops/finish_plan.h"
#include "engine/ops/journal_target_check.h"
#include "engine/ops/partition_classify.h"
#include "engine/table/shadow_list.h"
#include "engine/table/table_check.h"
#include "engine/table/table_entry.h"

namespace {

std::string Describe(const Listed& l) {
  char text[128];
  std::snprintf(text, sizeof text, "the %spartition at sector %llu (%llu sectors, type 0x%02X)",
                l.Logical ? "logical " : "", static_cast<unsigned long long>(l.Start),
                static_cast<unsigned long long>(l.Sects), l.Type);
  return text;
}

// Every partition of a list: neither a free area nor an extended boot record.
std::vector<Listed> PartitionsOf(const DiskInfo* disk) {
  std::vector<Listed> listed;
  for (const pi* q = disk->FirstPi; q != nullptr; q = q->Next) {
    if (q->FsKind == kKindFree || q->FsKind == kKindEpbr || q->NumSects == 0) continue;
    listed.push_back(ListedOf(*q));
  }
  return listed;
}

bool IsMove(const MarkedChange& c) {
  return !c.ExtendedStart && (c.Record.Operation == kFinishMove || c.Record.Operation == kFinishSectorMove);
}


// The sectors the plan may write: the MBR, the extended boot records of the chain before and after, and
// the marked partition's old and new places.
struct Allowed {
  std::vector<std::pair<uint64_t, uint64_t>> Ranges;  // [first, end)
  void Add(uint64_t first, uint64_t end) {
    if (first < end) Ranges.push_back({first, end});
  }
  void AddRecords(const DiskInfo* disk) {
    for (const pi* q = disk->FirstPi; q != nullptr; q = q->Next) {
      if (q->FsKind == kKindEpbr) Add(q->StartSect, uint64_t{q->StartSect} + 1);
    }
  }
  // Whether [first, end) lies inside the ranges taken together.
  bool Holds(uint64_t first, uint64_t end) const {
    std::vector<std::pair<uint64_t, uint64_t>> sorted = Ranges;
    std::sort(sorted.begin(), sorted.end());
    uint64_t at = first;
    for (const auto& [from, to] : sorted) {
      if (from > at) break;
      at = std::max(at, to);
      if (at >= end) return true;
    }
    return at >= end;
  }
};

// A fault as the judge holds one disk's faults to another's: the rule it breaks about its record. The
// marked partition's own records (its entry, and a logical partition's extended boot record, which lies one
// track before it wherever a move puts it and so shares its place on the grid) are named as the marked
// partition's, whichever of them breaks the rule and wherever they lie, since the finish may move them.
// Every other record is named by its first sector, and by its kind but where the rule is about the sector's
// place alone (past the disk, off the grid): a record that begins the extended partition before a move of its
// start and that a link names after it lies where it lay. The words that name a fault are for the user only.
struct Fault {
  TableRecord Record;
  TableRule Rule;
  uint64_t Subject;  // kMarked: the marked partition's records
  bool operator==(const Fault&) const = default;
};
constexpr uint64_t kMarked = ~uint64_t{0};

bool IsPlaceRule(TableRule rule) {
  return rule == TableRule::BeginsPastDisk || rule == TableRule::StartOffCylinder || rule == TableRule::StartOffTrack;
}

// The first sectors of the marked partition's own records in one list.
struct MarkedRecords {
  std::vector<uint64_t> Entries;  // its entry's first sector
  std::vector<uint64_t> Epbrs;    // its extended boot record
};

// The marked partition's records as the disk stands: its entry (a move's at its old place too) and a
// logical partition's EPBR.
MarkedRecords MarkedNow(const pi* p, const MarkedChange& c) {
  MarkedRecords marked{{p->StartSect}, {}};
  if ((p->Flags & kPiLogical) != 0) marked.Epbrs.push_back(p->TableSect);
  if (IsMove(c)) marked.Entries.push_back(c.Record.OldStart);
  return marked;
}

// Its records where the finish leaves it: finished, as the list it leaves holds it.
MarkedRecords MarkedAfter(const pi& finished) {
  MarkedRecords marked{{finished.StartSect}, {}};
  if ((finished.Flags & kPiLogical) != 0) marked.Epbrs.push_back(finished.TableSect);
  return marked;
}

std::vector<Fault> FaultsOf(const TableScanState& scan, const MarkedRecords& marked) {
  const auto in = [](const std::vector<uint64_t>& sectors, uint64_t s) {
    return std::find(sectors.begin(), sectors.end(), s) != sectors.end();
  };
  std::vector<Fault> faults;
  for (const TableScanState::Noted& f : scan.Faults) {
    const bool own = f.Record == TableRecord::Entry ? in(marked.Entries, f.Subject) : in(marked.Epbrs, f.Subject);
    const TableRecord kind = own || IsPlaceRule(f.Rule) ? TableRecord::Entry : f.Record;
    faults.push_back({kind, f.Rule, own ? kMarked : f.Subject});
  }
  return faults;
}

// The faults of the chain of a marked extended partition before its move began. The list as it stands
// holds none of that chain (a marked entry is not followed), so the move is taken back by its own finisher,
// run from the new start to the old one on a shadow of the disk (every link the record names counted from
// the old start again, the entry there with its own type), and that disk is listed.
[[nodiscard]] int FaultsBeforeTheMove(const pi* p, const ExtendedMoveRecord& r, std::vector<Fault>* faults) {
  MarkedChange back;
  back.ExtendedStart = true;
  back.Extended = r;
  back.Extended.NewStart = r.OldStart;
  back.Extended.EndSects = static_cast<uint32_t>(PiEnd(*p) - r.OldStart);
  back.Extended.Created = false;
  WritePlan plan;
  std::string unused;  // the caller names the refusal
  if (int rc = PlanFinish(p, back, nullptr, &plan, &unused)) return rc;
  ShadowList before;
  TableScanState scan;
  if (int rc = before.Read(p->Disk, ClassifyWithoutUsage, &scan, &plan)) return rc;
  // Named by their places: the entry at the old start is the extended partition's as it was, and the
  // record there stays a record of the chain after a move toward the start.
  const std::vector<Fault> found = FaultsOf(scan, {});
  faults->insert(faults->end(), found.begin(), found.end());
  return kOk;
}

// The marked partition's places. A move of the extended partition's start writes no volume's sectors: the
// first EPBR at the old and the new start, which hold its record, and the chain's links (the EPBRs).
void AddMarkedPlaces(const pi* p, const MarkedChange& c, Allowed* allowed) {
  if (c.ExtendedStart) {
    for (uint64_t first : {uint64_t{c.Extended.OldStart}, uint64_t{c.Extended.NewStart}}) allowed->Add(first, first + 1);
    return;
  }
  allowed->Add(p->StartSect, PiEnd(*p));
  const FinishRecord& r = c.Record;
  if (IsMove(c)) {
    allowed->Add(r.OldStart, uint64_t{r.OldStart} + r.FinalSects);
    allowed->Add(r.NewStart, uint64_t{r.NewStart} + r.FinalSects);
    allowed->Add(std::min(r.OldStart, r.NewStart), uint64_t{std::max(r.OldStart, r.NewStart)} + r.FinalSects);
    return;
  }
  allowed->Add(p->StartSect, uint64_t{p->StartSect} + std::max({p->NumSects, r.PartitionSects, r.FinalSects}));
}

// The marked partition's volume as the finish leaves it, read by the check of its kind.
[[nodiscard]] int CheckFinishedVolume(pi* q, std::string* reason) {
  if ((q->Flags & kPiUnformatted) != 0) return kOk;  // an unformatted partition moved (CheckFinishedKind)
  if (q->FsKind == kKindFat) {
    FatParms parms{};
    FatCheckStats stats{};
    const int rc = CheckDisk(q, &parms, &stats, kCheckStopAtFirst);
    if (rc != kOk) *reason = "the FAT volume it would leave fails its check (error #" + std::to_string(rc) + ")";
    return rc;
  }
  if (q->FsKind == kKindHpfs) {
    HpfsVolumeState volume;
    HpfsCheckStats stats{};
    const int rc = CheckHpfsVolume(q, &volume, &stats);
    volume.Release();
    if (rc != kOk) *reason = "the HPFS volume it would leave fails its check (error #" + std::to_string(rc) + ")";
    return rc;
  }
  return kOk;
}

// A first sector as the scan tells a volume's: a boot sector's signature, or a FAT volume's parameters
// without it (fat_params.h).
bool ReadsAsBootSector(const uint8_t* sector, uint8_t kind) {
  return HasBootSignature(sector) || (kind == kKindFat && HoldsFatParameterBlock(sector));
}

constexpr size_t kHiddenSectsAt = 28;  // a FAT or HPFS boot sector's count of sectors before the volume

bool ReadsAVolume(const pi* q) {
  return (q->FsKind == kKindFat || q->FsKind == kKindHpfs) && (q->Flags & kPiUnformatted) == 0;
}

// What a move's finish leaves in the marked partition q: what the move found when it began, as its record
// keeps it. An unformatted partition stays one. A partition of a kind this engine does not read is copied
// as it is. A FAT or HPFS volume is read by the scan as a volume of that kind (an HPFS volume by its 0x55AA
// signature, a FAT volume by it or by its own parameters: the move copies a boot sector with or without it)
// whose boot sector, in a primary partition, gives its start as hidden sectors (a logical volume's boot
// sector is copied as it was: its record lets the finish change nothing there).
[[nodiscard]] int CheckMovedKind(const MarkedChange& c, const pi* q, std::string* reason) {
  const FinishRecord& r = c.Record;
  const std::string volume = std::string("the ") + FsKindName(r.FinalFsKind) + " volume it would leave";
  if ((r.MoveFlags & kMoveRecordUnformatted) != 0) {
    if (!ReadsAVolume(q)) return kOk;
    *reason = std::string("the move began with an unformatted partition, and it would leave a ") +
              FsKindName(q->FsKind) + " volume there";
    return kBootSectorBad;
  }
  if (r.FinalFsKind != kKindFat && r.FinalFsKind != kKindHpfs) return kOk;
  if (!ReadsAVolume(q) || q->FsKind != r.FinalFsKind) {
    *reason = volume + " would read as " + ((q->Flags & kPiUnformatted) != 0 ? "unformatted" : FsKindName(q->FsKind));
    return kBootSectorBad;
  }
  SectorBytes left;
  if (int rc = ReadDiskSectors(q->Disk, q->StartSect, left.data(), 1)) return rc;
  const uint32_t hidden = GetLe32(left.data(), kHiddenSectsAt);
  if ((r.MoveFlags & kMoveRecordLogical) == 0 && hidden != q->StartSect) {
    *reason = volume + " would give " + std::to_string(hidden) + " hidden sectors, not its start " +
              std::to_string(q->StartSect);
    return kBootSectorBad;
  }
  return kOk;
}

// Whether the finish of a journaled change leaves the marked partition q holding the FAT or HPFS volume its
// record names (a conversion's: HPFS), read by the scan as that kind, whose boot sector keeps the 0x55AA
// signature and gives as hidden sectors the partition's start or what the volume gave before the change.
[[nodiscard]] int CheckFinishedKind(const pi* p, const MarkedChange& c, pi* q, std::string* reason) {
  if (IsMove(c)) return CheckMovedKind(c, q, reason);
  if (q->FsKind != c.Record.FinalFsKind) {
    *reason = q->FsKind != kKindFat && q->FsKind != kKindHpfs
                  ? std::string("it would leave no ") + FsKindName(c.Record.FinalFsKind) + " volume in the partition"
                  : std::string("it would leave a ") + FsKindName(q->FsKind) + " partition where the " +
                        FsKindName(c.Record.FinalFsKind) + " volume of its record belongs";
    return kBootSectorBad;
  }
  SectorBytes was, left;
  if (int rc = ReadDiskSectors(p->Disk, p->StartSect, was.data(), 1)) return rc;
  if (int rc = ReadDiskSectors(q->Disk, q->StartSect, left.data(), 1)) return rc;
  const std::string volume = std::string("the ") + FsKindName(q->FsKind) + " volume it would leave";
  if ((q->Flags & kPiUnformatted) != 0) {
    *reason = volume + " would read as unformatted";
    return kBootSectorBad;
  }
  if (!HasBootSignature(left.data())) {
    *reason = volume + " would have a boot sector without its 0x55AA signature";
    return kBootSectorBad;
  }
  const uint32_t hidden = GetLe32(left.data(), kHiddenSectsAt);
  const bool reference = ReadsAsBootSector(was.data(), q->FsKind);
  if (hidden != q->StartSect && !(reference && hidden == GetLe32(was.data(), kHiddenSectsAt))) {
    *reason = volume + " would give " + std::to_string(hidden) + " hidden sectors, not its start " +
              std::to_string(q->StartSect) + " nor what it gave before";
    return kBootSectorBad;
  }
  return kOk;
}

}  // namespace

Listed ListedOf(const pi& p) { return {p.StartSect, p.NumSects, p.SysType, (p.Flags & kPiLogical) != 0}; }

std::vector<Listed> FinalPlaces(const pi* p, const MarkedChange& c) {
  const bool logical = (p->Flags & kPiLogical) != 0;
  if (c.ExtendedStart) {
    const ExtendedMoveRecord& r = c.Extended;
    const uint64_t end = PiEnd(*p);
    std::vector<Listed> places;
    for (uint64_t start : {uint64_t{r.NewStart}, uint64_t{r.OldStart}}) {
      if (start < end) places.push_back({start, end - start, r.FinalType, false});
    }
    return places;
  }
  const FinishRecord& r = c.Record;
  if (IsMove(c)) {
    return {{r.NewStart, r.FinalSects, r.FinalType, logical}, {r.OldStart, r.FinalSects, r.FinalType, logical}};
  }
  return {{p->StartSect, r.FinalSects, r.FinalType, logical}};
}

int JudgeFinishPlan(const pi* p, const MarkedChange& change, const uint8_t* journal, const WritePlan& plan,
                    std::string* reason) {
  // Both lists go on past every fault and note them all; neither is shown. The run's own rules decide
  // whether the disk left lists at all.
  const bool ipe = IgnoreTableErrors();
  TableErrorsIgnored strict(true);
  ProgressMute mute;
  std::vector<Fault> broken;
  if (change.ExtendedStart) {
    if (int rc = FaultsBeforeTheMove(p, change.Extended, &broken)) {
      *reason = "the chain of extended boot records as it was before the move cannot be read";
      return rc;
    }
  }
  ShadowList before, after;
  TableScanState was, will;
  if (int rc = before.Read(p->Disk, ClassifyWithoutUsage, &was)) {
    *reason = "the disk cannot be listed as it stands";
    return rc;
  }
  if (int rc = after.Read(p->Disk, ClassifyWithoutUsage, &will, &plan)) {
    *reason = "the disk it would leave cannot be listed";
    return rc;
  }

  // Every partition but the marked one stays as it is listed; a marked extended partition's logical
  // partitions are those of its chain as it stands.
  std::vector<Listed> old = PartitionsOf(before.Disk()), now = PartitionsOf(after.Disk());
  auto marked = std::find(old.begin(), old.end(), ListedOf(*p));
  if (marked == old.end()) {
    *reason = "the partition is not listed again as it was listed";
    return kTableChangedOnDisk;
  }
  old.erase(marked);
  MarkedChain chain;
  if (change.ExtendedStart) {
    if (int rc = ReadMarkedChain(p, change.Extended, &chain)) return rc;
    for (const MarkedChain::Volume& v : chain.Volumes) old.push_back({v.First, v.End - v.First, v.Type, true});
  }
  const std::vector<Listed> places = FinalPlaces(p, change);
  const auto atPlace = [&](const Listed& l) { return std::find(places.begin(), places.end(), l) != places.end(); };
  if (std::count_if(now.begin(), now.end(), atPlace) != 1) {
    *reason = "it would not leave the partition listed once, at its old or its new place with its final size and type";
    return kTableBad;
  }
  const Listed finished = *std::find_if(now.begin(), now.end(), atPlace);
  pi* q = after.Disk()->FirstPi;
  while (q->FsKind == kKindFree || q->FsKind == kKindEpbr || ListedOf(*q) != finished) q = q->Next;
  // Every rule the table keeps now, it keeps after the finish; a fault of the marked partition's own
  // records goes with them to their new place.
  const std::vector<Fault> standing = FaultsOf(was, MarkedNow(p, change));
  broken.insert(broken.end(), standing.begin(), standing.end());
  const std::vector<Fault> breaks = FaultsOf(will, MarkedAfter(*q));
  for (size_t i = 0; i < breaks.size(); ++i) {
    if (std::find(broken.begin(), broken.end(), breaks[i]) == broken.end()) {
      *reason = "the table it would leave breaks a rule the table keeps now: " + will.Faults[i].Text;
      return kTableBad;
    }
  }
  // A fault the disk had before, hidden while the partition is marked (a marked extended partition's chain
  // is not followed), comes back with the finish: without /IPE the disk it leaves would not be listed.
  if (!ipe && !will.Faults.empty()) {
    *reason = "the table it would leave lists only with /IPE (" + will.Fault + "); started with /IPE, the program "
              "offers to finish it";
    return kTableBad;
  }
  now.erase(std::find(now.begin(), now.end(), finished));
  for (const Listed& l : now) {
    auto same = std::find(old.begin(), old.end(), l);
    if (same == old.end()) {
      *reason = "it would add " + Describe(l) + " to the list";
      return kTableBad;
    }
    old.erase(same);
  }
  if (!old.empty()) {
    *reason = "it would take " + Describe(old.front()) + " off the list";
    return kTableBad;
  }

  // Nothing is written outside the partition's places and the table's sectors.
  Allowed allowed;
  allowed.Add(0, 1);
  allowed.AddRecords(before.Disk());
  allowed.AddRecords(after.Disk());
  for (uint32_t record : chain.Records) allowed.Add(record, uint64_t{record} + 1);
  AddMarkedPlaces(p, change, &allowed);
  for (const PlannedStep& step : plan.Steps()) {
    if (!allowed.Holds(step.First, uint64_t{step.First} + step.Count)) {
      *reason = "it would write sector " + std::to_string(step.First) +
                ", outside the partition's old and new place and the partition tables";
      return kOverlap;
    }
  }
  if (change.ExtendedStart) {
    // Nor, wherever its records lie, into a volume listed before or after it.
    std::vector<Listed> volumes = PartitionsOf(before.Disk());
    const std::vector<Listed> left = PartitionsOf(after.Disk());
    volumes.insert(volumes.end(), left.begin(), left.end());
    for (const MarkedChain::Volume& v : chain.Volumes) volumes.push_back({v.First, v.End - v.First, v.Type, true});
    for (const PlannedStep& step : plan.Steps()) {
      for (const Listed& v : volumes) {
        const bool extended = v == ListedOf(*p) || v == finished || v.Type == kExtendedType;
        if (!extended && step.First < v.Start + v.Sects && uint64_t{step.First} + step.Count > v.Start) {
          *reason = "it would write sector " + std::to_string(step.First) + ", inside " + Describe(v);
          return kOverlap;
        }
      }
    }
  }

  // The volume it leaves is of the change's kind and reads whole.
  if (change.ExtendedStart) return kOk;
  // Where the journal's blocks land, told apart in the volume they leave; for HPFS that is its check.
  if (!IsMove(change)) {
    if (int rc = CheckJournalTargets(p, q, change.Record, journal, reason)) return rc;
  }
  if (int rc = CheckFinishedKind(p, change, q, reason)) return rc;
  if (!IsMove(change) && q->FsKind == kKindHpfs) return kOk;
  return CheckFinishedVolume(q, reason);
}
