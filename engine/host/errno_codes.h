// errno values as the engine's device result codes.
#pragma once

namespace sorvane::host {

// writing tells a write fault from a read fault for EIO. Unknown values become 10000 + errno.
[[nodiscard]] int DeviceCodeFromErrno(int error, bool writing);

// Tells the user "<path>: <reason>" through the front end's notice sink.
void ReportDiskProblem(const char* path, const char* reason);

}  // namespace sorvane::host
