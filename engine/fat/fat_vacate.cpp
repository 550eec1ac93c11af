// Emptying a range of clusters: first the clusters that directory entries start in, directory by
// directory with every subdirectory before the directory that holds its entry (so that a directory's own
// clusters stay where they are while it is read); then the ".." entries; then the clusters that chains link
// to from outside, in ascending order.
#include <algorithm>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/fat/fat_directory_reader.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "engine/fat/fat_vacate_internal.h"

namespace {

// Upper bound on the batch size taken from kvQueryCoreOpt: 4 MiB.
constexpr uint32_t kDefaultBatchCap = 4u * 1024 * 1024;

uint32_t& BatchSetting() {
  // 0 means no size was set, and VacateBatchBytes then falls back to kvQueryCoreOpt.
  static uint32_t bytes = 0;
  return bytes;
}

// Passes rc through unchanged and prints only on failure.
[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

// The subdirectories of the tree, every one before the directory that holds its entry; the root last.
[[nodiscard]] int DirectoriesChildrenFirst(VacateRun& run, std::vector<uint16_t>* order) {
  const FatParms& g = *run.Parms;
  DirectoryReader reader(run.Handle, g);
  struct Pending {
    uint16_t cluster;
    bool expanded;
  };
  // Cluster 0 stands for the root. An unexpanded entry has its children pushed above it; once
  // expanded it is emitted, so it always comes out after all of them.
  std::vector<Pending> stack{{0, false}};
  while (!stack.empty()) {
    if (stack.back().expanded) {
      order->push_back(stack.back().cluster);
      stack.pop_back();
      continue;
    }
    stack.back().expanded = true;
    std::vector<uint16_t> children;
    if (int rc = ForEachDirectoryEntry(reader, stack.back().cluster, [&](DirectoryReader& r, uint32_t i) {
          const DirEntry e = r.Entry(i);
          if (NamesSubdirectory(e) && IsDataCluster(e.FirstCluster(), g.HighestCluster)) {
            children.push_back(e.FirstCluster());
          }
          return 0;
        })) {
      return rc;
    }
    // A tree has fewer directories than the volume has clusters; more means a cycle.
    if (order->size() + stack.size() + children.size() > g.HighestCluster) return kFatInvalidDirCluster;
    // Pushed in reverse so that the first child found is taken next, and its subtree is emitted
    // before its later siblings.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back({*c, false});
  }
  return kOk;
}

[[nodiscard]] int MoveStartClusters(VacateRun& run) {
  FatParms& g = *run.Parms;
  std::vector<uint16_t> order;
  if (int rc = DirectoriesChildrenFirst(run, &order)) return rc;
  MoveBatch batch(run, MoveBatch::Kind::StartClusters);
  if (int rc = batch.Init()) return rc;
  DirectoryReader reader(run.Handle, g);
  for (const uint16_t dir : order) {
    int rc = ForEachDirectoryEntry(reader, dir, [&](DirectoryReader& r, uint32_t i) {
      const DirEntry e = r.Entry(i);
      if (!OwnsClusters(e) || !run.InRange(e.FirstCluster())) return 0;
      uint16_t to = 0;
      if (int found = FindEmptyEntry(&g, run.First, run.Last, &to)) return Logged("FindEmptyEntry()", found);
      // Each entry that owns clusters and starts inside the range gets a free cluster from
      // FindEmptyEntry. Its move is queued with the entry's sector and slot, and the batch is
      // emptied when full and once more at the end.
      batch.AddStart(e.FirstCluster(), to, r.SectorOf(i), r.IndexInSector(i), e.IsDirectory());
      return batch.Full() ? batch.Empty() : 0;
    });
    if (rc != kOk) return rc;
  }
  return batch.Empty();
}

[[nodiscard]] int FixChildPointers(VacateRun& run) {
  std::vector<uint16_t> order;
  // The tree is walked again as the start pass left it, because moved subdirectories now start at
  // other clusters.
  if (int rc = DirectoriesChildrenFirst(run, &order)) return rc;
  for (const uint16_t dir : order) {
    if (int rc = FixDotEntries(run, dir)) return rc;
  }
  return kOk;
}

[[nodiscard]] int MoveChainClusters(VacateRun& run) {
  FatParms& g = *run.Parms;
  if (int rc = Logged("kvGetMemory()", run.Pred.Allocate(g.HighestCluster + 1u))) return rc;
  // Pred[x] is the cluster whose entry links to x. A 0 means no such cluster, since 0 is never a
  // data cluster.
  std::fill(run.Pred.get(), run.Pred.get() + g.HighestCluster + 1u, uint16_t{0});
  for (uint32_t c = 2; c <= g.HighestCluster; ++c) {
    const uint16_t link = g.Fat[c];
    if (IsDataCluster(link, g.HighestCluster)) run.Pred[link] = static_cast<uint16_t>(c);
  }
  MoveBatch batch(run, MoveBatch::Kind::ChainClusters);
  if (int rc = batch.Init()) return rc;
  for (uint32_t c = run.First; c <= run.Last; ++c) {
    const uint16_t v = g.Fat[c];
    const uint16_t pred = run.Pred[c];
    // Only clusters reached by a link from another cluster are moved here; free and bad ones need
    // no move.
    if (v == kFatFree || v == kFatBad || pred == 0) continue;
    uint16_t to = 0;
    int found = 1;
    // A FAT12 link that straddles two sectors changes with one sector write only when the new cluster keeps
    // the bits that lie in the other sector.
    if (const uint32_t modulus = StraddleModulus(g, pred)) {
      found = FindEmptyEntryCongruent(&g, run.First, run.Last, modulus, c % modulus, &to);
    }
    // When no link straddles, or no congruent cluster is free, any free cluster is taken.
    if (found != kOk) found = FindEmptyEntry(&g, run.First, run.Last, &to);
    if (found != kOk) return Logged("FindEmptyEntry()", found);
    batch.AddChain(static_cast<uint16_t>(c), to);
    if (batch.Full()) {
      if (int rc = batch.Empty()) return rc;
    }
  }
  return batch.Empty();
}

}  // namespace

void SetVacateBatchBytes(uint32_t bytes) { BatchSetting() = bytes; }

uint32_t VacateBatchBytes() {
  // A size set by SetVacateBatchBytes wins. Otherwise kvQueryCoreOpt is used, capped: 16 MiB gives
  // 4 MiB, and 1 MiB stays 1 MiB.
  if (BatchSetting() != 0) return BatchSetting();
  const uint64_t opt = kvQueryCoreOpt();
  return static_cast<uint32_t>(opt < kDefaultBatchCap ? opt : kDefaultBatchCap);
}

uint32_t CountClusters(const FatParms& parms, uint32_t first, uint32_t last, uint32_t flags) {
  uint32_t n = 0;
  auto count = [&](uint32_t from, uint32_t to) {
    // Both ranges also stop at HighestCluster, so a range past the FAT counts nothing there.
    for (uint32_t c = from; c <= to && c <= parms.HighestCluster; ++c) {
      const uint16_t v = parms.Fat[c];
      if (v == kFatFree) {
        n += (flags & kCountFree) != 0 ? 1 : 0;
      } else if (v == kFatBad) {
        n += (flags & kCountBad) != 0 ? 1 : 0;
      } else {
        n += (flags & kCountUsed) != 0 ? 1 : 0;
      }
    }
  };
  if (parms.Fat.get() == nullptr) return 0;
  // Outside means clusters 2 .. first - 1 and last + 1 .. HighestCluster. A side that is empty is
  // skipped, as when first is 2.
  if ((flags & kCountOutside) != 0) {
    if (first > 2) count(2, first - 1);
    if (last < parms.HighestCluster) count(last + 1, parms.HighestCluster);
  } else {
    count(std::max<uint32_t>(first, 2), last);
  }
  return n;
}

int FatVacate(int handle, FatParms* parms, uint32_t first, uint32_t last) {
  DebugPrint("FatVacate(,,%u,%u)\n", first, last);
  if (parms->Fat.get() == nullptr) return Logged("FatVacate()", kVacateNoFat);
  // The range is clamped to the data clusters before it is checked: 0 .. 100 becomes 2 .. 100.
  if (first < 2) first = 2;
  if (last > parms->HighestCluster) last = parms->HighestCluster;
  if (last < first) return Logged("FatVacate()", kVacateEmptyRange);
  const uint32_t used = CountClusters(*parms, first, last, kCountUsed);
  if (used == 0) return kOk;
  // The free clusters outside the range must at least match the used ones inside it: 10 used
  // against 8 free fails before anything moves.
  if (CountClusters(*parms, first, last, kCountOutside | kCountFree) < used) {
    return Logged("FatVacate()", kFatNoFreeClusters);
  }
  VacateRun run{handle, parms, first, last, {}, {}};
  // Each step runs only if the one before it succeeded. The chain pass is skipped when the start
  // passes have already emptied the range.
  int rc = Logged("kvFatRead()", run.Disk.Load(handle, *parms));
  if (rc == kOk) rc = Logged("MoveStartClusters()", MoveStartClusters(run));
  if (rc == kOk) rc = Logged("FixChildPointers()", FixChildPointers(run));
  if (rc == kOk && CountClusters(*parms, first, last, kCountUsed) != 0) {
    rc = Logged("MoveChainClusters()", MoveChainClusters(run));
  }
  // Clusters still in use after all passes are reported as left over rather than as success.
  if (rc == kOk && CountClusters(*parms, first, last, kCountUsed) != 0) rc = kVacateClustersLeft;
  return Logged("FatVacate()", rc);
}
