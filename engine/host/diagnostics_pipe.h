// The diagnostics channel: a named pipe that an outside monitor may listen on.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sorvane::host {

// $KVPIPE, else $XDG_RUNTIME_DIR/KVPIPE, else empty (no channel).
std::string DiagnosticsPipePath();

struct PipeWait {
  std::chrono::milliseconds Step{250};   // between tries while the pipe is full
  std::chrono::milliseconds Limit{2000}; // after which the line is dropped
};

// Writes line to the FIFO at path when it exists, is a FIFO of the running user that no other user may
// write to, and has a reader; a full pipe is tried
// again every wait.Step until wait.Limit has passed. Opens and closes the pipe on every call so a
// monitor can come and go. Never raises SIGPIPE. True when the whole line was written.
bool WriteToDiagnosticsPipe(const std::string& path, std::string_view line, PipeWait wait = {});

}  // namespace sorvane::host
