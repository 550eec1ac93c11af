/*
 * Reads the extended-attribute file of a FAT volume and maps an attribute handle to the cluster
 * holding its record. OpenEaFile reads the 512-byte header into EaHeader and the index that
 * follows into EaIndex. EaHandleToCluster and ReadEaSet open the file on first use, so either may
 * be called first. The state stays in FatVolume between calls, and a failed open leaves EaFile
 * null and EaIndex empty, so the next call tries again.
 */
#include "engine/fat/ea_file.h"

#include <cstring>
#include <utility>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_volume.h"

// Example: base 0 = 2 with 2048 bytes per cluster gives indexEnd 4096, so (4096 - 512) / 2 = 1792
// entries. The 64-bit product cannot wrap, and the result is capped at 30,720.
uint32_t ea_file::IndexEntries(const uint8_t* header, uint32_t bytesPerCluster) {
  const uint64_t indexEnd = static_cast<uint64_t>(GetLe16(header, kGroupBases)) * bytesPerCluster;
  if (indexEnd <= kIndexStart) return 0;
  const uint64_t entries = (indexEnd - kIndexStart) / 2;
  return static_cast<uint32_t>(entries < kHandles ? entries : kHandles);
}

int FatVolume::OpenEaFile() {
  using namespace ea_file;
  // Drops earlier state first, so a failed open never leaves an old index paired with a new
  // header.
  EaFile.reset();
  EaIndex.Free();
  EaIndexEntries = 0;
  std::unique_ptr<FatFile> file;
  if (int rc = OpenFileByPath(kPath, &file)) return rc;
  if (!file->IsRegularFile() || file->FileLength() < kIndexStart) return Keep(kEaFileInvalid);
  if (int rc = Read(*file, EaHeader, kIndexStart)) return rc;
  const uint32_t entries = IndexEntries(EaHeader, Parms.BytesPerCluster);
  if (!HasSignature(EaHeader) || entries == 0) return Keep(kEaFileInvalid);
  // Rejects an index that would run past the end of the file, before any memory is taken for it.
  if (static_cast<uint64_t>(kIndexStart) + entries * 2ull > file->FileLength()) return Keep(kEaFileInvalid);
  HeapBlock<uint8_t> raw;
  HeapBlock<uint16_t> index;
  if (int rc = raw.Allocate(entries * 2ull)) return Keep(rc);
  if (int rc = index.Allocate(entries)) return Keep(rc);
  // Reads the index bytes that follow the header; no seek is made between the two reads.
  if (int rc = Read(*file, raw.get(), entries * 2)) return rc;
  // On-disk entries are little-endian and are decoded once into host order.
  for (uint32_t h = 0; h < entries; ++h) index[h] = GetLe16(raw.get(), h * 2u);
  // Index, count and file are stored only after every step has succeeded.
  EaIndex = std::move(index);
  EaIndexEntries = entries;
  EaFile = std::move(file);
  return Keep(kOk);
}

int FatVolume::EaHandleToCluster(uint16_t handle, uint32_t* cluster) {
  using namespace ea_file;
  if (EaIndex.get() == nullptr) {
    if (int rc = OpenEaFile()) return rc;
  }
  if (handle >= EaIndexEntries || EaIndex[handle] == kUnusedHandle) return Keep(kEaInvalid);
  *cluster = static_cast<uint32_t>(GetLe16(EaHeader, kGroupBases + 2u * (handle / kHandlesPerGroup))) + EaIndex[handle];
  return Keep(kOk);
}

int FatVolume::ReadEaSet(uint16_t handle, uint8_t* buffer, uint32_t size) {
  using namespace ea_file;
  if (!EaFile) {
    if (int rc = OpenEaFile()) return rc;
  }
  const uint32_t bpc = Parms.BytesPerCluster;
  // The buffer must hold a whole cluster, because the first read takes up to one cluster.
  if (size < bpc) return Keep(kEaSetTooLarge);
  uint32_t cluster = 0;
  if (int rc = EaHandleToCluster(handle, &cluster)) return rc;
  const uint64_t pos = static_cast<uint64_t>(cluster) * bpc;
  const uint32_t length = EaFile->FileLength();
  // The 26-byte record header and the 4-byte size after it must both lie inside the file.
  if (pos + kRecordHeader + 4 > length) return Keep(kEaInvalid);
  // The first read is one cluster, or less when the file ends sooner.
  const uint32_t first = length - pos < bpc ? static_cast<uint32_t>(length - pos) : bpc;
  if (int rc = Seek(*EaFile, static_cast<uint32_t>(pos))) return rc;
  if (int rc = Read(*EaFile, buffer, first)) return rc;
  // The size field counts the attribute list including itself, so adding the header gives the
  // whole record; a size of 100 means 126 bytes.
  const uint64_t record = kRecordHeader + static_cast<uint64_t>(GetLe32(buffer, kRecordHeader));
  if (record > size) return Keep(kEaSetTooLarge);
  // The rest of a longer record is read straight after the first part, with no seek in between.
  if (record > first) return Read(*EaFile, buffer + first, static_cast<uint32_t>(record - first));
  return Keep(kOk);
}
