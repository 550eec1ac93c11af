// The break signals: interrupt, termination and hang-up.
#pragma once

namespace sorvane::host {

// Routes SIGINT, SIGTERM and SIGHUP to handler. System calls are not restarted after it ran, so a
// blocking terminal read returns EINTR and the program sees the break at once.
void InstallBreakSignals(void (*handler)(int));

// The same with the engine's break kinds (engine/base/platform.h): SIGINT cancels the running operation,
// SIGTERM and SIGHUP cancel it and end the program.
void InstallBreakKinds(void (*handler)(int kind));

// A descriptor that becomes readable after each break signal once the signals are installed, for a program
// that waits for input in select or poll: it wakes that wait even when the signal came just before the wait
// began. It never blocks; whoever watches it reads it empty. -1 when it cannot be made.
int BreakWakeDescriptor();

}  // namespace sorvane::host
