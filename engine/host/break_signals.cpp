#include "engine/host/break_signals.h"

#include <signal.h>

#include <initializer_list>

#include "engine/platform.h"

namespace sorvane::host {
namespace {

// The engine's break handler, called with the kind of each break signal.
void (*volatile kindHandler)(int) = nullptr;

void TellBreakKind(int signalNumber) {
  if (void (*handler)(int) = kindHandler) handler(signalNumber == SIGINT ? kBreakCancel : kBreakEnd);
}

}  // namespace

void InstallBreakSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

void InstallBreakKinds(void (*handler)(int)) {
  kindHandler = handler;
  InstallBreakSignals(TellBreakKind);
}

}  // namespace sorvane::host
