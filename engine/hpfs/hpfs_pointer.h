// A pointer field inside an HPFS structure held in memory (the holder), with what a move needs to rewrite
// it: the holder's place and length on the volume.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/le.h"

struct HpfsHolder {
  uint32_t Lsn;
  uint32_t Sects;
  uint8_t* Bytes;
};

struct HpfsPointer {
  HpfsHolder Holder;
  uint32_t Field;  // byte offset of the 32-bit pointer in the holder
  // Writes the holder back when it does not lie in one run of sectors (an attribute list spread over the
  // runs of a tree); empty: Holder.Sects sectors from Holder.Lsn.
  std::function<int()> WriteBack = {};

  uint32_t Get() const { return GetLe32(Holder.Bytes, Field); }
  void Set(uint32_t lsn) const { PutLe32(Holder.Bytes, Field, lsn); }
};
