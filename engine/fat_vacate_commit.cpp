/*
 * Packs the held sectors into journal blocks and finds room for them in clusters that are free in
 * both FATs, below the partition's last sector. It then writes the journal with its record, marks
 * the partition, replays the journal and closes the window, in that order.
 */
#include "engine/fat_vacate_commit.h"

#include "engine/diagnostics.h"
#include "engine/fat_table.h"
#include "engine/finish_record.h"
#include "engine/result_codes.h"
#include "engine/table_edit.h"

namespace {

int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

// The held sectors in runs of neighbours, each a block of the journal.
int GatherJournal(const std::map<uint32_t, SectorStaging::Sector>& held, FinishJournal* journal) {
  std::vector<uint8_t> run;
  uint32_t first = 0, count = 0;
  for (const auto& [sector, bytes] : held) {
    // The map runs in ascending sector order, so a gap closes the run: sectors 10, 11, 12, 20
    // become blocks (10, 3) and (20, 1).
    if (count != 0 && sector != first + count) {
      if (int rc = journal->Add(first, count, run.data())) return rc;
      run.clear();
      count = 0;
    }
    if (count == 0) first = sector;
    run.insert(run.end(), bytes.begin(), bytes.end());
    ++count;
  }
  return count != 0 ? journal->Add(first, count, run.data()) : kOk;
}

// The highest run of n sectors below top whose clusters are free both before and after the vacating.
bool JournalPlace(const std::vector<uint16_t>& before, const FatParms& after, uint64_t top, uint64_t n,
                  uint32_t* first) {
  // Sectors at or past clustersEnd belong to no cluster and count as free.
  const uint64_t clustersEnd = after.FirstDataSect + uint64_t{ClusterCount(after)} * after.SectsPerCluster;
  uint64_t run = 0;
  // Scans from top - 1 down to the first data sector, so top itself stays out of the run and
  // system-area sectors are never used.
  for (uint64_t s = top; s-- > after.FirstDataSect;) {
    bool free = true;
    if (s < clustersEnd) {
      const uint32_t c = ClusterOfSector(after, static_cast<uint32_t>(s));
      free = before[c] == kFatFree && after.Fat[c] == kFatFree;
    }
    run = free ? run + 1 : 0;
    // The run reaches upward from s. E.g. top 1000 and n 3, all free: s steps through 999, 998 and
    // 997, so first is 997 and the run covers 997–999.
    if (run == n) {
      *first = static_cast<uint32_t>(s);
      return true;
    }
  }
  return false;
}

}  // namespace

bool LastSectorInUse(const FatParms& parms, uint32_t sects) {
  const uint64_t last = uint64_t{sects} - 1;
  const uint64_t clustersEnd = parms.FirstDataSect + uint64_t{ClusterCount(parms)} * parms.SectsPerCluster;
  // A last sector inside the system area counts as in use.
  if (last < parms.FirstDataSect) return true;
  if (last >= clustersEnd) return false;
  return parms.Fat[ClusterOfSector(parms, static_cast<uint32_t>(last))] != kFatFree;
}

int CommitHeldVacate(pi* p, int handle, const std::map<uint32_t, SectorStaging::Sector>& held,
                     const std::vector<uint16_t>& before, const FatParms& after) {
  if (held.empty()) return kOk;
  FinishJournal journal;
  if (int rc = Logged("GatherJournal()", GatherJournal(held, &journal))) return rc;
  uint32_t first = 0;
  // The record takes the last sector, so that sector must be free and the journal must fit below
  // it.
  if (LastSectorInUse(after, p->NumSects) ||
      !JournalPlace(before, after, uint64_t{p->NumSects} - 1, journal.Sectors(), &first)) {
    return Logged("JournalPlace()", kFatNoFreeClusters);
  }
  FinishRecord record;
  record.Operation = kFinishFatResize;
  // Final size and type equal the present ones, so finishing the window only writes the journaled
  // sectors.
  record.FinalSects = p->NumSects;
  record.OldType = p->SysType;
  record.FinalType = p->SysType;
  record.FinalFsKind = kKindFat;
  record.OldVolumeSects = record.NewVolumeSects = after.TotalSects;
  if (int rc = Logged("WriteFinishJournal()", journal.Write(handle, first, &record))) return rc;
  if (int rc = Logged("SetTypeByte()", SetTypeByte(p, kInProgressType, p->FsKind))) return rc;
  if (int rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle, record))) return rc;
  return Logged("CloseFinishWindow()", CloseFinishWindow(p, handle, record));
}
