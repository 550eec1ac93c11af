/*
 * Reads HPFS metadata structures through a sector source and judges their bytes. HpfsVolumeSource
 * goes to the disk through the metadata cache, and HpfsHeldSectors serves a run of sectors already
 * in memory. Each Read* function runs in the same order: check the place, read through the source,
 * then validate. So a bad place is never read, and a failed read returns before any validation.
 */
#include "engine/hpfs/hpfs_structure_read.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_ea_list.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_meta_cache.h"

int HpfsVolumeSource::Read(uint32_t lsn, uint32_t count, uint8_t* into) {
  const int rc = HpfsReadMetadata(handle_, lsn, count, into);
  // The override replaces the code only when the read fails. A successful read answers kOk
  // whatever readErrorCode_ holds.
  return rc != kOk && readErrorCode_ != kOk ? readErrorCode_ : rc;
}

int HpfsHeldSectors::Read(uint32_t lsn, uint32_t count, uint8_t* into) {
  // Both ends are summed in 64 bits so a request near 2^32 cannot wrap into the held run. With
  // sectors 100 to 107 held, a request for 4 sectors from 106 ends at 110, past 108, and is
  // refused.
  if (lsn < first_ || static_cast<uint64_t>(lsn) + count > static_cast<uint64_t>(first_) + count_) {
    return kSectorNotFound;
  }
  const size_t skip = static_cast<size_t>(lsn - first_) * kSectorBytes;
  std::memcpy(into, bytes_ + skip, static_cast<size_t>(count) * kSectorBytes);
  return kOk;
}

namespace {

// Whether sects sectors from lsn lie past the system area and inside the volume.
bool Placed(const HpfsSectorSource& from, uint32_t lsn, uint32_t sects) {
  return lsn >= kHpfsSystemAreaSects && static_cast<uint64_t>(lsn) + sects <= from.SectsOnVol();
}

// Free plus used entries fill the holder, and the first-free offset lies right behind the used ones.
bool TreeHeaderValid(const HpfsTree& tree, bool inFnode) {
  const uint32_t entryBytes = tree.IsNode() ? kTreeNodeBytes : kTreeLeafBytes;
  return tree.CountsValid(inFnode) && tree.FirstFree() == kTreeHeaderBytes + tree.UsedEntries() * entryBytes;
}

int ValidateDirblk(const uint8_t* dirblk, uint32_t lsn, HpfsDirblkEntries* out) {
  HpfsDirblk d(const_cast<uint8_t*>(dirblk));
  if (!d.SignatureValid() || d.Self() != lsn) return kHpfsDirblkPointers;
  const uint32_t end = d.FirstFree();
  // The first-free offset must leave room for at least one minimal entry after the header and must
  // not pass the block's end.
  if (end > kDirblkBytes || end < kDirblkFirstEntry + kDirEntryMinBytes) return kHpfsDirblkCorrupt;
  out->Count = 0;
  uint32_t at = kDirblkFirstEntry;
  for (;;) {
    // The cap keeps the loop from writing past the Entries array. A chain longer than the array is
    // treated as corrupt.
    if (out->Count == kDirblkMaxEntries) return kHpfsDirblkCorrupt;
    HpfsDirEntry& e = out->Entries[out->Count];
    // Decoding is bounded by the first-free offset, and a decoding failure's own code is returned
    // unchanged.
    if (int rc = HpfsDirEntryAt(dirblk, at, end, &e)) return rc;
    if (e.HasDown() && e.Down < kHpfsSystemAreaSects) return kHpfsDirblkPointers;
    ++out->Count;
    at += e.Length;
    if (e.IsEnd()) break;
    // After a non-end entry, the next one must start before the first-free offset. Otherwise the
    // chain ran out without an end entry.
    if (at >= end) return kHpfsDirblkCorrupt;
  }
  // The end entry must finish exactly at the first-free offset.
  if (at != end) return kHpfsDirblkCorrupt;
  // The end entry carries the one-byte name 0xFF.
  const HpfsDirEntry& last = out->Entries[out->Count - 1];
  return last.NameLength == 1 && last.Name[0] == 0xFF ? kOk : kHpfsDirblkCorrupt;
}

int ValidateFnode(const uint8_t* fnode) {
  HpfsFnode f(const_cast<uint8_t*>(fnode));
  if (!f.SignatureValid()) return kHpfsFnodeParent;
  // Bit 0 of DirFlag marks a directory, whose tree header is not checked.
  if ((f.DirFlag() & 1) == 0 && !TreeHeaderValid(f.Tree(), true)) return kHpfsTreeCounts;
  const uint32_t size = f.EaInsideSize();
  if (size == 0) return kOk;
  const uint64_t first = f.EaInsideFirst();
  const uint64_t end = first + size;
  // The start is held to the attribute area's first byte and the 64-bit end to its last, so the
  // end cannot wrap.
  if (f.EaInsideOffset() < kFnodeEaAreaFirst || end > kFnodeEaAreaEnd) return kEaInvalid;
  // The entries, each flags, name length, value length, name, zero byte and value, end together with the
  // list.
  uint64_t at = first;
  while (at < end) {
    // Four bytes are needed to read the name length at +1 and the value length at +2. For a name
    // length of 4 and a value length of 10, the walk advances kEaEntryHeaderBytes + 14.
    if (end - at < 4) return kEaInvalid;
    at += kEaEntryHeaderBytes + fnode[at + 1] + GetLe16(fnode, static_cast<uint32_t>(at) + 2);
  }
  // A last entry that overshoots the list's size makes the list invalid.
  return at == end ? kOk : kEaInvalid;
}

int ValidateAllocSector(const uint8_t* sector, uint32_t lsn, int identityCode) {
  HpfsAllocSector a(const_cast<uint8_t*>(sector));
  // The tree header is judged before the signature, so a sector failing both answers
  // kHpfsTreeCounts.
  if (!TreeHeaderValid(a.Tree(), false)) return kHpfsTreeCounts;
  if (!a.SignatureValid() || a.Self() != lsn) return identityCode;
  return kOk;
}

}  // namespace

