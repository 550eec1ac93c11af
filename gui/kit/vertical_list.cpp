/*
 * Lays out, scrolls and draws a list whose children are rows of kRowHeight pixels, stacked by
 * their index, with top_ as the index of the first row on view. PlaceChild and Shows both measure
 * a child's index against top_, so each change of top_ must lay every child out again. Keys and
 * scroll-bar clicks move the current row or top_, and CurrentChanged, called from
 * Window::SetCurrent, scrolls the current row into view. The optional scroll bar takes
 * kScrollBarWidth pixels off the right of the client area, and its arrows and thumb are all cut
 * from ScrollBarArea.
 */
#include "gui/kit/vertical_list.h"

#include <algorithm>

#include "gui/kit/codes.h"
#include "gui/kit/display.h"

namespace sorvane::kit {

VerticalList::VerticalList(Placement placement, unsigned windowFlags) : Window(placement, windowFlags) {
  // Lets the list be current even with no row that can be, so it still gets the keys.
  SetFocusWhenEmpty(true);
}

void VerticalList::SetScrollBar(bool on) {
  scrollBar_ = on;
  // The client area's width depends on the bar, so the rows are placed again.
  Layout();
}

Region VerticalList::ClientArea() const {
  // The 1-pixel inset keeps the rows inside the outline Draw puts on the area's edge.
  Region client = Area().Inset(1);
  if (scrollBar_) client.right -= kScrollBarWidth;
  return client;
}

// Never below 1, so a list shorter than one row still pages and scrolls by one row.
int VerticalList::VisibleRows() const { return std::max(1, ClientArea().Height() / kRowHeight); }

int VerticalList::IndexOf(const Object* row) const {
  const auto& rows = Children();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].get() == row) return static_cast<int>(i);
  }
  return -1;
}

Region VerticalList::PlaceChild(const Object& child) const {
  const Region client = ClientArea();
  // A child not found (-1) is placed as row 0; rows above top_ get negative offsets and are kept
  // from view by Shows.
  const int index = std::max(IndexOf(&child), 0);
  return RegionOf(client.left, client.top + (index - top_) * kRowHeight, client.Width(), kRowHeight);
}

bool VerticalList::Shows(const Object& child) const {
  const int index = IndexOf(&child);
  return index >= top_ && index < top_ + VisibleRows();
}

void VerticalList::ScrollTo(int row) {
  // The upper bound keeps the last page full: with 10 rows and 4 on view top_ stays in 0..6; the
  // inner max keeps the range valid when all rows fit.
  const int top = std::clamp(row, 0, std::max(0, RowCount() - VisibleRows()));
  if (top == top_) return;
  top_ = top;
  for (const auto& child : Children()) child->Layout();
  Redisplay();
}

void VerticalList::CurrentChanged() {
  const int index = IndexOf(Current());
  if (index < 0) return;
  // Scrolls only as far as needed: a row above the view becomes the top, one below becomes the
  // bottom, e.g. index 9 with 4 on view gives top 6.
  if (index < top_) {
    ScrollTo(index);
  } else if (index >= top_ + VisibleRows()) {
    ScrollTo(index - VisibleRows() + 1);
  }
}

void VerticalList::MoveTo(int row) {
  if (RowCount() == 0) return;
  // Moves past either end stop at the first or last row; a row that cannot be current leaves the
  // current row as it is.
  row = std::clamp(row, 0, RowCount() - 1);
  Object* target = Children()[static_cast<size_t>(row)].get();
  if (target->CanBeCurrent()) SetCurrent(target);
}

Region VerticalList::ScrollBarArea() const {
  const Region inside = Area().Inset(1);
  // The same columns ClientArea takes off, inside the outline.
  return {inside.right - kScrollBarWidth + 1, inside.top, inside.right, inside.bottom};
}

Region VerticalList::UpArrow() const {
  const Region bar = ScrollBarArea();
  return {bar.left, bar.top, bar.right, bar.top + kScrollBarWidth - 1};
}

