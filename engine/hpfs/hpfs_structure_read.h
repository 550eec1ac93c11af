// The one place where a dirblk, an fnode or an allocation sector is judged whole: every reader (the check's
// walk, the relocation's moves, the conversion) validates what it read here, and answers the code that
// names the damage. The checks stop at the first fault.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_dirblk.h"

// A dirblk's entries, decoded and bounded, in block order; the last one is the end entry.
struct HpfsDirblkEntries {
  HpfsDirEntry Entries[kDirblkMaxEntries];
  uint32_t Count = 0;
};

// The dirblk read from lsn: its signature and own place (else 1007), a first-free offset inside the block
// (else 1038), and entries that each decode (else 1037) in a chain that ends with the end entry exactly at
// the first-free offset (else 1038). entries, when given, receives them.
[[nodiscard]] int ValidateHpfsDirblk(const uint8_t* dirblk, uint32_t lsn, HpfsDirblkEntries* entries);
// The fnode's signature (else 1004); a file's (not a directory's) data tree holds as many entries as an
// fnode has room for (else 1036).
[[nodiscard]] int ValidateHpfsFnode(const uint8_t* fnode);
// The allocation sector read from lsn: its tree holds as many entries as the sector has room for (else
// 1036), then its signature and own place (else identityCode: 1011 in a file's tree, 1030 in an extended
// attribute's).
[[nodiscard]] int ValidateHpfsAllocSector(const uint8_t* sector, uint32_t lsn, int identityCode);

// Reads and validates the structure at lsn (4 sectors for a dirblk, 1 for the others): 0, the code of
// the read, or the validation's code.
[[nodiscard]] int ReadHpfsDirblk(int handle, uint32_t lsn, uint8_t* into, HpfsDirblkEntries* entries);
[[nodiscard]] int ReadHpfsFnode(int handle, uint32_t lsn, uint8_t* into);
[[nodiscard]] int ReadHpfsAllocSector(int handle, uint32_t lsn, uint8_t* into, int identityCode);