int ReadHpfsDirblk(HpfsSectorSource& from, uint32_t lsn, uint8_t* into, HpfsDirblkEntries* entries) {
  // Alignment is tested before placement, so a misaligned lsn answers kHpfsDirblkNotAligned even
  // when it is outside the volume.
  if (lsn % kDirblkSects != 0) return kHpfsDirblkNotAligned;
  if (!Placed(from, lsn, kDirblkSects)) return kHpfsDirblkPointers;
  if (int rc = from.Read(lsn, kDirblkSects, into)) return rc;
  // This is scratch space for callers that pass no entries, since validation always decodes them.
  HpfsDirblkEntries local;
  return ValidateDirblk(into, lsn, entries != nullptr ? entries : &local);
}

int ReadHpfsFnode(HpfsSectorSource& from, uint32_t lsn, uint8_t* into) {
  if (!Placed(from, lsn, 1)) return kHpfsDirEntryCorrupt;
  if (int rc = from.Read(lsn, 1, into)) return rc;
  return ValidateFnode(into);
}

int ReadHpfsAllocSector(HpfsSectorSource& from, uint32_t lsn, uint8_t* into, int identityCode) {
  if (!Placed(from, lsn, 1)) return identityCode;
  if (int rc = from.Read(lsn, 1, into)) return rc;
  return ValidateAllocSector(into, lsn, identityCode);
}

int ReadHpfsCodePageInfo(HpfsSectorSource& from, uint32_t lsn, uint8_t* into) {
  if (!Placed(from, lsn, 1)) return kHpfsCodePageWrong;
  if (int rc = from.Read(lsn, 1, into)) return rc;
  HpfsCodePageInfo info(into);
  return info.SignatureValid() && info.Count() <= kMaxCodePagesPerInfo ? kOk : kHpfsCodePageWrong;
}

int ReadHpfsCodePageData(HpfsSectorSource& from, uint32_t lsn, uint8_t* into) {
  if (!Placed(from, lsn, 1)) return kHpfsCodePageWrong;
  if (int rc = from.Read(lsn, 1, into)) return rc;
  return HpfsCodePageData(into).SignatureValid() ? kOk : kHpfsCodePageWrong;
}
