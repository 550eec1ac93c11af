/*
 * Encodes the in-memory FAT into its packed disk form, with reserved marks written as free, and
 * writes it to every FAT copy. UpdateFat writes all covering sectors of each copy. FatOnDisk keeps
 * an image of copy 0 as last written, so Flush writes only the sectors that changed. It must be
 * loaded before its first Flush.
 */
#include "engine/fat/fat_update.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"

void EncodeFatEntries(const FatGeometry& g, const uint16_t* fat, uint16_t* scratch, uint8_t* raw) {
  const uint32_t highest = g.HighestCluster;
  // The reserved mark is cleared in scratch rather than in fat, so the caller's table keeps it.
  for (uint32_t i = 0; i <= highest; ++i) scratch[i] = fat[i] == kFatReserved ? kFatFree : fat[i];
  if (IsFat12(g)) {
    PackFat12(raw, scratch, g.HighestCluster);
  } else {
    for (uint32_t i = 0; i <= highest; ++i) PutLe16(raw, i * 2u, scratch[i]);
  }
}

void EncodeFat(const FatParms& parms, uint16_t* scratch, uint8_t* raw) {
  EncodeFatEntries(parms, parms.Fat.get(), scratch, raw);
}

namespace {

uint32_t CopyStart(const FatParms& parms, uint32_t copy) {
  return parms.ReservedSects + copy * static_cast<uint32_t>(parms.SectsPerFat);
}

}  // namespace

int UpdateFat(int handle, const FatParms& parms) {
  if (parms.Fat.get() == nullptr) return kBadArgument;
  const uint32_t sects = FatCoverSects(parms);
  const uint32_t first = parms.ReservedSects;
  HeapBlock<uint8_t> raw;
  HeapBlock<uint16_t> scratch;
  if (int rc = raw.Allocate(static_cast<uint64_t>(sects) * parms.BytesPerSect)) return rc;
  if (int rc = scratch.Allocate(parms.HighestCluster + 1u)) return rc;
  // The bits of the last sector past the last entry stay as the disk has them.
  if (int rc = FatReadRun(handle, parms.BytesPerSect, first + sects - 1, 1,
                          raw.get() + static_cast<uint64_t>(sects - 1) * parms.BytesPerSect)) {
    return rc;
  }
  EncodeFat(parms, scratch.get(), raw.get());
  // The same bytes go to each copy in turn, and the first failed write ends the call with the
  // later copies unwritten.
  for (uint32_t copy = 0; copy < parms.NumFats; ++copy) {
    if (int rc = FatWriteRun(handle, parms.BytesPerSect, CopyStart(parms, copy), sects, raw.get())) return rc;
  }
  return kOk;
}

int FatOnDisk::Load(int handle, const FatParms& parms) {
  sects_ = FatCoverSects(parms);
  const uint64_t bytes = static_cast<uint64_t>(sects_) * parms.BytesPerSect;
  if (int rc = disk_.Allocate(bytes)) return rc;
  if (int rc = next_.Allocate(bytes)) return rc;
  if (int rc = entries_.Allocate(parms.HighestCluster + 1u)) return rc;
  return FatReadRun(handle, parms.BytesPerSect, parms.ReservedSects, sects_, disk_.get());
}

int FatOnDisk::Flush(int handle, const FatParms& parms) {
  const uint32_t bps = parms.BytesPerSect;
  // Starting from the disk image keeps the bits past the last entry unchanged.
  std::memcpy(next_.get(), disk_.get(), static_cast<uint64_t>(sects_) * bps);
  EncodeFat(parms, entries_.get(), next_.get());
  auto changed = [&](uint32_t s) {
    return std::memcmp(next_.get() + static_cast<uint64_t>(s) * bps, disk_.get() + static_cast<uint64_t>(s) * bps,
                       bps) != 0;
  };
  for (uint32_t copy = 0; copy < parms.NumFats; ++copy) {
    for (uint32_t s = 0; s < sects_;) {
      if (!changed(s)) {
        ++s;
        continue;
      }
      // Neighbouring changed sectors form one write: with sectors 2, 3 and 7 changed, each copy
      // gets a run of 2 at sector 2 and a run of 1 at sector 7.
      uint32_t end = s + 1;
      while (end < sects_ && changed(end)) ++end;
      if (int rc = FatWriteRun(handle, bps, CopyStart(parms, copy) + s, end - s,
                               next_.get() + static_cast<uint64_t>(s) * bps)) {
        return rc;
      }
      s = end;
    }
  }
  // The image is updated only after every copy is written, so after a failure the next Flush sees
  // the same sectors as changed again.
  std::memcpy(disk_.get(), next_.get(), static_cast<uint64_t>(sects_) * bps);
  return kOk;
}
