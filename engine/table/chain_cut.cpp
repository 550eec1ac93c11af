/*
 * Adds one logical record of unknown kind over the extended partition from a given sector to its
 * end, clamped to the disk size, so the space behind a chain that cannot be followed stays listed
 * as occupied.
 */
#include "engine/table/chain_cut.h"

#include <algorithm>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/table/partition_list.h"

int CutEpbrChain(pi* extended, uint64_t from) {
  DiskInfo* disk = extended->Disk;
  const uint64_t end = std::min(PiEnd(*extended), DiskTotalSects(*disk));
  if (from >= end) return kOk;
  DebugPrint("EPBR chain cut at %lu: sectors up to %lu are held as unknown\n", static_cast<unsigned long>(from),
             static_cast<unsigned long>(end));
  pi* p = nullptr;
  if (int rc = AllocPi(disk, &p)) return rc;
  p->Flags = kPiLogical | kPiClassified;
  p->Flags2 = kPi2ChainCut;
  p->StartSect = static_cast<uint32_t>(from);
  // For example, from 5000 with the end at 8000, the record covers 3000 sectors.
  p->NumSects = p->UsedSects = p->MaxSects = static_cast<uint32_t>(end - from);
  p->FileCount = 1;
  p->FsKind = kKindUnknown;
  SetGridFields(p);
  InsertPi(disk, p);
  return kOk;
}
