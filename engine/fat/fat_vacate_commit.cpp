#include "engine/fat/fat_vacate_commit.h"

#include <algorithm>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/fat/fat_table.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/finish_window.h"
#include "engine/table/table_edit.h"

namespace {

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

// Which sectors of the partition the volume keeps nothing in: past its clusters, or in a cluster free in
// every FAT given.
class FreeSectors {
 public:
  FreeSectors(const FatGeometry& g, const uint16_t* before, const uint16_t* after)
      : g_(g), before_(before), after_(after),
        clustersEnd_(g.FirstDataSect + uint64_t{ClusterCount(g)} * g.SectsPerCluster) {}

  bool Free(uint64_t s) const {
    if (s < g_.FirstDataSect) return false;
    if (s >= clustersEnd_) return true;
    const uint32_t c = ClusterOfSector(g_, static_cast<uint32_t>(s));
    return before_[c] == kFatFree && (after_ == nullptr || after_[c] == kFatFree);
  }
  bool InUseAfter(uint64_t s) const {
    if (s < g_.FirstDataSect || s >= clustersEnd_) return true;
    return after_[ClusterOfSector(g_, static_cast<uint32_t>(s))] != kFatFree;
  }
  // What a held sector is: a FAT copy's, the root directory's, or a directory's in a cluster (the vacating
  // writes nothing else; the boot sector or sectors past the clusters are no kind its window writes).
  JournalTarget KindOf(uint64_t s) const {
    if (s == 0) return JournalTarget::kFatBootSector;
    if (s < g_.ReservedSects) return JournalTarget::kFatReservedSector;
    if (s < g_.FirstRootSect) return JournalTarget::kFatTable;
    if (s < g_.FirstDataSect) return JournalTarget::kFatRootDirectory;
    return s < clustersEnd_ ? JournalTarget::kFatDirectory : JournalTarget::kFatPastVolume;
  }

  // The highest run of n free sectors below top.
  bool RunBelow(uint64_t top, uint64_t n, uint32_t* first) const {
    uint64_t run = 0;
    for (uint64_t s = top; s-- > g_.FirstDataSect;) {
      run = Free(s) ? run + 1 : 0;
      if (run == n) {
        *first = static_cast<uint32_t>(s);
        return true;
      }
    }
    return false;
  }

 private:
  const FatGeometry& g_;
  const uint16_t* before_;
  const uint16_t* after_;
  uint64_t clustersEnd_;
};

// The sizes the entry may be marked at, best first: its own (the record in its last sector), then the
// cylinder ends below it, highest first.
template <typename Visit>
void ForEachMarkedSize(const pi* p, Visit visit) {
  if (visit(uint64_t{p->NumSects})) return;
  const uint64_t cyl = p->CylSects, start = p->StartSect;
  if (cyl == 0) return;
  for (uint64_t end = (start + p->NumSects - 1) / cyl * cyl; end > start; end -= cyl) {
    if (visit(end - start)) return;
  }
}

// The held sectors the vacated volume still needs, in runs of neighbours of one kind, each a block of the
// journal: the system area and the clusters it uses. (What the vacating wrote into the clusters it freed
// matters to no one.) *highest: the last sector a block writes.
[[nodiscard]] int GatherJournal(const std::map<uint32_t, SectorStaging::Sector>& held, const FreeSectors& sectors,
                  FinishJournal* journal, uint64_t* highest) {
  std::vector<uint8_t> run;
  uint32_t first = 0, count = 0;
  JournalTarget kind = JournalTarget::kFatTable;
  *highest = 0;
  for (const auto& [sector, bytes] : held) {
    if (!sectors.InUseAfter(sector)) continue;
    if (count != 0 && (sector != first + count || sectors.KindOf(sector) != kind)) {
      if (int rc = journal->Add(kind, first, count, run.data())) return rc;
      run.clear();
      count = 0;
    }
    if (count == 0) {
      first = sector;
      kind = sectors.KindOf(sector);
    }
    run.insert(run.end(), bytes.begin(), bytes.end());
    ++count;
    *highest = sector;
  }
  return count != 0 ? journal->Add(kind, first, count, run.data()) : kOk;
}

}  // namespace

bool VacateWindowPossible(const pi* p, const FatParms& volume) {
  const FreeSectors sectors(volume, volume.Fat.get(), nullptr);
  bool found = false;
  ForEachMarkedSize(p, [&](uint64_t marked) { return found = sectors.Free(marked - 1); });
  return found;
}

int CommitHeldVacate(pi* p, int handle, uint32_t operation, const std::map<uint32_t, SectorStaging::Sector>& held,
                     const std::vector<uint16_t>& before, const FatParms& after) {
  if (held.empty()) return kOk;
  const FreeSectors sectors(after, before.data(), after.Fat.get());
  FinishJournal journal(operation);
  uint64_t highest = 0;
  if (int rc = Logged("GatherJournal()", GatherJournal(held, sectors, &journal, &highest))) return rc;
  if (journal.Sectors() == 0) return kOk;
  // The highest place whose record sector is free before and after the vacating, above every journaled
  // sector, with room for the journal below it.
  const uint32_t ownSects = p->NumSects;
  uint32_t marked = 0, first = 0;
  ForEachMarkedSize(p, [&](uint64_t m) {
    if (!sectors.Free(m - 1) || m - 1 <= highest) return false;
    if (sectors.RunBelow(m - 1, journal.Sectors(), &first)) marked = static_cast<uint32_t>(m);
    return true;  // a lower place has less room below it
  });
  if (marked == 0) return Logged("JournalPlace()", kFatNoFreeClusters);
  FinishRecord record;
  record.Operation = operation;
  record.FinalSects = ownSects;
  record.OldType = p->SysType;
  record.FinalType = p->SysType;
  record.FinalFsKind = kKindFat;
  record.OldVolumeSects = record.NewVolumeSects = after.TotalSects;
  // The record is written as the marked entry will show the partition.
  p->NumSects = marked;
  int rc = Logged("WriteFinishJournal()", journal.Write(handle, first, &record));
  p->NumSects = ownSects;
  if (rc != kOk) return rc;
  rc = Logged("MarkFinishWindow()", MarkFinishWindow(p, marked));
  if (rc == kOk) rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle, record));
  if (rc == kOk) rc = Logged("EndFinishWindow()", EndFinishWindow(p, handle, record));
  return rc;
}
