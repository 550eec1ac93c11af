#include "engine/host/break_signals.h"

#include <signal.h>

#include <initializer_list>

namespace sorvane::host {

void InstallBreakSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

}  // namespace sorvane::host
