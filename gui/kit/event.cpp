/*
 * Builders for kit events that set only the fields their kind uses and leave the rest at their
 * defaults, and Logical, which maps raw key and mouse input to the kit's logical codes.
 */
#include "gui/kit/event.h"

#include "gui/kit/codes.h"

namespace sorvane::kit {

Event KeyEvent(Key key, unsigned modifiers) {
  Event e;
  e.type = kEventKey;
  e.key = key;
  e.modifiers = modifiers;
  return e;
}

Event CharEvent(char ch, unsigned modifiers) {
  Event e = KeyEvent(Key::Char, modifiers);
  e.ch = ch;
  return e;
}

Event MouseEvent(MouseAction action, MouseButton button, Point screen) {
  Event e;
  e.type = kEventMouse;
  e.action = action;
  e.button = button;
  e.screen = screen;
  return e;
}

Event TargetedEvent(int type, const Handle<Object>& target) {
  Event e;
  e.type = type;
  e.target = target;
  return e;
}

int Logical(const Event& event) {
  if (event.type == kEventKey) {
    switch (event.key) {
      // Shift+Tab reads as the previous field, and Tab with any other modifiers as the next.
      case Key::Tab: return (event.modifiers & kModShift) ? kLogicalPreviousField : kLogicalNextField;
      case Key::Left:
      case Key::Up: return kLogicalPrevious;
      case Key::Right:
      case Key::Down: return kLogicalNext;
      // Every other key, characters included, keeps the plain key type.
      default: return kEventKey;
    }
  }
  if (event.type == kEventMouse) {
    switch (event.action) {
      case MouseAction::Press:
        // Any button but the right one, None included, counts as a left press.
        return event.button == MouseButton::Right ? kLogicalRightDown : kLogicalLeftDown;
      case MouseAction::Release: return kLogicalRelease;
      case MouseAction::Move:
        // A move with a held button is a drag; FLTK's display fills in the button only for
        // FL_DRAG.
        return event.button == MouseButton::None ? kLogicalPointerMove : kLogicalDrag;
    }
  }
  // Timer ticks, the kit's own events and the program's pass through unchanged.
  return event.type;
}

}  // namespace sorvane::kit
