#include "gui/kit/prompt.h"

#include "gui/kit/codes.h"
#include "gui/kit/display.h"

namespace sorvane::kit {

Prompt::Prompt(Placement placement, std::string text, unsigned windowFlags)
    : Object(placement, windowFlags), text_(std::move(text)) {}

void Prompt::SetText(std::string text) {
  text_ = std::move(text);
  Layout();
  Redisplay();
}

void Prompt::SetColour(Colour colour) {
  colour_ = colour;
  Redisplay();
}

// Without a width the prompt is as wide as its text, measured at the widest the displays draw it.
int Prompt::DefaultWidth() const { return static_cast<int>(StripHotKey(text_).size()) * kCellWidth; }

void Prompt::Draw(Display& display) {
  const Region r = area_;
  int x = r.left;
  if (WindowFlags() & kWindowBorder) {
    display.Outline(r, Colour::Black);
    x += 3;
  }
  const int width = display.TextWidth(StripHotKey(text_));
  if (WindowFlags() & kWindowCentreText) x = r.left + (r.Width() - width) / 2;
  DrawHotKeyText(display, x, r.top + (r.Height() - display.TextHeight()) / 2, text_, colour_);
}

}  // namespace sorvane::kit
