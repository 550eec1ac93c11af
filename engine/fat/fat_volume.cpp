/*
 * Reads files off a FAT volume by walking cluster chains in the in-memory FAT. PartitionLock opens
 * a handle on the partition and closes it on destruction; FatVolume builds on it by loading the
 * boot parameters, the FAT and a one-cluster buffer, and keeps result codes in Status through
 * Keep. Lookups go through OpenFileByPath, which searches the fixed root area first and then each
 * subdirectory with Seek and Read. Read serves data from the cluster buffer, rereading only when
 * the file's current cluster differs from CachedCluster.
 */
#include "engine/fat/fat_volume.h"

#include <cstring>
#include <new>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_access.h"
#include "engine/base/volume_locks.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"

// Status holds kvLogOpen's code; later members check it before touching the handle.
PartitionLock::PartitionLock(pi* p) : Pi(p) { Status = kvLogOpen(p, &Handle); }

PartitionLock::~PartitionLock() {
  if (Locked == 1) {
    (void)kvLogUnlock(Handle, UnlockMode);  // a destructor answers no one; the hold goes either way
    Locked = 0;
  }
  if (Handle != -1) (void)kvLogClose(Handle);  // a destructor answers no one; the handle goes either way
}

FatVolume::FatVolume(pi* p) : PartitionLock(p) {
  if (Status == kOk) (void)Load();  // its code stays in Status
}

FatVolume::~FatVolume() { Release(); }

// Frees every buffer and forgets the cached cluster, so that Load can run again on the same
// object.
void FatVolume::Release() {
  EaFile.reset();
  EaIndex.Free();
  EaIndexEntries = 0;
  ClusterBuf.Free();
  FreeFatParms(&Parms);
  CachedCluster = kNoCluster;
}

// On any failure Parms stays partly filled and the code goes to Status; ClusterBuf is sized once
// per load from BytesPerCluster.
int FatVolume::Load() {
  Release();
  Status = kOk;
  Parms = FatParms{};
  if (int rc = ReadFatBoot(Handle, Pi, &Parms)) return Keep(rc);
  if (int rc = LoadFatEntries(Handle, &Parms)) return Keep(rc);
  if (int rc = ClusterBuf.Allocate(Parms.BytesPerCluster)) return Keep(rc);
  ClusterBufSize = Parms.BytesPerCluster;
  SectsPerCluster = Parms.SectsPerCluster;
  return kOk;
}

int FatVolume::ReadSectors(void* buffer, uint32_t sector, uint32_t count) {
  return Keep(FatReadRun(Handle, Parms.BytesPerSect, sector, count, static_cast<uint8_t*>(buffer)));
}

// Walks forward from the current position when the target cluster is not behind it, and from
// StartCluster otherwise; on a broken or circular chain the index becomes kNoIndex, so the next
// Read fails with the off-chain code.
int FatVolume::Seek(FatFile& file, uint32_t pos) {
  if (file.IsRegularFile() && pos > file.FileLength()) return Keep(kSeekError);
  const uint32_t target = pos / Parms.BytesPerCluster;
  uint16_t cluster = file.CurCluster;
  uint32_t index = file.ClusterIndex;
  if (file.ClusterIndex == FatFile::kNoIndex || target < index) {
    cluster = file.StartCluster;
    index = 0;
  }
  // No chain has more clusters than the volume, so an index past that means the chain runs in a circle.
  const uint32_t lastIndex = Parms.HighestCluster - 2u;
  while (index < target) {
    uint16_t next = 0;
    if (!IsDataCluster(cluster, Parms.HighestCluster) ||
        StepChain(Parms.Fat.get(), Parms.HighestCluster, cluster, &next) != ChainStep::Next || index >= lastIndex) {
      file.ClusterIndex = FatFile::kNoIndex;
      return Keep(kSeekError);
    }
    cluster = next;
    ++index;
  }
  file.CurCluster = cluster;
  // The index is stored in 16 bits; the circle bound keeps it below HighestCluster.
  file.ClusterIndex = static_cast<uint16_t>(index);
  file.Pos = pos;
  return Keep(kOk);
}

