/*
 * Keeps the top-level windows in a front-first list and routes every event to one of them. Each
 * entry pairs a window with the ownership the manager holds, if it holds any. Add and Show put a
 * window in front, BringToFront reorders the list, and Take removes a window; each passes the
 * former front to Activate, which sends kEventNotCurrent and kEventCurrent and drops a temporary
 * window that lost the front. Dispatch counts its nesting in depth_, and objects handed to Retire
 * are destroyed only after the outermost dispatch returns. A mouse press records its window in
 * pointerHolder_ until the release.
 */
#include "gui/kit/window_manager.h"

#include <algorithm>

#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/window.h"

namespace sorvane::kit {

namespace {

// IndexOf answers this for a window not in the list; no real index can reach it.
constexpr std::size_t kNotHere = static_cast<std::size_t>(-1);

// Searches depth-first in child order: each child is tested before the children of a nested
// window, so the first match in that order wins; null when none matches.
Object* FindByNumber(Window& window, int number) {
  for (const auto& child : window.Children()) {
    if (child->NumberId() == number) return child.get();
    if (auto* inner = dynamic_cast<Window*>(child.get())) {
      if (Object* found = FindByNumber(*inner, number)) return found;
    }
  }
  return nullptr;
}

// An answer no handler claimed counts as done, so callers of Dispatch never see kAnswerUnhandled;
// every other answer passes through.
int Settled(int answer) { return answer == kAnswerUnhandled ? kAnswerDone : answer; }

}  // namespace

WindowManager::WindowManager(Display& display, EventManager& events) : display_(display), events_(events) {}

WindowManager::~WindowManager() {
  // The back-pointer is cleared before entries_.clear() destroys the owned windows; windows added
  // with Show are only unmapped, never destroyed here.
  for (Entry& entry : entries_) {
    entry.window->manager_ = nullptr;
    display_.Unmap(*entry.window);
  }
  entries_.clear();
  retired_.clear();
}

std::size_t WindowManager::IndexOf(const Window* window) const {
  // A linear search by address; index 0 is the front window.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].window == window) return i;
  }
  return kNotHere;
}

// A null window is never held.
bool WindowManager::Contains(const Window* window) const { return window && IndexOf(window) != kNotHere; }

Window* WindowManager::Front() const { return entries_.empty() ? nullptr : entries_.front().window; }

Window* WindowManager::Find(std::string_view identifier) const {
  for (const Entry& entry : entries_) {
    // The search runs front to back, so of two windows with the same identifier the frontmost is
    // answered.
    if (entry.window->Identifier() == identifier) return entry.window;
  }
  return nullptr;
}

Handle<Window> WindowManager::Add(std::unique_ptr<Window> window) {
  // The reference is taken before the pointer moves into the entry, and the old front is read
  // before the insert so Activate can tell the two apart.
  Window& added = *window;
  Window* previous = Front();
  added.manager_ = this;
  added.Layout();
  entries_.insert(entries_.begin(), Entry{&added, std::move(window)});
  // An invisible window still joins the list and becomes current; it only stays off the screen.
  if (added.Visible()) display_.Map(added);
  Activate(previous);
  return added.SelfAs<Window>();
}

void WindowManager::Show(Window& window) {
  // A window already held is only reordered and keeps whatever ownership its entry has.
  const std::size_t index = IndexOf(&window);
  if (index != kNotHere) {
    BringToFront(index);
    return;
  }
  Window* previous = Front();
  window.manager_ = this;
  window.Layout();
  // No ownership: Take answers null for this window, so Subtract hands nothing back and Destroy
  // removes it without destroying it.
  entries_.insert(entries_.begin(), Entry{&window, nullptr});
  if (window.Visible()) display_.Map(window);
  Activate(previous);
}

