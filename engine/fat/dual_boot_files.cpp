/*
 * Brings the saved boot-sector copies at the start of the two Dual Boot files into line with the
 * volume's current boot sector. UpdateDualBootFiles opens the volume through FatVolume and reads
 * each file's first sector into one reused sector buffer. It checks with LooksLikeBootOf that the
 * sector is a boot sector of this volume, copies the kCopied fields from boot into it, and writes
 * it back through the handle.
 */
#include "engine/fat/dual_boot_files.h"

#include <cstring>
#include <memory>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_volume.h"

namespace {

const char* const kDualBootFiles[] = {"\\os2\\system\\boot.os2", "\\os2\\system\\boot.dos"};

// The layout fields kept equal to the volume's: offset and width.
struct Field {
  std::size_t offset, width;
};
constexpr Field kCopied[] = {
    {fat_boot::kBytesPerSect, 2}, {fat_boot::kSectsPerCluster, 1}, {fat_boot::kReservedSects, 2},
    {fat_boot::kNumFats, 1},      {fat_boot::kRootEntries, 2},     {fat_boot::kTotalSects16, 2},
    {fat_boot::kSectsPerFat, 2},  {fat_boot::kHiddenSects, 4},     {fat_boot::kTotalSects32, 4},
};
// Fields no resize or move changes: a saved boot sector of this volume has them as the volume has.
constexpr Field kInvariant[] = {
    {fat_boot::kBytesPerSect, 2}, {fat_boot::kSectsPerCluster, 1}, {fat_boot::kReservedSects, 2},
    {fat_boot::kNumFats, 1},      {fat_boot::kMedia, 1},
};

// Accepts saved only when it carries the 0xAA55 signature, begins with a 0xEB or 0xE9 jump opcode,
// and matches boot in every kInvariant field; on any mismatch the caller leaves the file
// unchanged.
bool LooksLikeBootOf(const uint8_t* saved, const uint8_t* boot) {
  if (GetLe16(saved, fat_boot::kSignature) != 0xAA55) return false;
  if (saved[0] != 0xEB && saved[0] != 0xE9) return false;
  for (const Field& f : kInvariant) {
    if (std::memcmp(saved + f.offset, boot + f.offset, f.width) != 0) return false;
  }
  return true;
}

}  // namespace

int UpdateDualBootFiles(const uint8_t* boot, int handle, pi* p) {
  FatVolume volume(p);
  if (int rc = volume.GetStatus()) return rc;
  const uint32_t bytesPerSect = volume.GetBytesPerSect();
  HeapBlock<uint8_t> sector;
  if (int rc = sector.Allocate(bytesPerSect)) return rc;
  for (const char* path : kDualBootFiles) {
    std::unique_ptr<FatFile> file;
    int rc = volume.OpenFileByPath(path, &file);
    // A missing file is skipped; any other open failure ends the whole update with its code.
    if (rc == kFileNotFound) continue;
    if (rc != kOk) return rc;
    // A file shorter than one sector, or whose start cluster is no data cluster, has no first
    // sector to rewrite and is passed over.
    if (!file->IsRegularFile() || file->FileLength() < bytesPerSect ||
        !IsDataCluster(file->StartCluster, volume.Geometry().HighestCluster)) {
      continue;
    }
    rc = volume.Read(*file, sector.get(), bytesPerSect);
    // kInternalError from the read skips only this file, while any other failing read code ends
    // the loop.
    if (rc == kInternalError) continue;
    if (rc != kOk) return rc;
    if (!LooksLikeBootOf(sector.get(), boot)) {
      DebugPrint("UpdateDualBootFiles: %s holds no boot sector of this volume; left alone\n", path);
      continue;
    }
    // Only the kCopied fields are overwritten; every other byte of the saved sector keeps its
    // value, and the invariant fields among them already match boot.
    for (const Field& f : kCopied) std::memcpy(sector.get() + f.offset, boot + f.offset, f.width);
    // The file's first sector, in file-system sectors like the handle's FAT transfers.
    if (int wrc = kvFatWrite(handle, file->FileFirstSector(), sector.get(), 1)) return wrc;
  }
  return kOk;
}
