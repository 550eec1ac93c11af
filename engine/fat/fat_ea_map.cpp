/*
 * Tracks which extended-attribute handles the EA file marks as in use, so the walk can match
 * entries against them. Load finds the EA file among the root entries, reads its header and index,
 * and sets one bit per used handle. Claim clears a handle's bit when an entry references it.
 * FindOrphaned then reports handles no entry claimed. Claim and FindOrphaned read the map that
 * Load allocates.
 */
#include "engine/fat/fat_ea_map.h"

#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/le.h"
#include "engine/fat/ea_file.h"
#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_check_errors.h"
#include "engine/fat/fat_dir_entry.h"

int EaHandleMap::Load(FatCheckRun& run, uint8_t* rootEntries, uint32_t count, uint8_t* scratch) {
  using namespace ea_file;
  loaded_ = false;
  if (int rc = map_.Allocate(kMapBytes)) return rc;
  std::memset(map_.get(), 0, kMapBytes);
  const FatParms& parms = *run.Parms;
  const uint8_t* found = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    DirEntry e(rootEntries + i * kDirEntryBytes);
    if (e.IsEnd()) break;
    if (e.NameIs(kDirName) && e.IsRegularFile()) {
      found = e.Bytes();
      break;
    }
  }
  // Without an EA file the map stays zeroed and loaded_ stays false; this is not an error.
  if (found == nullptr) return kOk;
  DirEntry file(const_cast<uint8_t*>(found));
  run.Stats->EaFileBytes = file.Size();

  // The header lies in the first cluster; the index runs on from byte 512 over as many clusters as base 0
  // says, though only the handles that can exist are read.
  const uint32_t bpc = parms.BytesPerCluster;
  std::vector<uint16_t> clusters;
  // Only the first cluster is needed to read the header.
  if (!CollectChain(parms, file.FirstCluster(), 1, scratch, &clusters)) return kEaFileInvalid;
  HeapBlock<uint8_t> head;
  if (int rc = head.Allocate(bpc)) return rc;
  if (int rc = ReadClusters(run.Handle, parms, clusters, parms.SectsPerCluster, head.get())) return rc;
  const uint32_t entries = IndexEntries(head.get(), bpc);
  if (!HasSignature(head.get()) || entries == 0) return kEaFileInvalid;
  // Each handle takes 2 index bytes, and the cluster count rounds up. For example, an index ending
  // at byte 2512 with 2048-byte clusters needs 2 clusters.
  const uint64_t indexEnd = kIndexStart + entries * 2ull;
  const uint32_t indexClusters = static_cast<uint32_t>((indexEnd + bpc - 1) / bpc);
  // A chain shorter than the index needs makes the file invalid.
  if (!CollectChain(parms, file.FirstCluster(), indexClusters, scratch, &clusters) ||
      clusters.size() < indexClusters) {
    return kEaFileInvalid;
  }
  HeapBlock<uint8_t> index;
  if (int rc = index.Allocate(static_cast<uint64_t>(indexClusters) * bpc)) return rc;
  if (int rc = ReadClusters(run.Handle, parms, clusters, indexClusters << parms.ClusterShift, index.get())) {
    return rc;
  }
  for (uint32_t h = 0; h < entries; ++h) {
    if (GetLe16(index.get(), kIndexStart + h * 2u) != kUnusedHandle) SetBit(map_.get(), h);
  }
  loaded_ = true;
  run.Parms->EaMap = map_.get();
  DebugPrint("\nOS/2 extended attributes detected -- checking EA integrity also...\n");
  return kOk;
}

int EaHandleMap::Claim(uint16_t handle) {
  if (handle >= ea_file::kHandles || !TestBit(map_.get(), handle)) return kEaInvalid;
  ClearBit(map_.get(), handle);
  return kOk;
}

int EaHandleMap::FindOrphaned(FatCheckErrors* errors, int flags) {
  for (uint32_t i = 0; i < ea_file::kMapBytes; ++i) {
    // A nonzero byte holds at least one unclaimed handle but is reported once, so the count is per
    // byte, not per handle.
    if (map_[i] == 0) continue;
    if (int rc = AddCheckError(errors, kEaOrphaned, flags)) return rc;
  }
  return kOk;
}