void WindowManager::BringToFront(std::size_t index) {
  // Already in front, so no events are sent.
  if (index == 0) return;
  Window* previous = Front();
  // The entry moves whole, so its ownership travels with it.
  Entry entry = std::move(entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  entries_.insert(entries_.begin(), std::move(entry));
  Activate(previous);
}

void WindowManager::Activate(Window* previous) {
  Window* now = Front();
  if (previous == now) return;
  // When Take calls this, previous has already left the list, so only the new front is told.
  if (previous && Contains(previous)) {
    previous->HandleEvent(TargetedEvent(kEventNotCurrent, previous->Self()));
    previous->RequestPaint();
    // A temporary window that loses the front is taken away with kEventRemoved and handed to the
    // deferred destruction.
    if (previous->AdvancedFlags() & kAdvancedTemporary) {
      if (auto owned = Take(*previous, true)) Retire(std::move(owned));
    }
  }
  // Read again because the handlers above may have added, removed or reordered windows.
  now = Front();
  if (now) {
    if (now->Visible()) display_.Raise(*now);
    now->HandleEvent(TargetedEvent(kEventCurrent, now->Self()));
    now->RequestPaint();
  }
}

std::unique_ptr<Window> WindowManager::Take(Window& window, bool announce) {
  if (IndexOf(&window) == kNotHere) return nullptr;
  if (announce) window.HandleEvent(TargetedEvent(kEventRemoved, window.Self()));
  // The kEventRemoved handler may itself remove or reorder windows, so the index is looked up
  // again, and wasFront is judged only after that.
  const std::size_t index = IndexOf(&window);
  if (index == kNotHere) return nullptr;
  const bool wasFront = index == 0;
  // This is null for a window added with Show.
  std::unique_ptr<Window> owned = std::move(entries_[index].owned);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  display_.Unmap(window);
  window.manager_ = nullptr;
  window.moving_ = false;
  // A drag that started in this window loses its capture.
  if (pointerHolder_.Refers(&window)) pointerHolder_ = {};
  if (wasFront) Activate(&window);
  return owned;
}

std::unique_ptr<Window> WindowManager::Subtract(Window& window) { return Take(window, true); }

void WindowManager::Destroy(Window& window) {
  // For a window added with Show, Take answers null, so the window is removed but not destroyed.
  if (auto owned = Take(window, true)) Retire(std::move(owned));
}

void WindowManager::Retire(std::unique_ptr<Object> object) {
  if (!object) return;
  retired_.push_back(std::move(object));
  // Inside a dispatch the object waits for Dispatch to reap it; outside one it goes at once.
  if (depth_ == 0) Reap();
}

void WindowManager::Reap() {
  while (!retired_.empty()) {
    // The list is moved out before destruction, so any object a destructor retires lands in a
    // fresh retired_; the loop repeats until a batch retires nothing more.
    std::vector<std::unique_ptr<Object>> batch = std::move(retired_);
    retired_.clear();
    batch.clear();
  }
}

// Unlike Take, this sends no kEventRemoved and leaves manager_ and moving_ as they are.
void WindowManager::Forget(Window& window) {
  const std::size_t index = IndexOf(&window);
  if (index == kNotHere) return;
  // The window is being destroyed by someone else: never destroy it a second time.
  (void)entries_[index].owned.release();
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  display_.Unmap(window);
  if (pointerHolder_.Refers(&window)) pointerHolder_ = {};
  // The window is already out of the list, so Activate only makes the new front current.
  if (index == 0) Activate(&window);
}

void WindowManager::Moved(Window& window) {
  if (window.Visible()) display_.Moved(window);
}

void WindowManager::VisibilityChanged(Window& window) {
  if (window.Visible()) {
    display_.Map(window);
  } else {
    display_.Unmap(window);
  }
}

void WindowManager::Centre(Window& window) {
  // The window is fitted first so that the centring uses the fitted size, and max pins a window
  // still larger than the screen at 0. For example, a 400 by 300 window on a 640 by 480 screen is
  // placed at (120, 90).
  window.FitWithin(display_.ScreenWidth(), display_.ScreenHeight());
  const Region area = window.Area();
  window.SetScreenPosition({std::max(0, (display_.ScreenWidth() - area.Width()) / 2),
                            std::max(0, (display_.ScreenHeight() - area.Height()) / 2)});
}

int WindowManager::Dispatch(const Event& event) {
  // Modal loops dispatch from inside a handler, so depth_ counts the nesting. Reaping waits for
  // the outermost return, so no running handler sees its window freed.
  ++depth_;
  const int answer = DispatchInner(event);
  --depth_;
  if (depth_ == 0) Reap();
  // The observer runs at every level, nested ones included.
  if (observer_) observer_();
  return answer;
}

int WindowManager::DispatchInner(const Event& event) {
  // Exit is answered before the empty check, so it works with no windows. Past that check, every
  // handler below may assume Front() is not null.
  if (event.type == kEventExit) return kEventExit;
  if (entries_.empty()) return kAnswerNoWindows;
  switch (event.type) {
    case kEventClose: return Close(event);
    case kEventKey: return DeliverKey(event);
    case kEventMouse: return DeliverMouse(event);
    default: break;
  }
  // Any other event with a target goes to that object; one without a target goes to the front
  // window.
  if (event.target.Cell()) return DeliverTargeted(event);
  return Settled(Front()->HandleEvent(event));
}

int WindowManager::Close(const Event& event) {
  Window* window = Front();
  if (event.target.Cell()) {
    Object* target = event.target.Get();
    // The target's top-level window is closed, not the target itself.
    window = target ? target->TopLevel() : nullptr;
  }
  if (!window || !Contains(window)) return kAnswerDone;  // its window is gone: dropped
  if (window->AdvancedFlags() & kAdvancedNoClose) return kAnswerDone;
  if (event.value == kCloseFromSystem) {
    if (!window->ClosableFromSystem()) return kAnswerDone;
    if (window != Front() && (Front()->AdvancedFlags() & kAdvancedModal)) return kAnswerDone;
  }
  // Destroy does not consult the window's flags, so every refusal has to come before it.
  Destroy(*window);
  return entries_.empty() ? kAnswerNoWindows : kAnswerDone;
}

int WindowManager::DeliverTargeted(const Event& event) {
  Object* target = event.target.Get();
  // The object's top-level window must still be held; otherwise the event is dropped.
  if (!target || !Contains(target->TopLevel())) return kAnswerDone;
  return Settled(target->HandleEvent(event));
}

int WindowManager::DeliverKey(const Event& event) {
  Window* front = Front();
  // A front window in tracking mode gets every key, Esc and Alt+F4 included.
  if (front->Tracking()) return Settled(front->HandleTrackingKey(event));
  // The key is consumed even when no child carries the cancel number.
  if (event.key == Key::Esc && (front->NumberId() & kNumberIdEscIsCancel)) {
    if (Object* cancel = FindByNumber(*front, kNumberIdCancel)) {
      // The cancel object is first made current along its chain of parents, then activated as if
      // selected.
      front->MakeCurrentChain(*cancel);
      cancel->Activate(kLogicalSelect);
    }
    return kAnswerDone;
  }
  if (event.key == Key::F4 && (event.modifiers & kModAlt)) {
    // Sent as a system close, so all the refusals in Close apply.
    Event close = TargetedEvent(kEventClose, front->Self());
    close.value = kCloseFromSystem;
    return Close(close);
  }
  return Settled(front->HandleEvent(event));
}

int WindowManager::DeliverMouse(const Event& event) {
  Window* target = nullptr;
  // While the holder is still held, moves and releases go to the window the press started in, even
  // outside its area; a press always hit-tests.
  if (event.action != MouseAction::Press && pointerHolder_ && Contains(pointerHolder_.Get())) {
    target = pointerHolder_.Get();
  } else {
    // The hit test runs front to back, and the first visible window whose screen area contains the
    // point wins.
    for (const Entry& entry : entries_) {
      const Region area = entry.window->Area().Moved(entry.window->ScreenPosition().x,
                                                     entry.window->ScreenPosition().y);
      if (entry.window->Visible() && area.Contains(event.screen)) {
        target = entry.window;
        break;
      }
    }
  }
  // The holder is cleared after the target has been chosen, so the release itself still reaches
  // it.
  if (event.action == MouseAction::Release) pointerHolder_ = {};
  Window* front = Front();
  if (event.action == MouseAction::Press && front->Tracking()) front->EndTracking();
  // This runs before the null-target test, so a press on empty screen also dismisses a pop-up.
  if (event.action == MouseAction::Press && target != front && (front->AdvancedFlags() & kAdvancedTemporary)) {
    // A press outside a pop-up takes the pop-up away and goes no further.
    if (auto owned = Take(*front, true)) Retire(std::move(owned));
    return kAnswerDone;
  }
  if (!target) return kAnswerDone;
  if (target != front && (front->AdvancedFlags() & kAdvancedModal)) return kAnswerDone;
  if (event.action == MouseAction::Press) {
    // IndexOf cannot miss here, because a press always takes its target from the list.
    if (target != front) BringToFront(IndexOf(target));
    pointerHolder_ = target->SelfAs<Window>();
  }
  Event local = event;
  // Converts screen to window coordinates: a press at (100, 50) on a window at (40, 20) arrives at
  // (60, 30).
  local.position = {event.screen.x - target->ScreenPosition().x, event.screen.y - target->ScreenPosition().y};
  return Settled(target->HandleEvent(local));
}

std::string WindowManager::Describe() const {
  std::string out;
  for (const Entry& entry : entries_) {
    if (!out.empty()) out += ' ';
    out += entry.window->Identifier().empty() ? "?" : entry.window->Identifier();
    out += '[';
    bool first = true;
    // Follows the current object down through nested windows, joined by '>'; a window with no
    // current object gives "[]".
    for (Object* current = entry.window->Current(); current;) {
      if (!first) out += '>';
      first = false;
      out += current->Identifier().empty() ? "?" : current->Identifier();
      auto* inner = dynamic_cast<Window*>(current);
      current = inner ? inner->Current() : nullptr;
    }
    out += ']';
  }
  return out;
}

}  // namespace sorvane::kit
