/*
 * Draws a group as an etched frame with its title set into the top edge, and routes keys in order:
 * first to the current child, then next/previous to move among the children, and anything that is
 * not a key to Window.
 */
#include "gui/kit/group.h"

#include "gui/kit/codes.h"
#include "gui/kit/display.h"

namespace sorvane::kit {

Group::Group(Placement placement, std::string title, unsigned windowFlags)
    : Window(placement, windowFlags), label_(std::move(title)) {}

char Group::HotKey() const { return HotKeyOf(label_); }

int Group::HandleEvent(const Event& event) {
  // A key goes to the current child first, and the group acts only on an unhandled answer, so a
  // child that uses the arrow keys keeps them.
  if (event.type == kEventKey && Current()) {
    const int answer = Current()->HandleEvent(event);
    if (answer != kAnswerUnhandled) return answer;
  }
  if (event.type == kEventKey) {
    switch (Logical(event)) {
      case kLogicalNext:
      case kLogicalPrevious:
        MoveCurrent(Logical(event) == kLogicalNext);
        return kAnswerDone;
      default:
        return kAnswerUnhandled;
    }
  }
  return Window::HandleEvent(event);
}

void Group::Draw(Display& display) {
  const Region r = Area();
  const int textHeight = display.TextHeight();
  // The frame's top runs through the middle of the title's line, so the title sits across it: with
  // a text height of 14 the frame starts 7 pixels down.
  const Region frame{r.left, r.top + textHeight / 2, r.right, r.bottom};
  // Two outlines one pixel apart, the dark one up and left and the white one down and right, make
  // an etched line.
  display.Outline({frame.left, frame.top, frame.right - 1, frame.bottom - 1}, Colour::DarkGray);
  display.Outline({frame.left + 1, frame.top + 1, frame.right, frame.bottom}, Colour::White);
  if (!label_.empty()) {
    const int width = display.TextWidth(StripHotKey(label_));
    // The fill hides the frame line behind the title, 2 pixels past the text on each side, since
    // the text starts at left + 8 and the fill at left + 6 with width + 4.
    display.Fill(RegionOf(r.left + 6, r.top, width + 4, textHeight), Colour::LightGray);
    DrawHotKeyText(display, r.left + 8, r.top, label_, Colour::Black);
  }
  DrawChildren(display);
}

}  // namespace sorvane::kit
