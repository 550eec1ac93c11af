// A vertical list: its children are rows, one per line of kCellHeight - kLineSpacing pixels, in the
// order added. The arrow keys, Home, End, Page Up and Page Down move the current row; a click makes a
// row current; the list scrolls so that the current row is on view. With a scroll bar, a strip at the
// right edge scrolls it by a row (its arrows) or by a page (its track).
#pragma once

#include "gui/kit/window.h"

namespace sorvane::kit {

class VerticalList : public Window {
 public:
  static constexpr int kRowHeight = kCellHeight - kLineSpacing;
  static constexpr int kScrollBarWidth = 16;

  explicit VerticalList(Placement placement, unsigned windowFlags = 0);

  void SetScrollBar(bool on);
  bool HasScrollBar() const { return scrollBar_; }
  int RowCount() const { return static_cast<int>(Children().size()); }
  int TopRow() const { return top_; }
  int VisibleRows() const;
  // Scrolls so that the row is the first on view, as far as the rows allow.
  void ScrollTo(int row);

  Region ClientArea() const override;
  Region PlaceChild(const Object& child) const override;
  bool Shows(const Object& child) const override;
  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;

 protected:
  void CurrentChanged() override;

 private:
  int IndexOf(const Object* row) const;
  void MoveTo(int row);
  Region ScrollBarArea() const;
  Region UpArrow() const;
  Region DownArrow() const;
  Region Thumb() const;
  int ScrollBarClick(Point point);

  bool scrollBar_ = false;
  int top_ = 0;
};

}  // namespace sorvane::kit
