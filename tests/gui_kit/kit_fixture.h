// A kit on the headless display for tests, with helpers that click objects and press keys through the
// display's input script, as a user would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/kit/codes.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/headless_display.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit::testing {

// Records the codes a user function was called with, and answers them.
struct CallLog {
  std::vector<int> codes;
  UserFunction Function() {
    return [this](Object&, const Event&, int code) {
      codes.push_back(code);
      return code;
    };
  }
  int Count(int code) const;
};

// A window that counts its destruction.
class CountedWindow : public Window {
 public:
  CountedWindow(Placement placement, int* destroyed, unsigned advancedFlags = 0)
      : Window(placement, 0, advancedFlags), destroyed_(destroyed) {}
  ~CountedWindow() override { ++*destroyed_; }
  std::vector<int> seen;  // event types it was handed
  int HandleEvent(const Event& event) override {
    seen.push_back(event.type);
    return Window::HandleEvent(event);
  }

 private:
  int* destroyed_;
};

class KitTest {
 public:
  KitTest() : events(display), windows(display, events) {}

  // The screen point at the centre of an object of a registered window.
  Point ScreenPointOf(Object& object);
  // Scripts a press and a release of the button at the object's centre and dispatches everything.
  void Click(Object& object, MouseButton button = MouseButton::Left);
  void Key(Key key, unsigned modifiers = 0);
  void Char(char ch, unsigned modifiers = 0);
  // Dispatches every queued and scripted event without waiting; answers the last answer.
  int Drain();

  HeadlessDisplay display;
  EventManager events;
  WindowManager windows;
};

// A window with an identifier at a cell placement, to be added to the manager.
std::unique_ptr<Window> NamedWindow(const std::string& identifier, unsigned advancedFlags = 0);

}  // namespace sorvane::kit::testing
