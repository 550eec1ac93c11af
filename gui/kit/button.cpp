/*
 * Mouse presses, releases, keys and repeat ticks all lead to Select. Select updates radio
 * siblings, then either calls the user function or queues the button's value as an event for its
 * top-level window. A press sets pressed_; for a repeat button it also starts a timer and selects
 * at once. A release, or losing currency, clears pressed_ and stops the timer. All buttons share
 * the repeat timing through two file-level values.
 */
#include "gui/kit/button.h"

#include "gui/kit/clock.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

namespace {

// In 10 ms units, the defaults give 500 ms before the first repeat and 70 ms between repeats.
constexpr int kUnitMs = 10;
int repeatDelayUnits = 50;
int repeatIntervalUnits = 7;
constexpr int kRadioMark = 12;

}  // namespace

Button::Button(Placement placement, std::string text, unsigned buttonFlags, unsigned windowFlags,
               UserFunction function, int value)
    : Object(placement, windowFlags), text_(std::move(text)), buttonFlags_(buttonFlags), value_(value) {
  SetUserFunction(std::move(function));
}

void Button::SetText(std::string text) {
  text_ = std::move(text);
  Redisplay();
}

void Button::SetPicture(std::shared_ptr<const Picture> picture) {
  picture_ = std::move(picture);
  Redisplay();
}

void Button::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  Redisplay();
}

void Button::SetRepeatTiming(int delayUnits, int intervalUnits) {
  repeatDelayUnits = delayUnits;
  repeatIntervalUnits = intervalUnits;
}
int Button::RepeatDelayUnits() { return repeatDelayUnits; }
int Button::RepeatIntervalUnits() { return repeatIntervalUnits; }

// A key set with SetHotKey wins over the text's '&' letter; zero means none was set.
char Button::HotKey() const { return hotKey_ ? hotKey_ : HotKeyOf(text_); }

int Button::DefaultHeight() const { return picture_ ? picture_->height + 6 : kCellHeight; }

void Button::Select(int code) {
  if (!Selectable()) return;
  // Radio siblings are matched by flag alone, so all radio buttons under one parent form one set.
  // They are updated before the function runs, so it sees the new selection.
  if ((buttonFlags_ & kButtonRadio) && parent_) {
    for (const auto& sibling : parent_->Children()) {
      auto* button = dynamic_cast<Button*>(sibling.get());
      if (button && (button->buttonFlags_ & kButtonRadio)) button->SetSelected(button == this);
    }
  }
  if (HasUserFunction()) {
    CallUser(TargetedEvent(code, Self()), code);
  } else if (value_ != 0) {
    if (WindowManager* manager = Manager()) manager->Events().Put(TargetedEvent(value_, TopLevel()->Self()));
  }
}

int Button::HandleEvent(const Event& event) {
  switch (Logical(event)) {
    case kLogicalLeftDown:
      if (!Selectable()) return kAnswerDone;
      pressed_ = true;
      Redisplay();
      // A repeat button selects on the press itself and then on every tick; the interval is held
      // to at least one unit.
      if (buttonFlags_ & kButtonRepeat) {
        if (WindowManager* manager = Manager()) {
          repeatTimer_ = manager->Events().StartTimer(Self(), kEventRepeat, repeatDelayUnits * kUnitMs,
                                                      std::max(repeatIntervalUnits, 1) * kUnitMs);
        }
        Select(kLogicalSelect);
      }
      return kAnswerDone;
    case kLogicalRelease:
      // A select happens only when the pointer is released inside the button.
      if (pressed_) Release(Area().Contains(event.position));
      return kAnswerDone;
    case kLogicalDrag:
    case kLogicalRightDown:
      return kAnswerDone;
    case kEventRepeat:
      if (pressed_ && (buttonFlags_ & kButtonRepeat)) Select(kLogicalSelect);
      return kAnswerDone;
    case kEventNotCurrent:
      // Losing currency mid-press cancels the press without selecting, so the later release is
      // ignored.
      if (pressed_) {
        pressed_ = false;
        StopRepeat();
      }
      return Object::HandleEvent(event);
    case kEventKey:
      // Enter, or a plain space without modifiers, selects; other keys go to the parent.
      if (event.key == Key::Enter || (event.key == Key::Char && event.ch == ' ' && event.modifiers == 0)) {
        Select(kLogicalSelect);
        return kAnswerDone;
      }
      return kAnswerUnhandled;
    default:
      return Object::HandleEvent(event);
  }
}

void Button::StopRepeat() {
  if (repeatTimer_ == 0) return;
  if (WindowManager* manager = Manager()) manager->Events().StopTimer(repeatTimer_);
  repeatTimer_ = 0;
}

void Button::Release(bool inside) {
  pressed_ = false;
  StopRepeat();
  Redisplay();
  // A repeat button has already selected on the press and ticks, so its release selects nothing.
  if (!inside || (buttonFlags_ & kButtonRepeat)) return;
  int code = kLogicalSelect;
  if (buttonFlags_ & kButtonDoubleClick) {
    WindowManager* manager = Manager();
    const int64_t now = manager ? manager->Events().TheClock().NowMs() : -1;
    // A release within 500 ms of the previous one becomes a double click and clears the record, so
    // a third click starts afresh. For example, clicks at 1000 and 1400 ms give a select, then a
    // double click. Without a manager, now is -1 and every click is a plain select.
    if (now >= 0 && lastClickMs_ >= 0 && now - lastClickMs_ <= kDoubleClickMs) {
      code = kLogicalDoubleClick;
      lastClickMs_ = -1;
    } else {
      lastClickMs_ = now;
    }
  }
  Select(code);
}

void Button::Draw(Display& display) {
  const Region r = area_;
  if (buttonFlags_ & kButtonRadio) {
    // The mark is centred vertically, 2 units from the left edge; when selected, it is filled
    // black inset by 3.
    const Region mark = RegionOf(r.left + 2, r.top + (r.Height() - kRadioMark) / 2, kRadioMark, kRadioMark);
    display.Fill(mark, Colour::White);
    DrawSunken(display, mark);
    if (selected_) display.Fill(mark.Inset(3), Colour::Black);
    const Colour text = Selectable() ? Colour::Black : kColourDisabledText;
    const int y = r.top + (r.Height() - display.TextHeight()) / 2;
    DrawHotKeyText(display, mark.right + 6, y, text_, text);
    if (IsCurrent()) {
      display.FocusOutline({mark.right + 4, r.top, r.right, r.bottom});
    }
    return;
  }
  display.Outline(r, Colour::Black);
  const Region face = r.Inset(1);
  display.Fill(face, Colour::LightGray);
  if (pressed_) {
    DrawSunken(display, face);
  } else {
    DrawRaised(display, face);
  }
  DrawFace(display, face.Inset(1));
  if (IsCurrent()) display.FocusOutline(face.Inset(2));
}

void Button::DrawFace(Display& display, const Region& face) {
  // A pressed face shifts its picture and text one unit right and down.
  const int shift = pressed_ ? 1 : 0;
  if (picture_) {
    display.DrawPicture(face.left + (face.Width() - picture_->width) / 2 + shift,
                        face.top + (face.Height() - picture_->height) / 2 + shift, *picture_);
  }
  if (!text_.empty()) {
    const Colour colour = Selectable() ? Colour::Black : kColourDisabledText;
    const int width = display.TextWidth(StripHotKey(text_));
    DrawHotKeyText(display, face.left + (face.Width() - width) / 2 + shift,
                   face.top + (face.Height() - display.TextHeight()) / 2 + shift, text_, colour);
  }
}

}  // namespace sorvane::kit
