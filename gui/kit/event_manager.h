// The kit's one event queue, with the display's input and the timers behind it. Get without waiting
// answers at once; Get with waiting lets the display block until input arrives or a timer is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event.h"

namespace sorvane::kit {

class Clock;

class EventManager : public InputSink {
 public:
  static constexpr std::size_t kDefaultCapacity = 100;
  // Answers of Get.
  static constexpr int kGot = 0;
  static constexpr int kEmpty = 1;    // no event (without waiting)
  static constexpr int kNoInput = 2;  // waiting can never bring an event

  explicit EventManager(Display& display, std::size_t capacity = kDefaultCapacity);
  ~EventManager() override;

  // Puts an event behind the queued ones, or before them; false (and the event dropped) when full.
  bool Put(const Event& event, bool atFront = false);
  int Get(Event* event, bool wait);
  std::size_t Count() const { return queue_.size(); }
  // Whether an event of the type is queued.
  bool Holds(int type) const;
  // Ends the program from outside its windows: an exit event goes in front of the queue, and from now on no
  // modal window waits for an answer.
  void RequestExit();
  bool ExitRequested() const { return exitRequested_; }

  // A timer puts an event of the type, targeted at the object, first after firstMs and then every
  // intervalMs (0: once). A tick whose target is gone is never queued.
  int StartTimer(const Handle<Object>& target, int eventType, int firstMs, int intervalMs);
  void StopTimer(int id);
  bool TimerRunning(int id) const;

  void SetPointer(int image);
  int Pointer() const { return pointer_; }
  Display& TheDisplay() { return display_; }
  Clock& TheClock() { return display_.TheClock(); }

  void Input(const Event& event) override { Put(event); }

 private:
  struct Timer {
    int id;
    Handle<Object> target;
    int type;
    int64_t due;
    int interval;
  };
  void FireDueTimers();
  int MsToNextTimer();

  Display& display_;
  std::size_t capacity_;
  std::deque<Event> queue_;
  std::vector<Timer> timers_;
  int nextTimerId_ = 1;
  int pointer_ = kPointerNormal;
  bool exitRequested_ = false;
};

}  // namespace sorvane::kit
