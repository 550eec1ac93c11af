/*
 * The event queue, a bounded deque the display feeds through Input and the timers feed through
 * Put. Get drives everything: each round lets the display hand over pending input, then queues the
 * due timer ticks, then takes the front event. When the queue is empty it blocks in the display
 * until the nearest timer is due. Timers live in a vector, and ticks of objects that are gone are
 * dropped before anything is queued.
 */
#include "gui/kit/event_manager.h"

#include <algorithm>
#include <limits>

#include "gui/kit/clock.h"

namespace sorvane::kit {

EventManager::EventManager(Display& display, std::size_t capacity) : display_(display), capacity_(capacity) {
  // Registers itself as the display's sink, so native input arrives here through Input.
  display_.SetSink(this);
}

// Unregisters, so the display cannot call into a destroyed manager.
EventManager::~EventManager() { display_.SetSink(nullptr); }

bool EventManager::Put(const Event& event, bool atFront) {
  // At capacity the new event is lost, whether it goes to the front or the back.
  if (queue_.size() >= capacity_) return false;
  if (atFront) {
    queue_.push_front(event);
  } else {
    queue_.push_back(event);
  }
  return true;
}

bool EventManager::Holds(int type) const {
  return std::any_of(queue_.begin(), queue_.end(), [type](const Event& e) { return e.type == type; });
}

void EventManager::RequestExit() {
  // Only the first request queues an exit event.
  if (exitRequested_) return;
  exitRequested_ = true;
  Event exit;
  exit.type = kEventExit;
  // Room is made for it: it must not be lost to a full queue.
  if (queue_.size() >= capacity_) queue_.pop_back();
  queue_.push_front(exit);
}

int EventManager::Get(Event* event, bool wait) {
  for (;;) {
    // Poll may call Input and so Put, before the queue is looked at.
    display_.Poll();
    FireDueTimers();
    if (!queue_.empty()) {
      *event = queue_.front();
      queue_.pop_front();
      return kGot;
    }
    if (!wait) return kEmpty;
    // The wait lasts until the nearest timer, or without limit when there is none; false means
    // nothing can ever arrive.
    if (!display_.Wait(MsToNextTimer())) return kNoInput;
  }
}

int EventManager::StartTimer(const Handle<Object>& target, int eventType, int firstMs, int intervalMs) {
  const int id = nextTimerId_++;
  // Negative delays count as 0, so a negative first fires on the next Get. Ids count up from 1 and
  // are never reused.
  timers_.push_back({id, target, eventType, TheClock().NowMs() + std::max(firstMs, 0), std::max(intervalMs, 0)});
  return id;
}

void EventManager::StopTimer(int id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

bool EventManager::TimerRunning(int id) const {
  return std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
}

void EventManager::FireDueTimers() {
  const int64_t now = TheClock().NowMs();
  // Timers whose target is gone are dropped before anything fires.
  std::erase_if(timers_, [](const Timer& t) { return !t.target; });
  for (size_t i = 0; i < timers_.size();) {
    Timer& timer = timers_[i];
    if (timer.due > now) {
      ++i;
      continue;
    }
    Event tick = TargetedEvent(timer.type, timer.target);
    // A tick that finds the queue full is lost, but the timer keeps running.
    Put(tick);
    if (timer.interval == 0) {
      timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A late timer ticks once and then keeps its rhythm from now on.
    timer.due = std::max(timer.due + timer.interval, now + 1);
    ++i;
  }
}

int EventManager::MsToNextTimer() {
  // -1 makes the display wait with no timeout.
  if (timers_.empty()) return -1;
  const int64_t now = TheClock().NowMs();
  int64_t soonest = std::numeric_limits<int64_t>::max();
  for (const Timer& t : timers_) soonest = std::min(soonest, t.due);
  // An overdue timer gives 0, so Wait returns at once; far timers are capped to int.
  return static_cast<int>(std::clamp<int64_t>(soonest - now, 0, std::numeric_limits<int>::max()));
}

void EventManager::SetPointer(int image) {
  // Remembered so Pointer can answer without asking the display.
  pointer_ = image;
  display_.SetPointer(image);
}

}  // namespace sorvane::kit
