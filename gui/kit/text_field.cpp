/*
 * A one-line field whose text never exceeds its maximum length, with a caret index from 0 to the
 * text length. Keys change the text and caret only in an editable field, and each handled key
 * repaints. Draw places the caret by measuring the text before it.
 */
#include "gui/kit/text_field.h"

#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/window.h"

namespace sorvane::kit {

TextField::TextField(Placement placement, std::string text, std::size_t maxLength, bool editable,
                     unsigned windowFlags)
    : Object(placement, windowFlags), text_(std::move(text)), maxLength_(maxLength), editable_(editable) {
  // Longer text is cut to the maximum, and the caret starts at the end.
  if (text_.size() > maxLength_) text_.resize(maxLength_);
  caret_ = text_.size();
}

void TextField::SetText(std::string text) {
  text_ = std::move(text);
  if (text_.size() > maxLength_) text_.resize(maxLength_);
  caret_ = text_.size();
  Redisplay();
}

bool TextField::Accepts(char c) const { return c >= ' ' && c <= '~'; }

int TextField::HandleEvent(const Event& event) {
  if (event.type != kEventKey || !editable_) {
    // A left press is taken here so it does not reach the parent; other events go to Object.
    if (Logical(event) == kLogicalLeftDown) return kAnswerDone;
    return Object::HandleEvent(event);
  }
  switch (event.key) {
    case Key::Char:
      // Alt and Ctrl combinations are left unhandled for the parent.
      if ((event.modifiers & (kModAlt | kModCtrl)) || !Accepts(event.ch)) return kAnswerUnhandled;
      // A full field drops the character but still answers kAnswerDone and repaints.
      if (text_.size() < maxLength_) text_.insert(caret_++, 1, event.ch);
      break;
    case Key::Backspace:
      // Backspace removes the character before the caret; Delete removes the one at it.
      if (caret_ > 0) text_.erase(--caret_, 1);
      break;
    case Key::Delete:
      if (caret_ < text_.size()) text_.erase(caret_, 1);
      break;
    case Key::Left:
      if (caret_ > 0) --caret_;
      break;
    case Key::Right:
      if (caret_ < text_.size()) ++caret_;
      break;
    case Key::Home:
      caret_ = 0;
      break;
    case Key::End:
      caret_ = text_.size();
      break;
    default:
      return kAnswerUnhandled;
  }
  Redisplay();
  return kAnswerDone;
}

void TextField::Draw(Display& display) {
  const Region r = area_;
  Colour colour = Colour::Black;
  if (editable_) {
    display.Fill(r, Colour::White);
    DrawSunken(display, r);
  } else if (parent_ && parent_->Current() == this) {
    // A read-only field is a row of a list: the current row is highlighted.
    display.Fill(r, kPaletteHighlight.background);
    colour = kPaletteHighlight.text;
  }
  const int width = display.TextWidth(text_);
  // Text sits 4 pixels in from the left edge, or from the right edge in right-aligned fields.
  const int x = RightAligned() ? r.right - 4 - width : r.left + 4;
  const int y = r.top + (r.Height() - display.TextHeight()) / 2;
  display.Text(x, y, text_, colour);
  if (editable_ && IsCurrent()) {
    const int caretX = x + display.TextWidth(std::string_view(text_).substr(0, caret_));
    display.Line(caretX, y, caretX, y + display.TextHeight() - 1, Colour::Black);
  }
}

}  // namespace sorvane::kit
