// The fnode (1 sector) of a file or directory: its name's start, its parent, its extended attributes and the
// tree of its data (for a directory, the one leaf that names its top dirblk).
#pragma once

#include <cstdint>

#include "engine/base/le.h"
#include "engine/hpfs/hpfs_alloc_tree.h"

constexpr uint32_t kFnodeSig = 0xF7E40AAE;
// Where the extended attributes kept inside an fnode may start, and the end of that area.
constexpr uint32_t kFnodeEaAreaFirst = 0xC4;
constexpr uint32_t kFnodeEaAreaEnd = 512;
// Fnode +0x36 when the outside extended attributes are described by an allocation sector.
constexpr uint8_t kFnodeEaInTree = 2;

class HpfsFnode {
 public:
  explicit HpfsFnode(uint8_t* bytes) : b_(bytes) {}
  uint8_t* Bytes() const { return b_; }

  bool SignatureValid() const { return GetLe32(b_, 0x00) == kFnodeSig; }
  uint8_t NameLength() const { return b_[0x0C]; }
  const uint8_t* Name15() const { return b_ + 0x0D; }
  uint32_t Parent() const { return GetLe32(b_, 0x1C); }
  // Bytes of the access-control list kept inside the fnode, ahead of its extended attributes.
  uint16_t AclInsideSize() const { return GetLe16(b_, 0x28); }
  uint32_t EaOutsideSize() const { return GetLe32(b_, 0x2C); }
  uint32_t EaOutsideLsn() const { return GetLe32(b_, 0x30); }
  uint16_t EaInsideSize() const { return GetLe16(b_, 0x34); }
  bool EaOutsideIsTree() const { return b_[0x36] == kFnodeEaInTree; }
  uint8_t DirFlag() const { return b_[0x37]; }
  HpfsTree Tree() const { return HpfsTree(b_ + kTreeOffset); }
  // A directory's top dirblk: the physical sector of the tree's one leaf.
  uint32_t TopDirblk() const { return GetLe32(b_, kTopDirblkField); }
  uint32_t FileSize() const { return GetLe32(b_, 0xA0); }
  uint32_t NeedEas() const { return GetLe32(b_, 0xA4); }
  uint16_t EaInsideOffset() const { return GetLe16(b_, 0xB8); }
  // Where the extended attributes kept inside the fnode begin: behind its access-control list.
  uint32_t EaInsideFirst() const { return static_cast<uint32_t>(EaInsideOffset()) + AclInsideSize(); }

  void SetSignature() { PutLe32(b_, 0x00, kFnodeSig); }
  void SetParent(uint32_t v) { PutLe32(b_, 0x1C, v); }
  void SetEaOutside(uint32_t size, uint32_t lsn, bool tree) {
    PutLe32(b_, 0x2C, size);
    PutLe32(b_, 0x30, lsn);
    b_[0x36] = tree ? kFnodeEaInTree : 0;
  }
  void SetEaOutsideLsn(uint32_t lsn) { PutLe32(b_, 0x30, lsn); }
  void SetEaOutsideTree(uint32_t lsn) {
    PutLe32(b_, 0x30, lsn);
    b_[0x36] = kFnodeEaInTree;
  }
  void SetTopDirblk(uint32_t v) { PutLe32(b_, kTopDirblkField, v); }

  static constexpr uint32_t kParentField = 0x1C;
  static constexpr uint32_t kEaOutsideLsnField = 0x30;
  static constexpr uint32_t kTreeOffset = 0x38;
  static constexpr uint32_t kTopDirblkField = 0x48;

 private:
  uint8_t* b_;
};
