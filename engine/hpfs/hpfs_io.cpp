#include "engine/hpfs/hpfs_io.h"

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"

namespace {

// Moves count sectors from first in pieces of at most kHpfsTransferSects.
template <class Buffer, class Transfer>
int InPieces(int handle, uint32_t first, uint32_t count, Buffer* buffer, Transfer transfer) {
  for (uint64_t done = 0; done < count;) {
    const uint32_t piece = count - done < kHpfsTransferSects ? static_cast<uint32_t>(count - done) : kHpfsTransferSects;
    if (first + done > 0xFFFFFFFFull) return kSectorNotFound;
    if (int rc = transfer(handle, static_cast<uint32_t>(first + done), buffer + done * 512, piece)) return rc;
    done += piece;
  }
  return kOk;
}

}  // namespace

int HpfsRead(int handle, uint32_t first, uint32_t count, uint8_t* buffer) {
  return InPieces(handle, first, count, buffer, kvLogRead);
}

int HpfsWrite(int handle, uint32_t first, uint32_t count, const uint8_t* buffer) {
  return InPieces(handle, first, count, buffer, kvLogWrite);
}
