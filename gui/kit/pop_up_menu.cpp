/*
 * Builds pop-up menus of items and separators, one per line. Layout sizes the menu from its widest
 * item and the sum of line heights, and PlaceChild stacks each child below those before it. Open
 * moves the menu onto the screen, makes the first possible child current and shows it. Choosing an
 * item, by key or by mouse release, closes the menu before the item's Select runs.
 */
#include "gui/kit/pop_up_menu.h"

#include <algorithm>

#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

PopUpItem::PopUpItem(std::string text, UserFunction function, unsigned windowFlags)
    : Button(Cells(0, 0), std::move(text), 0, windowFlags, std::move(function)) {}

int PopUpItem::HandleEvent(const Event& event) {
  if (event.type == kEventKey &&
      (event.key == Key::Enter || (event.key == Key::Char && event.ch == ' ' && event.modifiers == 0))) {
    Activate(kLogicalSelect);
    return kAnswerDone;
  }
  return Button::HandleEvent(event);
}

void PopUpItem::Activate(int code) {
  // A disabled item neither closes the menu nor selects.
  if (!Selectable()) return;
  if (auto* menu = dynamic_cast<PopUpMenu*>(Parent())) menu->Close();
  Select(code);
}

void PopUpItem::Draw(Display& display) {
  const Region r = Area();
  // A disabled item is never highlighted, even while current.
  const bool highlighted = IsCurrent() && Selectable();
  display.Fill(r, highlighted ? kPaletteHighlight.background : kPaletteNormal.background);
  const Colour colour =
      !Selectable() ? kColourDisabledText : highlighted ? kPaletteHighlight.text : kPaletteNormal.text;
  DrawHotKeyText(display, r.left + PopUpMenu::kItemMargin, r.top + (r.Height() - display.TextHeight()) / 2, Text(),
                 colour);
}

PopUpSeparator::PopUpSeparator() : Object(Cells(0, 0), kWindowNonSelectable) {}

void PopUpSeparator::Draw(Display& display) {
  const Region r = Area();
  const int y = r.top + r.Height() / 2 - 1;
  display.Line(r.left + 2, y, r.right - 2, y, Colour::DarkGray);
  display.Line(r.left + 2, y + 1, r.right - 2, y + 1, Colour::White);
}

PopUpMenu::PopUpMenu() : Window(Pixels(0, 0), kWindowBorder, kAdvancedTemporary) {}

namespace {

int LineHeight(const Object& child) {
  return dynamic_cast<const PopUpSeparator*>(&child) ? PopUpMenu::kSeparatorHeight : kCellHeight;
}

}  // namespace

void PopUpMenu::Layout() {
  size_t widest = 0;
  int height = 0;
  for (const auto& child : Children()) {
    // Only items count toward the width; separators add just their height.
    if (auto* item = dynamic_cast<PopUpItem*>(child.get())) widest = std::max(widest, StripHotKey(item->Text()).size());
    height += LineHeight(*child);
  }
  const int width = static_cast<int>(widest) * kCellWidth + 2 * kItemMargin;
  // The menu is its own top-level window, so its area starts at 0,0. Two items and a separator
  // give a height of 2 * kCellHeight + kSeparatorHeight, plus both frames.
  area_ = RegionOf(0, 0, width + 2 * kFrameWidth, height + 2 * kFrameWidth);
  for (const auto& child : Children()) child->Layout();
}

Region PopUpMenu::PlaceChild(const Object& child) const {
  const Region client = area_.Inset(kFrameWidth);
  int top = client.top;
  for (const auto& line : Children()) {
    // A child that is not in the list gets a top just below every line.
    if (line.get() == &child) break;
    top += LineHeight(*line);
  }
  return RegionOf(client.left, top, client.Width(), LineHeight(child));
}

void PopUpMenu::Open(WindowManager& manager, Point screen) {
  Layout();
  const Display& display = manager.TheDisplay();
  // Example: on a 640-pixel screen, a 200-pixel menu asked for at x 500 moves to 440. A menu wider
  // than the screen sits at 0.
  screen.x = std::clamp(screen.x, 0, std::max(0, display.ScreenWidth() - area_.Width()));
  screen.y = std::clamp(screen.y, 0, std::max(0, display.ScreenHeight() - area_.Height()));
  SetScreenPosition(screen);
  // Cleared first, so a menu with no child that can be current opens with none.
  SetCurrent(nullptr);
  for (const auto& child : Children()) {
    if (child->CanBeCurrent()) {
      SetCurrent(child.get());
      break;
    }
  }
  manager.Show(*this);
}

void PopUpMenu::Close() {
  if (WindowManager* manager = RegisteredWith()) manager->Subtract(*this);
}

int PopUpMenu::HandleEvent(const Event& event) {
  if (event.type == kEventKey && event.key == Key::Esc) {
    Close();
    return kAnswerDone;
  }
  if (event.type == kEventMouse) {
    // The item under the pointer is the current one; a release over it chooses it.
    for (const auto& child : Children()) {
      if (!child->Area().Contains(event.position)) continue;
      if (child->CanBeCurrent()) SetCurrent(child.get());
      // A press only moves the highlight; a release over an item chooses it.
      if (Logical(event) == kLogicalRelease) child->Activate(kLogicalSelect);
      return kAnswerDone;
    }
    // Mouse events outside every child are taken too, so they never reach Window::HandleEvent.
    return kAnswerDone;
  }
  return Window::HandleEvent(event);
}

void PopUpMenu::Draw(Display& display) {
  display.Fill(area_, Colour::LightGray);
  display.Outline(area_, Colour::Black);
  DrawRaised(display, area_.Inset(1));
  DrawChildren(display);
}

}  // namespace sorvane::kit