// Copies at most to the end of the current cluster per pass, then seeks to the next byte. With
// 512-byte clusters, Pos 500 and count 30, it copies 12 bytes, seeks to 512 (cluster index 1) and
// copies 18 more.
int FatVolume::Read(FatFile& file, void* buffer, uint32_t count) {
  const bool regular = file.IsRegularFile();
  // Past the end of a regular file, or off the chain: nothing is read.
  const int offChain = regular ? kInternalError : kSeekError;
  if (regular && static_cast<uint64_t>(file.Pos) + count > file.FileLength()) return Keep(kInternalError);
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t remaining = count;
  const uint32_t bpc = Parms.BytesPerCluster;
  while (remaining != 0) {
    if (file.ClusterIndex == FatFile::kNoIndex || !IsDataCluster(file.CurCluster, Parms.HighestCluster)) {
      return Keep(offChain);
    }
    if (file.CurCluster != CachedCluster) {
      // Cleared first so that a failed read does not leave the buffer named after a cluster it no
      // longer holds.
      CachedCluster = kNoCluster;
      if (int rc = ReadSectors(ClusterBuf.get(), ClusterToSector(file.CurCluster), Parms.SectsPerCluster)) return rc;
      CachedCluster = file.CurCluster;
    }
    const uint32_t offset = file.Pos % bpc;
    const uint32_t n = remaining < bpc - offset ? remaining : bpc - offset;
    std::memcpy(out, ClusterBuf.get() + offset, n);
    out += n;
    remaining -= n;
    const uint32_t next = file.Pos + n;
    // Reaching the end of the chain fails the seek even after a full read, so the failure only
    // counts while bytes are still wanted.
    if (Seek(file, next) != kOk) {
      if (remaining != 0) return Keep(kSeekError);
      // The data ended exactly at the end of the chain's last cluster.
      file.Pos = next;
    }
  }
  return Keep(kOk);
}

namespace {

// Only ASCII letters are folded to upper case; all other bytes compare exactly.
bool SameNameIgnoringCase(const uint8_t* entry, const char name11[11]) {
  for (int i = 0; i < 11; ++i) {
    uint8_t a = entry[i];
    uint8_t b = static_cast<uint8_t>(name11[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

enum class Match { Found, End, NotHere };

// Looks through count entries for a file or directory of that name.
Match MatchInEntries(uint8_t* entries, uint32_t count, const char name11[11], uint8_t found[kDirEntryBytes]) {
  for (uint32_t i = 0; i < count; ++i) {
    DirEntry e(entries + i * kDirEntryBytes);
    // A zero first byte ends the directory; deleted, long-name and volume-label entries never
    // match.
    if (e.IsEnd()) return Match::End;
    if (e.IsDeleted() || e.IsLongName() || e.IsLabel()) continue;
    if (SameNameIgnoringCase(e.Name11(), name11)) {
      std::memcpy(found, e.Bytes(), kDirEntryBytes);
      return Match::Found;
    }
  }
  return Match::NotHere;
}

}  // namespace

// The root lives in fixed sectors, and its last sector may hold fewer than a full sector's
// entries: 224 entries at 16 per sector take 14 sectors.
int FatVolume::FindInRoot(const char name11[11], uint8_t* sector, uint8_t found[kDirEntryBytes]) {
  const uint32_t perSector = GetEntriesPerSect();
  uint32_t left = Parms.RootEntries;
  for (uint32_t s = 0; s < Parms.RootDirSects && left != 0; ++s) {
    if (int rc = ReadSectors(sector, Parms.FirstRootSect + s, 1)) return rc;
    const uint32_t n = left < perSector ? left : perSector;
    left -= n;
    Match m = MatchInEntries(sector, n, name11, found);
    if (m == Match::Found) return kOk;
    if (m == Match::End) break;
  }
  return kFileNotFound;
}

int FatVolume::FindInDirectory(FatFile& dir, const char name11[11], uint8_t* sector, uint8_t found[kDirEntryBytes]) {
  if (int rc = Seek(dir, 0)) return rc == kSeekError ? kFileNotFound : rc;
  for (;;) {
    const int rc = Read(dir, sector, Parms.BytesPerSect);
    // Directories are not regular files, so running off their chain comes back from Read as
    // kSeekError.
    if (rc == kSeekError) return kFileNotFound;  // the end of the directory's chain
    if (rc != kOk) return rc;
    Match m = MatchInEntries(sector, GetEntriesPerSect(), name11, found);
    if (m == Match::Found) return kOk;
    if (m == Match::End) return kFileNotFound;
  }
}

int FatVolume::OpenFileByPath(const char* path, std::unique_ptr<FatFile>* out) {
  out->reset();
  if (Parms.Fat.get() == nullptr) return Keep(Status != kOk ? Status : kNotOpen);
  // A drive prefix up to the first colon is dropped.
  if (const char* colon = std::strchr(path, ':')) path = colon + 1;
  HeapBlock<uint8_t> sector;
  if (int rc = sector.Allocate(Parms.BytesPerSect)) return Keep(rc);
  std::unique_ptr<FatFile> current;
  const char* s = path;
  // Each pass takes one backslash-separated component: the first from the root, later ones only
  // inside a directory found by the previous pass.
  do {
    if (*s == '\\') ++s;
    char name11[11];
    s = ShortNameOfComponent(s, name11);
    uint8_t found[kDirEntryBytes];
    int rc;
    if (!current) {
      rc = FindInRoot(name11, sector.get(), found);
    } else if (!current->IsDirectory()) {
      rc = kFileNotFound;
    } else {
      rc = FindInDirectory(*current, name11, sector.get(), found);
    }
    if (rc != kOk) return Keep(rc);
    current.reset(new (std::nothrow) FatFile(this, found));
    if (!current) return Keep(kNoMemory);
  } while (*s != '\0');
  *out = std::move(current);
  return Keep(kOk);
}
