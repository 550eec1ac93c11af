/*
 * Builds the KV sector images for a conversion and an enlargement. Each places fixed fields, its
 * kind and the old type at fixed offsets and copies 51 bytes of a boot sector. The remaining
 * functions read, write or clear one sector through the kvLog calls on a handle.
 */
#include "engine/recovery/kv_sector.h"

#include <cstring>

#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {
// Bytes 11 to 61 of a boot sector: the parameter block and the extended fields.
constexpr size_t kBootFieldsFirst = 11;
// 11 + 51 = 62, so the copy covers bytes 11 through 61.
constexpr size_t kBootFieldsBytes = 51;
}  // namespace

void BuildKvConversionSector(uint8_t* sector, const KvConversionRecord& r) {
  std::memset(sector, 0, kSectorBytes);
  PutLe32(sector, 0x000, kKvSignature);
  PutLe32(sector, 0x004, kKvKindConversion);
  // Writing the state through SetKvConversionState lets later state changes update offsets 0x008
  // and 0x00A in place without rebuilding the sector.
  SetKvConversionState(sector, r.BootAreaIntact, r.HpfsState);
  PutLe32(sector, 0x00C, 0);
  PutLe32(sector, 0x010, r.ReservedSects);
  PutLe32(sector, 0x014, r.FirstRootSect);
  PutLe32(sector, 0x018, r.SuperCopySect);
  PutLe32(sector, 0x01C, r.SpareCopySect);
  PutU8(sector, 0x020, r.OldType);
  // The boot fields land at 0x021 to 0x053 (33 + 51 = 84).
  std::memcpy(sector + 0x021, r.FatBootSector + kBootFieldsFirst, kBootFieldsBytes);
  PutU8(sector, 0x1FE, 'K');
  PutU8(sector, 0x1FF, 'V');
}

void SetKvConversionState(uint8_t* sector, uint16_t bootAreaIntact, uint16_t hpfsState) {
  PutLe16(sector, 0x008, bootAreaIntact);
  PutLe16(sector, 0x00A, hpfsState);
}

void BuildKvEnlargementSector(uint8_t* sector, const KvEnlargementRecord& r) {
  std::memset(sector, 0, kSectorBytes);
  PutLe32(sector, 0x000, kKvSignature);
  PutLe32(sector, 0x004, kKvKindEnlargement);
  PutLe16(sector, 0x008, 0);
  PutU8(sector, 0x00A, r.OldType);
  PutU8(sector, 0x00B, r.OldFsKind);
  PutLe32(sector, 0x00C, r.OwnSect);
  PutLe32(sector, 0x010, r.OldVolumeSects);
  PutLe32(sector, 0x014, r.NewSize);
  // Here the boot fields land at 0x018 to 0x04A (24 + 51 = 75).
  std::memcpy(sector + 0x018, r.HpfsBootSector + kBootFieldsFirst, kBootFieldsBytes);
}

int ProbeKvSector(int handle, uint32_t sect, uint8_t* buffer) {
  // Any read error becomes kKvSectorBad, and the read's own code is dropped.
  return kvLogRead(handle, sect, buffer, 1) == kOk ? kOk : kKvSectorBad;
}

int WriteKvSector(int handle, uint32_t sect, const uint8_t* sector) { return kvLogWrite(handle, sect, sector, 1); }

int WriteKvSectorPastEnd(int handle, uint32_t newSize, uint8_t* sector) {
  // newSize 0 is refused because newSize - 1 would wrap to 0xFFFFFFFF.
  if (newSize == 0) return kBadArgument;
  pi* p = nullptr;
  if (int rc = kvLogGetPi(handle, &p)) return rc;
  const uint32_t oldSize = p->NumSects;
  // NumSects is widened only for the write and its read-back, then restored whatever they return.
  // With newSize 2048, sector 2047 is written, then read back into the caller's buffer.
  p->NumSects = newSize;
  int rc = kvLogWrite(handle, newSize - 1, sector, 1);
  if (rc == kOk) rc = kvLogRead(handle, newSize - 1, sector, 1);
  p->NumSects = oldSize;
  return rc;
}

int ClearKvSector(int handle, uint32_t sect) {
  HeapBlock<uint8_t> zeros;
  // An allocation failure returns its own code, and nothing is written.
  if (int rc = zeros.Allocate(kSectorBytes)) return rc;
  std::memset(zeros.get(), 0, kSectorBytes);
  return kvLogWrite(handle, sect, zeros.get(), 1);
}
