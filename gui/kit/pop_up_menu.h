// A pop-up menu: a temporary top-level window of items, one per line, and separators between groups of
// them, opened at a point of the screen. Its owner keeps it; the window manager shows it until an item is
// chosen, Esc is pressed, or the user clicks elsewhere. Choosing an item first takes the menu away, then
// runs the item's user function.
#pragma once

#include <string>

#include "gui/kit/button.h"
#include "gui/kit/window.h"

namespace sorvane::kit {

class PopUpItem : public Button {
 public:
  PopUpItem(std::string text, UserFunction function = {}, unsigned windowFlags = 0);
  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;
  void Activate(int code) override;
};

// A line between two groups of items; it is never current.
class PopUpSeparator : public Object {
 public:
  PopUpSeparator();
  bool CanBeCurrent() const override { return false; }
  void Draw(Display& display) override;
};

class PopUpMenu : public Window {
 public:
  PopUpMenu();

  PopUpItem& AddItem(std::unique_ptr<PopUpItem> item) { return Add(std::move(item)); }
  void AddSeparator() { Add(std::make_unique<PopUpSeparator>()); }
  // Shows the menu with its top-left corner at the screen point (moved in so that it fits on the screen).
  void Open(WindowManager& manager, Point screen);
  // Takes the menu off the screen.
  void Close();

  void Layout() override;
  Region PlaceChild(const Object& child) const override;
  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;

  static constexpr int kItemMargin = 12;
  static constexpr int kSeparatorHeight = kCellHeight / 2;
};

}  // namespace sorvane::kit
