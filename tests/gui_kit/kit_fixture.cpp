/*
 * Drives the kit from a test the way a user would: clicks, keys and characters are scripted on the
 * headless display as input, and Drain then takes every queued and scripted event without waiting
 * and hands each to the window manager. So each helper returns only after all the effects of its
 * input have been dispatched.
 */
#include "tests/gui_kit/kit_fixture.h"

#include <algorithm>

namespace sorvane::kit::testing {

int CallLog::Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

Point KitTest::ScreenPointOf(Object& object) {
  const Region area = object.Area();
  const Point origin = object.TopLevel()->ScreenPosition();
  // Area is relative to the top-level window, so the window's screen position is added; integer
  // halving puts the centre of an even width just right of the middle.
  return {origin.x + area.left + area.Width() / 2, origin.y + area.top + area.Height() / 2};
}

void KitTest::Click(Object& object, MouseButton button) {
  const Point point = ScreenPointOf(object);
  display.Script(MouseEvent(MouseAction::Press, button, point));
  display.Script(MouseEvent(MouseAction::Release, button, point));
  Drain();
}

void KitTest::Key(kit::Key key, unsigned modifiers) {
  display.Script(KeyEvent(key, modifiers));
  Drain();
}

void KitTest::Char(char ch, unsigned modifiers) {
  display.Script(CharEvent(ch, modifiers));
  Drain();
}

int KitTest::Drain() {
  // kAnswerDone is what comes back when nothing was dispatched.
  int answer = kAnswerDone;
  Event event;
  while (events.Get(&event, false) == EventManager::kGot) answer = windows.Dispatch(event);
  return answer;
}

std::unique_ptr<Window> NamedWindow(const std::string& identifier, unsigned advancedFlags) {
  auto window = std::make_unique<Window>(Cells(2, 2, 30, 10), 0, advancedFlags);
  window->SetIdentifier(identifier);
  return window;
}

}  // namespace sorvane::kit::testing
