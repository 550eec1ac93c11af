/*
 * Maps errno values onto the engine's device result codes, and passes disk complaints to the front
 * end's notice sink.
 */
#include "engine/host/errno_codes.h"

#include <cerrno>
#include <string>

#include "engine/api/notices.h"
#include "engine/api/result_codes.h"

namespace sorvane::host {

int DeviceCodeFromErrno(int error, bool writing) {
  switch (error) {
    case 0:
      return kOk;
    case ENOENT:
      return kUnknownUnit;
    case EACCES:
    case EPERM:
      return kDiskInaccessible;
    case EROFS:
      return kWriteProtected;
    case EIO:
      return writing ? kWriteFault : kReadFault;
    case ENOMEDIUM:
    case ENXIO:
      return kNotReady;
    case EBUSY:
      return kLockViolation;
    default:
      // Every errno without a case of its own lands above kSystemCodeBase, so distinct errno
      // values stay distinct codes.
      return kSystemCodeBase + error;
  }
}

void ReportDiskProblem(const char* path, const char* reason) {
  Notify(Notice::DiskProblem, std::string(path) + ": " + reason);
}

}  // namespace sorvane::host
