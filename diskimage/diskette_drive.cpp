/*
 * Maps the errno of a failed write onto flopwrite's error codes; any errno not listed becomes the
 * general failure.
 */
#include "diskimage/diskette_drive.h"

#include <cerrno>

namespace flopwrite {

int WriteErrorFromErrno(int err) {
  switch (err) {
    case EROFS:
    case EACCES:
    case EPERM: return kErrWriteProtect;
    case ENOMEDIUM:
    case ENXIO: return kErrNotReady;
    case ENOSPC:
    case EFBIG:
    case EINVAL: return kErrSectorNotFound;
    case EIO: return kErrWriteFault;
    default: return kErrGeneralFailure;
  }
}

}  // namespace flopwrite
