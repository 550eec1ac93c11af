// errno values as the engine's device result codes.
#pragma once

namespace sorvane::host {

// writing tells a write fault from a read fault for EIO. Unknown values become 10000 + errno.
int DeviceCodeFromErrno(int error, bool writing);

// Prints "<path>: <reason>" on a line of its own to the standard error stream.
void ReportDiskProblem(const char* path, const char* reason);

}  // namespace sorvane::host
