// Time for the kit's timers, auto-repeat and double clicks, in milliseconds. Tests inject a clock they
// move by hand.
#pragma once

#include <cstdint>

namespace sorvane::kit {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() const = 0;
};

// The machine's monotonic clock.
class SteadyClock : public Clock {
 public:
  int64_t NowMs() const override;
};

// A clock that only moves when told to.
class ManualClock : public Clock {
 public:
  int64_t NowMs() const override { return now_; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 0;
};

}  // namespace sorvane::kit
