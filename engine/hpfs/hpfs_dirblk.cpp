#include "engine/hpfs/hpfs_dirblk.h"

#include "engine/api/result_codes.h"

int HpfsDirEntryAt(const uint8_t* dirblk, uint32_t offset, uint32_t end, HpfsDirEntry* e) {
  if (end > kDirblkBytes || offset > end || end - offset < kDirEntryMinBytes) return kHpfsDirEntryCorrupt;
  const uint8_t* b = dirblk + offset;
  const uint32_t length = GetLe16(b, 0x00);
  if (length < kDirEntryMinBytes || length > kDirEntryMaxBytes || length % 4 != 0 || length > end - offset) {
    return kHpfsDirEntryCorrupt;
  }
  e->Offset = offset;
  e->Length = static_cast<uint16_t>(length);
  e->Flags = b[0x02];
  e->Attributes = b[0x03];
  e->Fnode = GetLe32(b, 0x04);
  e->WriteTime = GetLe32(b, 0x08);
  e->FileSize = GetLe32(b, 0x0C);
  e->AccessTime = GetLe32(b, 0x10);
  e->CreateTime = GetLe32(b, 0x14);
  e->EaSize = GetLe32(b, 0x18);
  e->CodePage = b[0x1D];
  e->NameLength = b[0x1E];
  e->Name = b + kDirEntryNameField;
  // The name and the down pointer must fit; an entry may be longer than they need (room the file system
  // keeps for other data).
  if (HpfsDirEntryBytes(e->NameLength, e->HasDown()) > length) return kHpfsDirEntryCorrupt;
  e->Down = e->HasDown() ? GetLe32(b, length - 4) : 0;
  return kOk;
}

void SetHpfsDirEntryDown(uint8_t* dirblk, const HpfsDirEntry& entry, uint32_t down) {
  PutLe32(dirblk, entry.Offset + entry.Length - 4u, down);
}
