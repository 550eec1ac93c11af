#include "engine/host/diagnostics_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "engine/host/unique_fd.h"

namespace sorvane::host {
namespace {

// Keeps a write to a pipe whose reader left from ending the program: SIGPIPE is blocked around the
// write, and one that the write raised is taken off again before the old mask returns.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &oldMask_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      int taken = 0;
      sigwait(&pipeOnly_, &taken);  // returns at once: the signal is pending
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipeOnly_;
  sigset_t oldMask_;
  bool wasPending_ = false;
};

// A FIFO of the running user that no other user may write to. One that someone else made or can write
// to could be theirs to read: the log lines would go to them.
bool IsOwnFifo(const struct stat& s) {
  return S_ISFIFO(s.st_mode) && s.st_uid == geteuid() && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string DiagnosticsPipePath() {
  const char* named = std::getenv("KVPIPE");
  if (named != nullptr && named[0] != '\0') return named;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && runtimeDir[0] != '\0') return std::string(runtimeDir) + "/KVPIPE";
  return {};
}

bool WriteToDiagnosticsPipe(const std::string& path, std::string_view line, PipeWait wait) {
  if (path.empty()) return false;
  // Never open anything but the user's own FIFO, and never one that a link leads to.
  struct stat before {};
  if (lstat(path.c_str(), &before) != 0 || !IsOwnFifo(before)) return false;
  // Without a reader the open fails at once (ENXIO) instead of waiting for one.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  struct stat opened {};
  if (fstat(fd.Get(), &opened) != 0 || !IsOwnFifo(opened)) return false;

  SigpipeGuard guard;
  const auto deadline = std::chrono::steady_clock::now() + wait.Limit;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t done = write(fd.Get(), line.data() + written, line.size() - written);
    if (done > 0) {
      written += static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(wait.Step, deadline - now));
      continue;
    }
    return false;  // the reader left (EPIPE) or the pipe failed
  }
  return true;
}

}  // namespace sorvane::host
