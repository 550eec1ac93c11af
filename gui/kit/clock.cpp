/*
 * Reads the steady clock in whole milliseconds since its own epoch, which suits measuring
 * intervals only.
 */
#include "gui/kit/clock.h"

#include <chrono>

namespace sorvane::kit {

int64_t SteadyClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace sorvane::kit
