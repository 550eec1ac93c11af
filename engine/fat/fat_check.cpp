/*
 * Runs the FAT check. CheckDisk sets up FatParms and the partition handle; RunCheck then loads FAT
 * copy 0, compares the other copies, validates entries, walks the directory tree through
 * WalkFatDirectory, and finally reports used clusters that no chain reached. One FatCheckRun
 * carries the handle, flags, stats and callbacks through every step, and errors are collected with
 * AddCheckError. SeenMap links the steps: ValidateFatEntries marks bad clusters, the walk marks
 * every chain, and FindLostClusters reports what stayed unmarked. In quiet mode only the load and
 * the walk run.
 */
#include "engine/fat/fat_check.h"

#include <cstdio>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_check_errors.h"
#include "engine/fat/fat_check_run.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"
#include "engine/table/operation_session.h"

namespace {

// Up to 16 bytes from at as " %02x" each.
std::string HexBytes(const uint8_t* at, uint32_t available) {
  std::string text;
  char one[4];
  for (uint32_t i = 0; i < available && i < 16; ++i) {
    // A space and two hex digits plus the terminator fill the 4-byte buffer exactly.
    std::snprintf(one, sizeof one, " %02x", at[i]);
    text += one;
  }
  return text;
}

// Compares every further FAT copy with copy 0 over the bytes that hold the entries of the clusters.
[[nodiscard]] int CompareFatCopies(const FatCheckRun& run, const uint8_t* first) {
  const FatParms& g = *run.Parms;
  if (g.NumFats < 2) {
    DebugPrint("OK!\n");
    return kOk;
  }
  // bytes covers only the cluster entries, and sects the sectors holding them, so slack after the
  // last entry is never compared.
  const uint32_t bytes = FatBytes(g.FatType, g.HighestCluster);
  const uint32_t sects = FatCoverSects(g);
  HeapBlock<uint8_t> chunk;
  uint32_t n = sects;
  // Halves the chunk until it is under 64 KiB and can be allocated; 256 sectors of 512 bytes go to
  // 128 (65,536, still too big) and then to 64 (32,768).
  while (n != 0 && (static_cast<uint64_t>(g.BytesPerSect) * n >= 65536 ||
                    chunk.Allocate(static_cast<uint64_t>(n) * g.BytesPerSect) != kOk)) {
    n /= 2;
  }
  if (n == 0) return kNoMemory;
  for (uint32_t copy = 1; copy < g.NumFats; ++copy) {
    // Copy k starts k times SectsPerFat sectors after the reserved sectors.
    const uint32_t base = g.ReservedSects + copy * static_cast<uint32_t>(g.SectsPerFat);
    for (uint32_t done = 0; done < sects; done += n) {
      const uint32_t count = sects - done < n ? sects - done : n;
      if (int rc = FatReadRun(run.Handle, g.BytesPerSect, base + done, count, chunk.get())) return rc;
      const uint32_t offset = done * g.BytesPerSect;
      // In the last chunk only the remaining entry bytes are compared, which can be fewer than the
      // chunk holds.
      const uint32_t compare = bytes - offset < count * g.BytesPerSect ? bytes - offset : count * g.BytesPerSect;
      if (std::memcmp(first + offset, chunk.get(), compare) == 0) continue;
      uint32_t at = 0;
      while (first[offset + at] == chunk[at]) ++at;
      // left keeps the hex dump inside the compared bytes.
      const uint32_t left = compare - at;
      DebugPrint("Not OK -- errors found!");
      DebugPrint("\nFATs do not match at byte offset %ld...", static_cast<long>(offset + at));
      DebugPrint("  FAT1:%s", HexBytes(first + offset + at, left).c_str());
      DebugPrint("\n  FAT2:%s", HexBytes(chunk.get() + at, left).c_str());
      DebugPrint("\n");
      if (int rc = AddCheckError(&run.Stats->Errors, kFatCopiesDiffer, run.Flags)) return rc;
      DebugPrint("\n  Using FAT #1 for remainder of check...");
      // Only the first difference is reported, as one error, and copy 0 stays in use.
      return kOk;
    }
  }
  DebugPrint("OK!\n");
  return kOk;
}

// Entries that are no cluster number become end marks in memory; bad clusters count as reached, so that
// a chain running into one ends as cross-linked.
[[nodiscard]] int ValidateFatEntries(const FatCheckRun& run) {
  FatParms& g = *run.Parms;
  bool invalid = false;
  int rc = kOk;
  for (uint32_t c = 2; c <= g.HighestCluster && rc == kOk; ++c) {
    const uint16_t v = g.Fat[c];
    // Flags the reserved value and any number above the highest cluster but below the bad mark.
    if (v == kFatReserved || (v > g.HighestCluster && v < kFatBad)) {
      DebugPrint("\nFAT entry #%ud is invalid\n", static_cast<unsigned>(c));
      // The entry changes only in memory, so a chain through it ends here instead of following a
      // link that is no cluster.
      g.Fat[c] = kFatEnd;
      invalid = true;
      rc = AddCheckError(&run.Stats->Errors, kFatInvalidEntries, run.Flags);
    } else if (v == kFatBad) {
      // A bad cluster is marked as reached, so a chain that runs into it is reported as
      // cross-linked.
      SetBit(g.SeenMap.get(), c);
    }
  }
  DebugPrint(invalid ? "Not OK -- errors found!" : "OK!\n");
  return rc;
}

[[nodiscard]] int FindLostClusters(const FatCheckRun& run) {
  const FatParms& g = *run.Parms;
  FatCheckStats& s = *run.Stats;
  s.UsedClusters = s.BadClusters = 0;
  s.TotalClusters = ClusterCount(g);
  bool lost = false;
  int rc = kOk;
  for (uint32_t c = 2; c <= g.HighestCluster && rc == kOk; ++c) {
    const uint16_t v = g.Fat[c];
    // Bad clusters are counted apart and never reported as lost.
    if (v == kFatBad) {
      ++s.BadClusters;
    } else if (v != kFatFree) {
      ++s.UsedClusters;
      // A used cluster that the directory walk never marked is lost.
      if (!TestBit(g.SeenMap.get(), c)) {
        DebugPrint("\nFound a lost cluster at entry #%u", static_cast<unsigned>(c));
        lost = true;
        rc = AddCheckError(&run.Stats->Errors, kFatLostClusters, run.Flags);
      }
    }
  }
  if (lost) DebugPrint("\n");
  return rc;
}

// Reads copy 0 (unless the caller holds the FAT), compares the copies, and decodes copy 0 into Fat.
[[nodiscard]] int LoadAndCompareFats(FatCheckRun& run) {
  FatParms& g = *run.Parms;
  const bool loaded = (run.Flags & kCheckFatLoaded) != 0;
  if (!run.Quiet()) DebugPrint("\nComparing FATs for drive...");
  // With the FAT already held by the caller and a quiet run, there is nothing to read or compare.
  if (loaded && run.Quiet()) return kOk;
  HeapBlock<uint8_t> raw;
  if (int rc = ReadFatCopy(run.Handle, g, 0, &raw)) return rc;
  if (!run.Quiet()) {
    if (int rc = CompareFatCopies(run, raw.get())) return rc;
  }
  // With a caller-held FAT, copy 0 was read only for the comparison, and Fat stays as given.
  if (loaded) return kOk;
  return DecodeFatCopy(g, raw.get(), &g.Fat);
}

[[nodiscard]] int RunCheck(FatCheckRun& run) {
  FatParms& g = *run.Parms;
  if (int rc = LoadAndCompareFats(run)) return rc;
  // The map is reset for a full check or for mode 0; otherwise the map already in FatParms is used
  // as it is.
  if (!run.Quiet() || run.Mode() == 0) {
    if (g.SeenMap.get() == nullptr) {
      if (int rc = g.SeenMap.Allocate(kClusterMapBytes)) return rc;
    }
    std::memset(g.SeenMap.get(), 0, kClusterMapBytes);
    SetBit(g.SeenMap.get(), 0);
    SetBit(g.SeenMap.get(), 1);
  }
  if (!run.Quiet()) {
    DebugPrint("\nValidating all FAT entries...");
    if (int rc = ValidateFatEntries(run)) return rc;
    DebugPrint("\nChecking integrity of directory structure...");
  }
  if (int rc = WalkFatDirectory(run)) return rc;
  if (!run.Quiet()) return FindLostClusters(run);
  return kOk;
}

}  // namespace

