/*
 * Each of SIGINT, SIGTERM and SIGHUP only records its number in breakSignal while a BreakGuard
 * lives; the guard's destructor puts back the actions saved when it installed them.
 */
#include "diskimage/break_flag.h"

#include <signal.h>

#include <array>

namespace flopwrite {
namespace {

volatile sig_atomic_t breakSignal = 0;
constexpr std::array<int, 3> kBreakSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, 3> previousActions;

void OnBreak(int signalNumber) { breakSignal = signalNumber; }

}  // namespace

BreakGuard::BreakGuard() {
  // Clears a break left from an earlier guard, so it does not stop the new run.
  breakSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kBreakSignals.size(); ++i) sigaction(kBreakSignals[i], &action, &previousActions[i]);
}

BreakGuard::~BreakGuard() {
  for (std::size_t i = 0; i < kBreakSignals.size(); ++i) sigaction(kBreakSignals[i], &previousActions[i], nullptr);
}

int BreakSignal() { return breakSignal; }

}  // namespace flopwrite
