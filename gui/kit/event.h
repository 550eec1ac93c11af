// One event of the kit's queue: raw keyboard and mouse input, timer ticks, the kit's own events and the
// program's. An event may name its target object; such an event is dropped when the target is gone.
#pragma once

#include <string>

#include "gui/kit/geometry.h"
#include "gui/kit/handle.h"

namespace sorvane::kit {

enum class Key {
  None, Char, Tab, Enter, Esc, Left, Right, Up, Down, Home, End, PageUp, PageDown, Backspace, Delete, F4,
};

constexpr unsigned kModShift = 0x1;
constexpr unsigned kModCtrl = 0x2;
constexpr unsigned kModAlt = 0x4;

enum class MouseAction { Press, Release, Move };
enum class MouseButton { None, Left, Right };

struct Event {
  int type = 0;
  // Keyboard (kEventKey): the key, the character of a Key::Char, and the modifiers.
  Key key = Key::None;
  char ch = 0;
  unsigned modifiers = 0;
  // Mouse (kEventMouse): what happened, which button (held, for a move), where: on the screen, and in
  // the coordinates of the top-level window it is delivered to (filled in by the window manager).
  MouseAction action = MouseAction::Move;
  MouseButton button = MouseButton::None;
  Point screen;
  Point position;
  // The object the event is meant for; none means the front window.
  Handle<Object> target;
  // Data of the program's own events (a position, a value).
  int value = 0;
};

Event KeyEvent(Key key, unsigned modifiers = 0);
Event CharEvent(char ch, unsigned modifiers = 0);
Event MouseEvent(MouseAction action, MouseButton button, Point screen);
Event TargetedEvent(int type, const Handle<Object>& target);

// The logical reading of an event: Tab and Shift+Tab as next and previous field, arrows as next and
// previous, mouse input as pointer move, press, drag and release; any other event its own type.
int Logical(const Event& event);

}  // namespace sorvane::kit
