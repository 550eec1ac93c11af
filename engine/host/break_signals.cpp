#include "engine/host/break_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "engine/base/platform.h"

namespace sorvane::host {
namespace {

// The handler of the break signals, and the engine's, called with the kind of each break signal.
void (*volatile signalHandler)(int) = nullptr;
void (*volatile kindHandler)(int) = nullptr;
// The wake pipe: read end, write end.
int wakePipe[2] = {-1, -1};

void MakeWakePipe() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void OnBreakSignal(int signalNumber) {
  const int savedErrno = errno;
  if (void (*handler)(int) = signalHandler) handler(signalNumber);
  // A full pipe already wakes its reader.
  if (wakePipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

void TellBreakKind(int signalNumber) {
  if (void (*handler)(int) = kindHandler) handler(signalNumber == SIGINT ? kBreakCancel : kBreakEnd);
}

}  // namespace

void InstallBreakSignals(void (*handler)(int)) {
  MakeWakePipe();
  signalHandler = handler;
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

void InstallBreakKinds(void (*handler)(int)) {
  kindHandler = handler;
  InstallBreakSignals(TellBreakKind);
}

int BreakWakeDescriptor() {
  MakeWakePipe();
  return wakePipe[0];
}

}  // namespace sorvane::host
