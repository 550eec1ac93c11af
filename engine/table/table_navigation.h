// Finding records in a disk's list by place and class.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Classes of FindPiInRange; a mask combines them.
enum : uint32_t {
  kClassPrimary = 1,
  kClassExtended = 2,
  kClassEpbr = 4,
  kClassLogical = 8,
  kClassFree = 16,
  kClassFirstAnywhere = 0x80000000u,  // the first pi of the classes wherever it lies
};

uint32_t PiClass(const pi* p);
pi* PrevPi(pi* p, bool skipFree);
pi* PrevEpbrPi(pi* p);
pi* NextEpbrPi(pi* p);
uint32_t LogicalChainSize(pi* extended);
pi* FindPiInRange(pi* from, uint32_t low, uint32_t high, uint32_t mask);
