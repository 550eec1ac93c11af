/*
 * Reads a FAT volume through a caller-given sector source, then answers for any 512-byte sector
 * what the volume uses it for. Read parses the boot sector into parms_, decodes FAT copy 0, and
 * walks the directory tree from the root. During that walk it sets a bit in directories_ for each
 * cluster of every subdirectory chain it reaches. KindOf relies on a successful Read first,
 * because it divides by factor_ and looks into parms_.Fat and that bitmap.
 */
#include "engine/fat/fat_sector_kinds.h"

#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_directory_reader.h"
#include "engine/fat/fat_table.h"

namespace {

// Byte offset of the 16-bit first-cluster field within a 32-byte directory entry.
constexpr size_t kFirstClusterAt = 26;

}  // namespace

int FatSectorKinds::Read(const FatSectorSource& read, uint32_t partitionSects) {
  SectorBytes boot;
  if (int rc = read(0, 1, boot.data())) return rc;
  FatGeometry g{};
  if (int rc = ParseFatBoot(boot.data(), partitionSects, &g)) return rc;
  static_cast<FatGeometry&>(parms_) = g;
  // A volume of 2,048-byte sectors gives factor_ 4, and every volume sector number is multiplied
  // by it before reading.
  factor_ = g.BytesPerSect / kSectorBytes;
  const uint64_t fatSects = uint64_t{FatCoverSects(g)} * factor_;
  HeapBlock<uint8_t> raw;
  if (int rc = raw.Allocate(fatSects * kSectorBytes)) return rc;
  if (int rc = read(uint32_t{g.ReservedSects} * factor_, static_cast<uint32_t>(fatSects), raw.get())) return rc;
  if (int rc = DecodeFatCopy(g, raw.get(), &parms_.Fat)) return rc;

  HeapBlock<uint8_t> scratch;
  if (int rc = scratch.Allocate(kClusterMapBytes)) return rc;
  if (int rc = directories_.Allocate(kClusterMapBytes)) return rc;
  std::memset(scratch.get(), 0, kClusterMapBytes);
  std::memset(directories_.get(), 0, kClusterMapBytes);
  // The root first, then every subdirectory reached, each chain once: a chain met again (a loop, or two
  // entries naming one directory) is not read twice.
  const uint64_t rootSects = uint64_t{g.RootDirSects} * factor_;
  HeapBlock<uint8_t> bytes;
  if (int rc = bytes.Allocate(rootSects * kSectorBytes)) return rc;
  if (int rc = read(g.FirstRootSect * factor_, static_cast<uint32_t>(rootSects), bytes.get())) return rc;
  std::vector<std::vector<uint16_t>> found;
  ReadDirectory(bytes.get(), g.RootEntries, scratch.get(), &found);
  const uint64_t clusterSects = uint64_t{g.SectsPerCluster} * factor_;
  HeapBlock<uint8_t> cluster;
  if (int rc = cluster.Allocate(clusterSects * kSectorBytes)) return rc;
  // found works as a stack: the chain found last is read first, and reading a chain's clusters can
  // push more chains.
  while (!found.empty()) {
    const std::vector<uint16_t> chain = std::move(found.back());
    found.pop_back();
    for (const uint16_t c : chain) {
      const uint64_t first = uint64_t{FirstSectorOfCluster(g, c)} * factor_;
      if (int rc = read(static_cast<uint32_t>(first), static_cast<uint32_t>(clusterSects), cluster.get())) return rc;
      const uint32_t entries = g.BytesPerCluster / kDirEntryBytes;
      ReadDirectory(cluster.get(), entries, scratch.get(), &found);
    }
  }
  return kOk;
}

void FatSectorKinds::ReadDirectory(const uint8_t* bytes, uint32_t entries, uint8_t* scratch,
                                   std::vector<std::vector<uint16_t>>* found) {
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t copy[kDirEntryBytes];
    std::memcpy(copy, bytes + uint64_t{i} * kDirEntryBytes, kDirEntryBytes);
    const DirEntry e(copy);
    // The end mark stops the scan, so entries after it in the same block are never looked at.
    if (e.IsEnd()) return;
    // A directory whose first cluster is already marked is skipped. This covers the "." entry of
    // the directory being read.
    if (!NamesSubdirectory(e) || TestBit(directories_.get(), e.FirstCluster())) continue;
    // An entry whose chain is no chain names no directory here: telling sectors apart is not the check.
    std::vector<uint16_t> chain;
    if (!CollectChain(parms_, e.FirstCluster(), ClusterCount(parms_), scratch, &chain)) continue;
    std::vector<uint16_t> unmet;
    // Bits are set as the chain is taken, so a cluster shared with a chain met earlier is neither
    // pushed nor read again.
    for (const uint16_t c : chain) {
      if (TestBit(directories_.get(), c)) continue;
      SetBit(directories_.get(), c);
      unmet.push_back(c);
    }
    found->push_back(std::move(unmet));
  }
}

JournalTarget FatSectorKinds::KindOf(uint32_t sect) const {
  const uint32_t s = sect / factor_;
  if (s == 0) return JournalTarget::kFatBootSector;
  // The areas lie in this order on disk, so each test needs only an upper bound: reserved sectors,
  // FAT copies, root directory, then clusters.
  if (s < parms_.ReservedSects) return JournalTarget::kFatReservedSector;
  if (s < parms_.FirstRootSect) return JournalTarget::kFatTable;
  if (s < parms_.FirstDataSect) return JournalTarget::kFatRootDirectory;
  const uint32_t c = ClusterOfSector(parms_, s);
  if (c > parms_.HighestCluster) return JournalTarget::kFatPastVolume;
  const uint16_t v = parms_.Fat[c];
  if (v == kFatFree) return JournalTarget::kFatFreeCluster;
  if (v == kFatBad) return JournalTarget::kFatBadCluster;
  // Any other value (a link, an end mark or the reserved mark) means a directory cluster when its
  // bit is set, and a file cluster otherwise.
  return TestBit(directories_.get(), c) ? JournalTarget::kFatDirectory : JournalTarget::kFatFileCluster;
}

bool KeepsDirectoryEntries(const uint8_t* before, const uint8_t* after) {
  for (size_t at = 0; at < kSectorBytes; at += kDirEntryBytes) {
    // Bytes 26 and 27, the first-cluster field, are left out; the other 30 bytes of each of the
    // sector's 16 entries must match.
    if (std::memcmp(before + at, after + at, kFirstClusterAt) != 0) return false;
    const size_t rest = kFirstClusterAt + 2;
    if (std::memcmp(before + at + rest, after + at + rest, kDirEntryBytes - rest) != 0) return false;
  }
  return true;
}
