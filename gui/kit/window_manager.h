// The window manager: the top-level windows front to back, and the dispatch of every event. It keeps
// the rules the front end relies on:
// - a close event closes its target window, or the front window when it names none; it is dropped when
//   the target is no longer here, and refused for a window with kAdvancedNoClose; one the user asked for
//   through the system (kCloseFromSystem) is also refused for a window whose system menu has no Close, and
//   dropped for a window behind a modal one;
// - while a modal window is in front, input meant for any other window is dropped;
// - a window taken away gets kEventRemoved first; a closed window is destroyed at the end of the
//   outermost dispatch, exactly once, so no handler still running on it sees freed memory;
// - adding a window that is already here makes it the front window;
// - with no window left, the dispatch answers kAnswerNoWindows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/kit/event.h"
#include "gui/kit/handle.h"

namespace sorvane::kit {

class Display;
class EventManager;
class Object;
class Window;

class WindowManager {
 public:
  WindowManager(Display& display, EventManager& events);
  ~WindowManager();

  // Adds a window the manager owns from now on, in front; answers a handle to it.
  Handle<Window> Add(std::unique_ptr<Window> window);
  // Shows a window its caller keeps owning (a pop-up menu), in front. A window already here is
  // brought to the front.
  void Show(Window& window);
  // Takes a window away without destroying it: it gets kEventRemoved, leaves the screen, and its owner
  // (the caller, when the manager owned it) gets it back. Answers null for a window the manager did not
  // own or does not hold.
  std::unique_ptr<Window> Subtract(Window& window);
  // Takes a window away and destroys it (deferred), whatever its flags: the program's own decision.
  void Destroy(Window& window);
  // Hands an object to the deferred destruction.
  void Retire(std::unique_ptr<Object> object);

  bool Contains(const Window* window) const;
  Window* Front() const;
  Window* Find(std::string_view identifier) const;
  std::size_t Count() const { return entries_.size(); }
  // Places the window in the middle of the screen, fitted to it when it is laid out larger.
  void Centre(Window& window);

  // Handles one event; answers kEventExit for the exit event, kAnswerNoWindows when no window is left,
  // else the answer of the window that took it (kAnswerDone for an event that was dropped).
  int Dispatch(const Event& event);

  // The windows front to back with their current objects, one line: "A[B>C] D[]". For tests.
  std::string Describe() const;
  // Called after every dispatch, the nested ones of modal windows included (a test-only trace).
  void SetDispatchObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  Display& TheDisplay() { return display_; }
  EventManager& Events() { return events_; }

  // Called by windows.
  void Forget(Window& window);
  void Moved(Window& window);
  void VisibilityChanged(Window& window);

 private:
  struct Entry {
    Window* window;
    std::unique_ptr<Window> owned;
  };
  int DispatchInner(const Event& event);
  int Close(const Event& event);
  int DeliverKey(const Event& event);
  int DeliverMouse(const Event& event);
  int DeliverTargeted(const Event& event);
  void BringToFront(std::size_t index);
  std::unique_ptr<Window> Take(Window& window, bool announce);
  void Activate(Window* previousFront);
  void Reap();
  std::size_t IndexOf(const Window* window) const;

  Display& display_;
  EventManager& events_;
  std::vector<Entry> entries_;  // front first
  std::vector<std::unique_ptr<Object>> retired_;
  Handle<Window> pointerHolder_;  // the window a press started in, until the release
  int depth_ = 0;
  std::function<void()> observer_;
};

}  // namespace sorvane::kit