int CheckDisk(pi* p, FatParms* parms, FatCheckStats* stats, int flags, const FatEntryCallback& callback,
              const FatDirectorySink& sink) {
  // A FAT the caller loaded must stay with the caller, so keeping it is forced.
  if ((flags & kCheckFatLoaded) != 0) flags |= kCheckKeepFat;
  // A FileCount of 0 becomes 1, so the run's total is never zero.
  const uint32_t total = p->FileCount != 0 ? p->FileCount : 1;
  FatCheckRun run{p, -1, parms, stats, flags, &callback, total, &sink};
  PartitionHandle handle;
  if (!run.Quiet()) DebugPrint("\nVerifying boot sector...");
  *stats = FatCheckStats{};
  // A caller-held FAT means parms are already filled and are not set up again.
  int rc = (flags & kCheckFatLoaded) != 0 ? kOk : kvInitFatParms(p, parms);
  if (rc == kOk) {
    stats->BytesPerSect = parms->BytesPerSect;
    stats->BytesPerCluster = parms->BytesPerCluster;
    stats->SectsPerCluster = parms->SectsPerCluster;
    stats->TotalClusters = ClusterCount(*parms);
    rc = handle.Open(p);
    run.Handle = handle.Get();
  }
  if (rc == kOk) rc = RunCheck(run);
  // The handle is closed even after a failure; the close code counts only when the check otherwise
  // succeeded.
  const int closed = handle.Close();
  if (rc == kOk) rc = closed;
  // A check that listed errors without being stopped by one still failed.
  if (rc == kOk && stats->Errors.Count != 0) rc = stats->Errors.Codes[0];
  if (rc == kOk) {
    // Success clears the failed-check flag, and FileCount is replaced by files plus directories
    // when that sum is non-zero.
    p->Flags &= static_cast<uint8_t>(~kPiCheckFailed);
    if (stats->Files + stats->Dirs != 0) p->FileCount = stats->Files + stats->Dirs;
  } else if (rc != kCancelled) {
    p->Flags |= kPiCheckFailed;
  }
  // Parms are freed on failure or when keeping was not asked for, but a FAT the caller loaded is
  // never freed.
  if ((rc != kOk || (flags & kCheckKeepFat) == 0) && (flags & kCheckFatLoaded) == 0) FreeFatParms(parms);
  return rc;
}
