/*
 * Decodes one extended-attribute entry from a list and checks that it fits within the list's end
 * bytes.
 */
#include "engine/hpfs/hpfs_ea_list.h"

#include "engine/api/result_codes.h"

int HpfsEaEntryAt(const uint8_t* list, uint32_t offset, uint32_t end, HpfsEaEntry* e) {
  // The first test keeps end - offset from wrapping below zero.
  if (offset > end || end - offset < 4) return kEaInvalid;
  const uint8_t* b = list + offset;
  e->Offset = offset;
  e->Flags = b[0];
  e->NameLength = b[1];
  e->ValueLength = GetLe16(b, 2);
  e->Size = kEaEntryHeaderBytes + e->NameLength + e->ValueLength;
  // The value follows the 4 header bytes, the name and its zero byte, so a name length of 3 puts
  // it at offset + 8.
  e->ValueOffset = offset + 4 + e->NameLength + 1;
  e->IndirectLength = 0;
  e->IndirectLsn = 0;
  // Passing this test also keeps the 8 indirect bytes read below inside the list.
  if (e->Size > end - offset) return kEaInvalid;
  if (e->Indirect()) {
    if (e->ValueLength != kEaIndirectValueBytes) return kEaInvalid;
    e->IndirectLength = GetLe32(list, e->ValueOffset);
    e->IndirectLsn = GetLe32(list, e->ValueOffset + 4);
  }
  return kOk;
}
