#include "engine/table/unformatted_type.h"

#include "engine/api/result_codes.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/table_edit.h"

namespace {
uint8_t FatTypeBySize(uint32_t sectors) {
  if (sectors < 0x8000) return 0x01;
  if (sectors < 0x10000) return 0x04;
  return 0x06;
}
}  // namespace

int FixUnformattedType(pi* p) {
  if ((p->Flags & kPiUnformatted) == 0) return kOk;
  const bool pastCyl1024 = PiEnd(*p) > p->Disk->Cyl1024Sect;
  if (p->FsKind == kKindFat && pastCyl1024) {
    uint8_t type = (p->SysType == 0x01 || p->SysType == 0x04 || p->SysType == 0x06) ? 0x07 : 0x17;
    int rc = SetTypeByte(p, type, kKindHpfs);
    if (rc == kOk) rc = SetAllowedOps(p);
    return rc;
  }
  if (p->FsKind == kKindHpfs && !pastCyl1024) {
    uint8_t type = static_cast<uint8_t>(FatTypeBySize(p->NumSects) | (p->SysType == 0x17 ? 0x10 : 0));
    int rc = SetTypeByte(p, type, kKindFat);
    if (rc == kOk) rc = SetAllowedOps(p);
    return rc;
  }
  if (p->FsKind == kKindFat) {
    uint8_t type = static_cast<uint8_t>(FatTypeBySize(p->NumSects) | (p->SysType & 0x10));
    if (type != p->SysType) return SetTypeByte(p, type, kKindFat);
  }
  return kOk;
}
