#include "engine/hpfs/hpfs_structure_read.h"

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_meta_cache.h"

int ValidateHpfsDirblk(const uint8_t* dirblk, uint32_t lsn, HpfsDirblkEntries* entries) {
  HpfsDirblk d(const_cast<uint8_t*>(dirblk));
  if (!d.SignatureValid() || d.Self() != lsn) return kHpfsDirblkPointers;
  const uint32_t end = d.FirstFree();
  if (end > kDirblkBytes || end < kDirblkFirstEntry + kDirEntryMinBytes) return kHpfsDirblkCorrupt;
  HpfsDirblkEntries local;
  HpfsDirblkEntries* out = entries != nullptr ? entries : &local;
  out->Count = 0;
  uint32_t at = kDirblkFirstEntry;
  for (;;) {
    if (out->Count == kDirblkMaxEntries) return kHpfsDirblkCorrupt;
    HpfsDirEntry& e = out->Entries[out->Count];
    if (int rc = HpfsDirEntryAt(dirblk, at, end, &e)) return rc;
    ++out->Count;
    at += e.Length;
    if (e.IsEnd()) break;
    if (at >= end) return kHpfsDirblkCorrupt;
  }
  return at == end ? kOk : kHpfsDirblkCorrupt;
}

int ValidateHpfsFnode(const uint8_t* fnode) {
  HpfsFnode f(const_cast<uint8_t*>(fnode));
  if (!f.SignatureValid()) return kHpfsFnodeParent;
  if ((f.DirFlag() & 1) == 0 && !f.Tree().CountsValid(true)) return kHpfsTreeCounts;
  return kOk;
}

int ValidateHpfsAllocSector(const uint8_t* sector, uint32_t lsn, int identityCode) {
  HpfsAllocSector a(const_cast<uint8_t*>(sector));
  if (!a.Tree().CountsValid(false)) return kHpfsTreeCounts;
  if (!a.SignatureValid() || a.Self() != lsn) return identityCode;
  return kOk;
}

int ReadHpfsDirblk(int handle, uint32_t lsn, uint8_t* into, HpfsDirblkEntries* entries) {
  if (int rc = HpfsReadMetadata(handle, lsn, kDirblkSects, into)) return rc;
  return ValidateHpfsDirblk(into, lsn, entries);
}

int ReadHpfsFnode(int handle, uint32_t lsn, uint8_t* into) {
  if (int rc = HpfsReadMetadata(handle, lsn, 1, into)) return rc;
  return ValidateHpfsFnode(into);
}

int ReadHpfsAllocSector(int handle, uint32_t lsn, uint8_t* into, int identityCode) {
  if (int rc = HpfsReadMetadata(handle, lsn, 1, into)) return rc;
  return ValidateHpfsAllocSector(into, lsn, identityCode);
}
