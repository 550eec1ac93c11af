/*
 * Picks the type byte an unformatted partition should carry for a given place and size, and writes
 * it when it differs.
 */
#include "engine/table/unformatted_type.h"

#include "engine/api/result_codes.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/table_edit.h"

namespace {
uint8_t FatTypeBySize(uint64_t sectors) {
  // For example, 40000 sectors is at least 0x8000 but below 0x10000, so the type is 0x04.
  if (sectors < 0x8000) return 0x01;
  if (sectors < 0x10000) return 0x04;
  return 0x06;
}
}  // namespace

PartitionType TypeAtPlace(const pi* p, uint64_t start, uint64_t sects) {
  const PartitionType own{p->SysType, p->FsKind};
  if ((p->Flags & kPiUnformatted) == 0) return own;
  const bool pastCyl1024 = start + sects > p->Disk->Cyl1024Sect;
  if (p->FsKind == kKindFat && pastCyl1024) {
    const bool fatType = p->SysType == 0x01 || p->SysType == 0x04 || p->SysType == 0x06;
    return {static_cast<uint8_t>(fatType ? 0x07 : 0x17), kKindHpfs};
  }
  if (p->FsKind == kKindHpfs && !pastCyl1024) {
    // The 0x10 bit is set only when the old type was 0x17; for example, 0x17 with 40000 sectors
    // gives 0x14.
    return {static_cast<uint8_t>(FatTypeBySize(sects) | (p->SysType == 0x17 ? 0x10 : 0)), kKindFat};
  }
  if (p->FsKind == kKindFat) return {static_cast<uint8_t>(FatTypeBySize(sects) | (p->SysType & 0x10)), kKindFat};
  return own;
}

int FixUnformattedType(pi* p) {
  const PartitionType to = TypeAtPlace(p, p->StartSect, p->NumSects);
  if (to == PartitionType{p->SysType, p->FsKind}) return kOk;
  const bool kindChanges = to.Kind != p->FsKind;
  int rc = SetTypeByte(p, to.Type, to.Kind);
  // Allowed operations are recomputed only when the kind changed, and only after the type write
  // succeeded.
  if (rc == kOk && kindChanges) rc = SetAllowedOps(p);
  return rc;
}
