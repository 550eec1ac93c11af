// Ctrl-C, termination and hang-up only set a flag; flopwrite looks at it between tracks and while it
// waits for a key, and then ends through its clean-up.
#pragma once

namespace flopwrite {

// Installs the handlers (without restarting interrupted calls) for as long as the guard lives.
class BreakGuard {
 public:
  BreakGuard();
  ~BreakGuard();
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;
};

// The number of the signal that asked to stop, or 0.
int BreakSignal();

}  // namespace flopwrite