Region VerticalList::DownArrow() const {
  const Region bar = ScrollBarArea();
  return {bar.left, bar.bottom - kScrollBarWidth + 1, bar.right, bar.bottom};
}

Region VerticalList::Thumb() const {
  const Region bar = ScrollBarArea();
  const int trackTop = bar.top + kScrollBarWidth;
  // The track is the bar less both arrows; the thumb's height follows the share of rows on view
  // (at least 6 pixels) and its offset follows top_ over the scroll range, e.g. track 100, 20
  // rows, 5 on view: height 25, range 15, top_ 15 puts it 75 pixels down.
  const int track = std::max(0, bar.Height() - 2 * kScrollBarWidth);
  const int rows = std::max(RowCount(), 1);
  const int visible = std::min(VisibleRows(), rows);
  const int height = std::max(6, track * visible / rows);
  const int range = std::max(1, rows - visible);
  const int top = trackTop + (track - height) * std::min(top_, range) / range;
  return {bar.left, top, bar.right, std::min(top + height - 1, trackTop + track - 1)};
}

int VerticalList::ScrollBarClick(Point point) {
  if (UpArrow().Contains(point)) {
    ScrollTo(top_ - 1);
  } else if (DownArrow().Contains(point)) {
    ScrollTo(top_ + 1);
  } else if (point.y < Thumb().top) {
    ScrollTo(top_ - VisibleRows());
  } else if (point.y > Thumb().bottom) {
    ScrollTo(top_ + VisibleRows());
  }
  return kAnswerDone;
}

int VerticalList::HandleEvent(const Event& event) {
  if (event.type == kEventMouse) {
    if (scrollBar_ && Logical(event) == kLogicalLeftDown && ScrollBarArea().Contains(event.position)) {
      return ScrollBarClick(event.position);
    }
    const int answer = RouteMouse(event);
    // Mouse events no row takes are still counted as handled by the list.
    return answer == kAnswerUnhandled ? kAnswerDone : answer;
  }
  if (event.type != kEventKey) return Window::HandleEvent(event);
  // The current row sees each key first; only the keys it leaves move the current row.
  if (Current()) {
    const int answer = Current()->HandleEvent(event);
    if (answer != kAnswerUnhandled) return answer;
  }
  const int current = IndexOf(Current());
  switch (event.key) {
    case Key::Up:
    // With no current row the arrows start at row 0; Page Up from -1 is clamped to 0 by MoveTo.
    case Key::Left: MoveTo(current < 0 ? 0 : current - 1); return kAnswerDone;
    case Key::Down:
    case Key::Right: MoveTo(current < 0 ? 0 : current + 1); return kAnswerDone;
    case Key::Home: MoveTo(0); return kAnswerDone;
    case Key::End: MoveTo(RowCount() - 1); return kAnswerDone;
    case Key::PageUp: MoveTo(current - VisibleRows()); return kAnswerDone;
    case Key::PageDown: MoveTo(current + VisibleRows()); return kAnswerDone;
    default: return kAnswerUnhandled;
  }
}

namespace {

void DrawArrow(Display& display, const Region& box, bool up) {
  display.Fill(box, Colour::LightGray);
  DrawRaised(display, box);
  const int cx = box.left + box.Width() / 2;
  const int cy = box.top + box.Height() / 2;
  for (int i = 0; i < 4; ++i) {
    const int y = up ? cy - 2 + i : cy + 1 - i;
    display.Line(cx - i, y, cx + i, y, Colour::Black);
  }
}

}  // namespace

void VerticalList::Draw(Display& display) {
  const Region r = Area();
  display.Outline(r, Colour::Black);
  display.Fill(ClientArea(), Colour::White);
  if (scrollBar_) {
    display.Fill(ScrollBarArea(), Colour::LightGray);
    DrawArrow(display, UpArrow(), true);
    DrawArrow(display, DownArrow(), false);
    const Region thumb = Thumb();
    display.Fill(thumb, Colour::LightGray);
    DrawRaised(display, thumb);
  }
  DrawChildren(display);
}

}  // namespace sorvane::kit
