// The one way to get a dirblk, an fnode, an allocation sector or a code-page sector: each is read here
// from a source, its place checked first and its bytes validated after, and a structure that fails answers
// the code that names its first fault. Every reader of the engine (the check and its walk, the relocation's
// moves and passes, the conversion, the read-ahead) gets them here, the root fnode included.
//
// The sources are the volume itself (through the metadata cache) and the copies of its sectors that some
// readers hold for speed or consistency: the walk's dirblk cache and fnode batches, a move's overlay of
// the sectors it is about to write, the conversion's sector cache, the read-ahead's buffer. A source only
// hands out sectors; what they hold is judged here. Elsewhere these sectors are only carried whole without
// being looked into (copies of moved sectors, the metadata cache), or, for a planned move, the one sector
// of its pointer's holder is read to rewrite that pointer, after it is found still naming the old place.
//
// The conditions include every one the Linux kernel's HPFS driver tests when it maps these structures:
// where they lie, signatures and own places, the entry counts and first-free offset of an allocation tree,
// the extended attributes kept inside an fnode, and the chain of a dirblk's entries and its down pointers.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_dirblk.h"

// Where structures are read from.
class HpfsSectorSource {
 public:
  // The volume's size: every structure lies past the system area and inside it.
  virtual uint32_t SectsOnVol() const = 0;
  // count sectors from lsn into `into`: 0 or the code of the read.
  [[nodiscard]] virtual int Read(uint32_t lsn, uint32_t count, uint8_t* into) = 0;

 protected:
  ~HpfsSectorSource() = default;
};

// The volume through the metadata cache (hpfs_meta_cache.h). A failed read answers readErrorCode when it
// is not 0, else its own code.
class HpfsVolumeSource final : public HpfsSectorSource {
 public:
  HpfsVolumeSource(int handle, uint32_t sectsOnVol, int readErrorCode = 0)
      : handle_(handle), sectsOnVol_(sectsOnVol), readErrorCode_(readErrorCode) {}
  uint32_t SectsOnVol() const override { return sectsOnVol_; }
  [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override;

 private:
  int handle_;
  uint32_t sectsOnVol_;
  int readErrorCode_;
};

// count sectors from first, held in memory at bytes; a read of any other sector answers 48.
class HpfsHeldSectors final : public HpfsSectorSource {
 public:
  HpfsHeldSectors(uint32_t first, uint32_t count, const uint8_t* bytes, uint32_t sectsOnVol)
      : first_(first), count_(count), bytes_(bytes), sectsOnVol_(sectsOnVol) {}
  uint32_t SectsOnVol() const override { return sectsOnVol_; }
  [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override;

 private:
  uint32_t first_;
  uint32_t count_;
  const uint8_t* bytes_;
  uint32_t sectsOnVol_;
};

// A dirblk's entries, decoded and bounded, in block order; the last one is the end entry.
struct HpfsDirblkEntries {
  HpfsDirEntry Entries[kDirblkMaxEntries];
  uint32_t Count = 0;
};

// The dirblk at lsn (4 sectors) into `into`, its entries into *entries when given. A place off a multiple
// of 4 answers 1040, one outside the volume past its system area 1007. Then: its signature and own place
// (else 1007); a first-free offset inside the block (else 1038); entries that each decode (else 1037) and
// whose down pointers lie past the system area (else 1007), in a chain that ends with the end entry, named
// 0xFF alone, exactly at the first-free offset (else 1038). Else 0, or the code of the read.
[[nodiscard]] int ReadHpfsDirblk(HpfsSectorSource& from, uint32_t lsn, uint8_t* into, HpfsDirblkEntries* entries);

// The fnode at lsn (1 sector) into `into`. A place outside the volume past its system area answers 1037.
// Then: its signature (else 1004); a file's (not a directory's) data tree holds as many entries as an fnode
// has room for, and its first-free offset follows its used entries (else 1036); the extended attributes
// kept inside it lie in its attribute area, behind its access-control list, and their entries fill exactly
// their size (else 1000). Else 0, or the code of the read.
[[nodiscard]] int ReadHpfsFnode(HpfsSectorSource& from, uint32_t lsn, uint8_t* into);

// The allocation sector at lsn (1 sector) into `into`. A place outside the volume past its system area
// answers identityCode (1011 in a file's tree, 1030 in an extended attribute's). Then: its tree holds as
// many entries as the sector has room for, and its first-free offset follows its used entries (else 1036);
// its signature and own place (else identityCode). Else 0, or the code of the read.
[[nodiscard]] int ReadHpfsAllocSector(HpfsSectorSource& from, uint32_t lsn, uint8_t* into, int identityCode);

// The code-page information sector at lsn into `into`: inside the volume past its system area, its
// signature, and no more code pages than it has room for (else 1026). Else 0, or the code of the read.
[[nodiscard]] int ReadHpfsCodePageInfo(HpfsSectorSource& from, uint32_t lsn, uint8_t* into);
// The code-page data sector at lsn into `into`: inside the volume past its system area and its signature
// (else 1026). Else 0, or the code of the read.
[[nodiscard]] int ReadHpfsCodePageData(HpfsSectorSource& from, uint32_t lsn, uint8_t* into);
