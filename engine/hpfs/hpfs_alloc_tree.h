// The B+ trees that map a file's (or an extended-attribute value's) logical sectors to runs on the disk:
// the 8-byte header with its entries, held in an fnode or in an allocation sector, and the allocation
// sector itself.
#pragma once

#include <cstdint>

#include "engine/base/le.h"

constexpr uint32_t kAllocSectorSig = 0x37E40AAE;
constexpr uint32_t kTreeHeaderBytes = 8;
constexpr uint32_t kTreeLeafBytes = 12;
constexpr uint32_t kTreeNodeBytes = 8;
// The last node entry's key.
constexpr uint32_t kTreeLastKey = 0xFFFFFFFF;

// Header flags.
enum : uint8_t {
  kTreeNode = 0x80,            // the entries point to allocation sectors
  kTreeParentIsFnode = 0x20,
};

// Entries a tree's header holds when full: in an fnode 8 leaves or 12 nodes, in an allocation sector 40 or 60.
constexpr uint32_t HpfsTreeCapacity(bool inFnode, bool node) {
  return inFnode ? (node ? 12u : 8u) : (node ? 60u : 40u);
}

struct HpfsLeafEntry {
  uint32_t Logical;   // first sector of the run within the file
  uint32_t Count;
  uint32_t Physical;  // first sector of the run on the volume
};
struct HpfsNodeEntry {
  uint32_t Key;    // the first logical sector of the next subtree; kTreeLastKey in the last entry
  uint32_t Child;  // the allocation sector below
};

// A header and the entries after it, over the bytes of the structure that holds them.
class HpfsTree {
 public:
  explicit HpfsTree(uint8_t* header) : b_(header) {}
  uint8_t* Bytes() const { return b_; }

  uint8_t Flags() const { return b_[0]; }
  bool IsNode() const { return (b_[0] & kTreeNode) != 0; }
  uint8_t FreeEntries() const { return b_[4]; }
  uint8_t UsedEntries() const { return b_[5]; }
  uint16_t FirstFree() const { return GetLe16(b_, 6); }
  // Free plus used entries match what the holder has room for.
  bool CountsValid(bool inFnode) const {
    return static_cast<uint32_t>(FreeEntries()) + UsedEntries() == HpfsTreeCapacity(inFnode, IsNode());
  }

  HpfsLeafEntry Leaf(uint32_t i) const {
    const uint32_t at = kTreeHeaderBytes + i * kTreeLeafBytes;
    return {GetLe32(b_, at), GetLe32(b_, at + 4), GetLe32(b_, at + 8)};
  }
  HpfsNodeEntry Node(uint32_t i) const {
    const uint32_t at = kTreeHeaderBytes + i * kTreeNodeBytes;
    return {GetLe32(b_, at), GetLe32(b_, at + 4)};
  }

  // Sets flags, counts and first-free offset (8 + used x entry size).
  void SetHeader(uint8_t flags, uint8_t freeEntries, uint8_t usedEntries) {
    b_[0] = flags;
    b_[4] = freeEntries;
    b_[5] = usedEntries;
    const uint32_t entry = (flags & kTreeNode) != 0 ? kTreeNodeBytes : kTreeLeafBytes;
    PutLe16(b_, 6, static_cast<uint16_t>(kTreeHeaderBytes + usedEntries * entry));
  }
  void SetLeaf(uint32_t i, const HpfsLeafEntry& e) {
    const uint32_t at = kTreeHeaderBytes + i * kTreeLeafBytes;
    PutLe32(b_, at, e.Logical);
    PutLe32(b_, at + 4, e.Count);
    PutLe32(b_, at + 8, e.Physical);
  }
  void SetNode(uint32_t i, const HpfsNodeEntry& e) {
    const uint32_t at = kTreeHeaderBytes + i * kTreeNodeBytes;
    PutLe32(b_, at, e.Key);
    PutLe32(b_, at + 4, e.Child);
  }
  // Offsets (from the structure's start, given the header's) of the fields that point elsewhere.
  static uint32_t LeafPhysicalField(uint32_t headerOffset, uint32_t i) {
    return headerOffset + kTreeHeaderBytes + i * kTreeLeafBytes + 8;
  }
  static uint32_t NodeChildField(uint32_t headerOffset, uint32_t i) {
    return headerOffset + kTreeHeaderBytes + i * kTreeNodeBytes + 4;
  }

 private:
  uint8_t* b_;
};

// An allocation sector (1 sector): its own place, its parent (fnode or allocation sector) and a tree of 40
// leaves or 60 nodes.
class HpfsAllocSector {
 public:
  explicit HpfsAllocSector(uint8_t* bytes) : b_(bytes) {}
  uint8_t* Bytes() const { return b_; }

  bool SignatureValid() const { return GetLe32(b_, 0x00) == kAllocSectorSig; }
  uint32_t Self() const { return GetLe32(b_, 0x04); }
  uint32_t Parent() const { return GetLe32(b_, 0x08); }
  HpfsTree Tree() const { return HpfsTree(b_ + kTreeOffset); }

  void SetSignature() { PutLe32(b_, 0x00, kAllocSectorSig); }
  void SetSelf(uint32_t v) { PutLe32(b_, 0x04, v); }
  void SetParent(uint32_t v) { PutLe32(b_, 0x08, v); }

  static constexpr uint32_t kSelfField = 0x04;
  static constexpr uint32_t kParentField = 0x08;
  static constexpr uint32_t kTreeOffset = 0x0C;

 private:
  uint8_t* b_;
};
