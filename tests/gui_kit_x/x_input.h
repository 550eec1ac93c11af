// Real input for the X tests: xdotool run while the program under test keeps working, and bounded waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace sorvane::kit::testing {

// Calls step (or pauses briefly without one) until done() holds or the time is up (by default only a hung
// program reaches it); answers whether it held.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step,
             std::chrono::milliseconds limit = kHungAfter);

// Runs xdotool with the arguments, calling step while it works (a kit in this process keeps dispatching);
// true when it ran and succeeded in time.
bool Xdotool(std::vector<std::string> args, const std::function<void()>& step = {});

}  // namespace sorvane::kit::testing
