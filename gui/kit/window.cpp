/*
 * Gives windows their children, current child and mouse capture, and gives top-level windows their
 * frame, title-bar buttons, maximize, restore and keyboard move and size. A top-level window's
 * shown size is LaidOutSize (placement plus frame and title, capped by fit_) plus sizeChange_;
 * Layout turns that into area_ and, until the window has been positioned, into screen_ from the
 * placement. Reshaped follows each change of place or size made here: it lays out, tells the
 * manager and asks for a paint. HandleEvent sends keys to the current child first, then uses them
 * for moving between children and for hot keys; mouse events go through the title bar for
 * top-level windows, then RouteMouse, which keeps the child pressed until release.
 */
#include "gui/kit/window.h"

#include <algorithm>
#include <cctype>

#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/pop_up_menu.h"
#include "gui/kit/system_menu.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

Window::Window(Placement placement, unsigned windowFlags, unsigned advancedFlags)
    : Object(placement, windowFlags), advancedFlags_(advancedFlags) {}

Window::~Window() {
  systemMenu_.reset();
  if (manager_) manager_->Forget(*this);
}

Object& Window::Add(std::unique_ptr<Object> child) {
  // The reference is taken before the move empties the pointer; parent_ is set before Layout so
  // the child lays itself out as this window's child.
  Object& added = *child;
  added.parent_ = this;
  children_.push_back(std::move(child));
  added.Layout();
  Redisplay();
  return added;
}

std::unique_ptr<Object> Window::Remove(Object& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const std::unique_ptr<Object>& c) { return c.get() == &child; });
  // Not a child: nothing changes and null is returned. The current and captured pointers are
  // cleared so neither points at an object that left; no kEventNotCurrent is sent.
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Object> taken = std::move(*it);
  children_.erase(it);
  if (current_ == &child) current_ = nullptr;
  if (captured_ == &child) captured_ = nullptr;
  taken->parent_ = nullptr;
  Redisplay();
  return taken;
}

void Window::Destroy(Object& child) {
  WindowManager* manager = Manager();
  std::unique_ptr<Object> taken = Remove(child);
  // Without a manager the child is destroyed here, when taken goes out of scope.
  if (taken && manager) manager->Retire(std::move(taken));
}

void Window::DestroyChildren() {
  while (!children_.empty()) Destroy(*children_.back());
}

void Window::SetCurrent(Object* child) {
  // Setting the same child again sends nothing. CurrentChanged runs before the events, so a list
  // has scrolled before its rows hear of the change; the events go out only while IsCurrent()
  // holds.
  if (child == current_) return;
  Object* old = current_;
  current_ = child;
  CurrentChanged();
  if (IsCurrent()) {
    if (old) old->HandleEvent(TargetedEvent(kEventNotCurrent, old->Self()));
    if (child) child->HandleEvent(TargetedEvent(kEventCurrent, child->Self()));
  }
  Redisplay();
}

void Window::MakeCurrentChain(Object& descendant) {
  // Walks up from the descendant, making each object current in its parent, and stops at this
  // window or at an object with no parent.
  for (Object* object = &descendant; object->parent_ && object != this; object = object->parent_) {
    object->parent_->SetCurrent(object);
  }
}

bool Window::MoveCurrent(bool forward) {
  const int count = static_cast<int>(children_.size());
  if (count == 0) return false;
  // start is the current child's index, -1 when there is none; then forward begins at 0 and
  // backward at count-1. The double modulo keeps the index in range: count 3, start 0, backward
  // gives (-1 % 3 + 3) % 3 = 2.
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (children_[i].get() == current_) start = i;
  }
  for (int step = 1; step <= count; ++step) {
    const int base = start < 0 ? (forward ? -1 : count) : start;
    const int i = ((base + (forward ? step : -step)) % count + count) % count;
    Object* candidate = children_[i].get();
    // Came round to the current child again: no other child qualifies.
    if (candidate == current_) return false;
    if (candidate->CanBeCurrent() && Shows(*candidate)) {
      SetCurrent(candidate);
      return true;
    }
  }
  return false;
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  Layout();
}

void Window::SetSystemMenu(unsigned items) {
  systemItems_ = items;
  // The menu is built afresh with the new items the next time it is shown.
  systemMenu_.reset();
  Layout();
}

PopUpMenu* Window::OpenSystemMenu() const {
  // A built menu counts as open only while it is registered with a manager.
  return systemMenu_ && systemMenu_->RegisteredWith() ? systemMenu_.get() : nullptr;
}

void Window::ShowSystemMenu() {
  // Only for a registered top-level window; the menu opens just under the system button, in screen
  // coordinates.
  if (!manager_ || parent_) return;
  if (!systemMenu_) systemMenu_ = BuildSystemMenu(*this);
  UpdateSystemMenu(*systemMenu_, *this);
  const Region button = SystemButtonArea();
  systemMenu_->Open(*manager_, {screen_.x + button.left, screen_.y + button.bottom + 1});
}

void Window::Minimize() {
  if (manager_ && !parent_) manager_->TheDisplay().Iconify(*this);
}

void Window::Maximize() {
  if (!manager_ || parent_ || maximized_) return;
  tracking_ = Track::None;
  // Keeps place and size change for Restore, then grows the window to the screen, never shrinking
  // it: laid out 640 wide on a 1024-wide screen gives a change of 384.
  restorePosition_ = screen_;
  restoreChange_ = sizeChange_;
  const Point laidOut = LaidOutSize();
  const Display& display = manager_->TheDisplay();
  sizeChange_ = {std::max(0, display.ScreenWidth() - laidOut.x), std::max(0, display.ScreenHeight() - laidOut.y)};
  screen_ = {0, 0};
  positioned_ = true;
  maximized_ = true;
  Reshaped();
}

void Window::Restore() {
  if (parent_) return;
  tracking_ = Track::None;
  if (maximized_) {
    screen_ = restorePosition_;
    sizeChange_ = restoreChange_;
    maximized_ = false;
  } else {
    // Restoring a window that is not maximized drops any size the user gave it.
    sizeChange_ = {0, 0};
  }
  Reshaped();
}

void Window::StartKeyboardMove() {
  if (parent_ || maximized_) return;
  tracking_ = Track::Move;
  // The start values let Esc put the window back.
  trackStartPosition_ = screen_;
  trackStartChange_ = sizeChange_;
}

void Window::StartKeyboardSize() {
  if (parent_ || maximized_) return;
  tracking_ = Track::Size;
  trackStartPosition_ = screen_;
  trackStartChange_ = sizeChange_;
}

int Window::HandleTrackingKey(const Event& event) {
  if (event.type != kEventKey || tracking_ == Track::None) return kAnswerUnhandled;
  int dx = 0, dy = 0;
  switch (event.key) {
    case Key::Left: dx = -kTrackingStep; break;
    case Key::Right: dx = kTrackingStep; break;
    case Key::Up: dy = -kTrackingStep; break;
    case Key::Down: dy = kTrackingStep; break;
    case Key::Enter: tracking_ = Track::None; return kAnswerDone;
    case Key::Esc:
      tracking_ = Track::None;
      screen_ = trackStartPosition_;
      sizeChange_ = trackStartChange_;
      Reshaped();
      return kAnswerDone;
    default: return kAnswerDone;  // every other key waits until the change is kept or undone
  }
  if (tracking_ == Track::Move) {
    screen_ = {screen_.x + dx, screen_.y + dy};
    positioned_ = true;
  } else {
    // Moving has no limit; sizing never goes below the laid-out size: a change of 5 with Left
    // gives max(0, -5) = 0.
    sizeChange_ = {std::max(0, sizeChange_.x + dx), std::max(0, sizeChange_.y + dy)};
  }
  Reshaped();
  return kAnswerDone;
}

void Window::EndTracking() { tracking_ = Track::None; }

void Window::AdoptScreenArea(Point position, int width, int height) {
  if (parent_) return;
  screen_ = position;
  positioned_ = true;
  const Point laidOut = LaidOutSize();
  const Point change{width - laidOut.x, height - laidOut.y};
  // A size the window already has only updates the position; the manager is not told, unlike in
  // Reshaped.
  if (change.x == sizeChange_.x && change.y == sizeChange_.y) return;
  sizeChange_ = change;
  Layout();
  RequestPaint();
}

void Window::Reshaped() {
  Layout();
  if (manager_) manager_->Moved(*this);
  RequestPaint();
}

void Window::SetScreenPosition(Point position) {
  screen_ = position;
  positioned_ = true;
  if (manager_) manager_->Moved(*this);
}

void Window::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (manager_) manager_->VisibilityChanged(*this);
}

bool Window::HasTitle() const { return !parent_ && (!title_.empty() || systemItems_ != 0); }

bool Window::HasFrame() const { return !parent_ && (HasTitle() || (WindowFlags() & kWindowBorder)); }

Region Window::ClientArea() const {
  // A child window places children over its whole area; a top-level one inside the frame and below
  // the title bar.
  if (parent_) return area_;
  const int frame = HasFrame() ? kFrameWidth : 0;
  const int title = HasTitle() ? kTitleHeight : 0;
  return {frame, frame + title, area_.right - frame, area_.bottom - frame};
}

Region Window::TitleArea() const {
  // Computed whether or not the window has a title; callers check HasTitle.
  return {kFrameWidth, kFrameWidth, area_.right - kFrameWidth, kFrameWidth + kTitleHeight - 1};
}

Region Window::SystemButtonArea() const {
  if (!HasTitle() || systemItems_ == 0) return {};
  const Region title = TitleArea();
  return RegionOf(title.left + 2, title.top + 2, kSystemButtonSize, kSystemButtonSize);
}

Region Window::MaximizeButtonArea() const {
  if (!HasTitle() || (systemItems_ & kSystemMaximize) == 0) return {};
  const Region title = TitleArea();
  // The maximize button sits one pixel in from the title's right end; minimize sits 2 pixels left
  // of it, or in its place when there is no maximize button.
  return RegionOf(title.right - 1 - kSystemButtonSize, title.top + 2, kSystemButtonSize, kSystemButtonSize);
}

Region Window::MinimizeButtonArea() const {
  if (!HasTitle() || (systemItems_ & kSystemMinimize) == 0) return {};
  const Region title = TitleArea();
  const int right = (systemItems_ & kSystemMaximize) ? MaximizeButtonArea().left - 2 : title.right - 1;
  return RegionOf(right - kSystemButtonSize, title.top + 2, kSystemButtonSize, kSystemButtonSize);
}

Region Window::PlaceChild(const Object& child) const {
  const Region client = ClientArea();
  const Placement& p = child.GetPlacement();
  // A zero width or height takes the child's default size; positions count from the client area's
  // top-left corner.
  const int width = p.width ? ToPixelsX(p.unit, p.width) : child.DefaultWidth();
  const int height = p.height ? ToPixelsY(p.unit, p.height) : child.DefaultHeight();
  return RegionOf(client.left + ToPixelsX(p.unit, p.left), client.top + ToPixelsY(p.unit, p.top), width,
                  height);
}

bool Window::Shows(const Object&) const { return true; }

Point Window::LaidOutSize() const {
  const Placement& p = GetPlacement();
  const int frame = HasFrame() ? kFrameWidth : 0;
  const int title = HasTitle() ? kTitleHeight : 0;
  // The frame is added on both sides and the title once; each axis is capped by fit_ only when
  // positive.
  Point size{ToPixelsX(p.unit, p.width) + 2 * frame, ToPixelsY(p.unit, p.height) + 2 * frame + title};
  if (fit_.x > 0) size.x = std::min(size.x, fit_.x);
  if (fit_.y > 0) size.y = std::min(size.y, fit_.y);
  return size;
}

void Window::FitWithin(int width, int height) {
  // A child window ignores the fit but is still laid out again.
  if (!parent_) fit_ = {width, height};
  Layout();
}

void Window::Layout() {
  if (parent_) {
    Object::Layout();
  } else {
    const Placement& p = GetPlacement();
    const Point size = LaidOutSize();
    // area_ is in the window's own coordinates from 0,0 and at least 1 by 1; the placement sets
    // screen_ only until a move, maximize or desktop change set positioned_.
    area_ = RegionOf(0, 0, std::max(1, size.x + sizeChange_.x), std::max(1, size.y + sizeChange_.y));
    if (!positioned_) screen_ = {ToPixelsX(p.unit, p.left), ToPixelsY(p.unit, p.top)};
  }
  // Children come after area_, since PlaceChild reads ClientArea.
  for (auto& child : children_) child->Layout();
}

bool Window::CanBeCurrent() const {
  if (!Selectable()) return false;
  // An unselectable window never qualifies; otherwise focusWhenEmpty_ or any child that can be
  // current (checked recursively) is enough.
  if (focusWhenEmpty_) return true;
  return std::any_of(children_.begin(), children_.end(),
                     [](const std::unique_ptr<Object>& c) { return c->CanBeCurrent(); });
}

int Window::HandleEvent(const Event& event) {
  switch (event.type) {
    case kEventCurrent:
    case kEventNotCurrent:
      // The user callback hears of the change first, then the current child, so it passes down the
      // whole chain.
      CallUser(event, event.type);
      if (event.type == kEventCurrent && !current_) {
        // A window entered for the first time starts at its first child that can be current.
        for (auto& child : children_) {
          if (child->CanBeCurrent() && Shows(*child)) {
            current_ = child.get();
            CurrentChanged();
            break;
          }
        }
      }
      if (current_) current_->HandleEvent(TargetedEvent(event.type, current_->Self()));
      return kAnswerDone;
    case kEventRedisplay:
      RequestPaint();
      return kAnswerDone;
    case kEventMouse:
      // Child windows route the mouse at once; top-level ones check their title bar first.
      return parent_ ? RouteMouse(event) : HandleTopLevelMouse(event);
    case kEventKey:
      break;
    default:
      return kAnswerUnhandled;
  }
  if (current_) {
    const int answer = current_->HandleEvent(event);
    if (answer != kAnswerUnhandled) return answer;
  }
  switch (Logical(event)) {
    case kLogicalNextField:
    case kLogicalPreviousField:
      // A child window leaves field moves to its parent so the top level moves among its own
      // children; Next and Previous move at any level and count as handled even when nothing
      // moved.
      if (parent_) return kAnswerUnhandled;
      MoveCurrent(Logical(event) == kLogicalNextField);
      return kAnswerDone;
    case kLogicalNext:
    case kLogicalPrevious:
      MoveCurrent(Logical(event) == kLogicalNext);
      return kAnswerDone;
    default:
      return parent_ ? kAnswerUnhandled : HandleHotKey(event);
  }
}

int Window::HandleTopLevelMouse(const Event& event) {
  const int logical = Logical(event);
  // While the title is dragged, the window follows the pointer at the anchor's offset; the release
  // ends the move and other events fall through.
  if (moving_) {
    if (logical == kLogicalDrag) {
      SetScreenPosition({event.screen.x - moveAnchor_.x, event.screen.y - moveAnchor_.y});
      return kAnswerDone;
    }
    if (logical == kLogicalRelease) {
      moving_ = false;
      return kAnswerDone;
    }
  }
  if (logical == kLogicalLeftDown && HasTitle() && TitleArea().Contains(event.position)) {
    if (SystemButtonArea().Contains(event.position)) {
      ShowSystemMenu();
      return kAnswerDone;
    }
    if (MinimizeButtonArea().Contains(event.position)) {
      Minimize();
      return kAnswerDone;
    }
    if (MaximizeButtonArea().Contains(event.position)) {
      if (maximized_) {
        Restore();
      } else {
        Maximize();
      }
      return kAnswerDone;
    }
    if (maximized_) return kAnswerDone;  // a maximized window stays where it is
    moving_ = true;
    // The anchor is the pointer's offset from the window's corner.
    moveAnchor_ = {event.screen.x - screen_.x, event.screen.y - screen_.y};
    return kAnswerDone;
  }
  return RouteMouse(event);
}

int Window::RouteMouse(const Event& event) {
  const int logical = Logical(event);
  // A child pressed gets the drags and the release even outside its area; capture is cleared
  // before the release is handed on.
  if (captured_ && (logical == kLogicalDrag || logical == kLogicalRelease)) {
    Object* holder = captured_;
    if (logical == kLogicalRelease) captured_ = nullptr;
    return holder->HandleEvent(event);
  }
  Object* child = nullptr;
  // Searched last to first so the child lying on top wins; children not on view are passed over.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Shows(**it) && (*it)->Area().Contains(event.position)) {
      child = it->get();
      break;
    }
  }
  if (!child) return kAnswerUnhandled;
  if (logical == kLogicalLeftDown || logical == kLogicalRightDown) {
    // A press makes the child current only if it can be, but captures it either way.
    if (child->CanBeCurrent()) SetCurrent(child);
    captured_ = child;
  }
  return child->HandleEvent(event);
}

namespace {

Object* FindHotKeyed(Window& window, char key) {
  for (const auto& child : window.Children()) {
    // Depth first in child order; unselectable or hidden children are skipped with everything
    // inside them, and the first match wins.
    if (!child->Selectable() || !window.Shows(*child)) continue;
    if (child->HotKey() == key && child->CanBeCurrent()) return child.get();
    if (auto* inner = dynamic_cast<Window*>(child.get())) {
      if (Object* found = FindHotKeyed(*inner, key)) return found;
    }
  }
  return nullptr;
}

}  // namespace

int Window::HandleHotKey(const Event& event) {
  if (event.key != Key::Char) return kAnswerUnhandled;
  // Without Alt, a character goes to text entry: when the deepest current object takes text no hot
  // key is looked up. With Alt the hot keys are always searched.
  if ((event.modifiers & kModAlt) == 0) {
    Object* deepest = current_;
    while (auto* inner = dynamic_cast<Window*>(deepest)) {
      if (!inner->current_) break;
      deepest = inner->current_;
    }
    if (deepest && deepest->TakesText()) return kAnswerUnhandled;
  }
  // Lowercased, so a hot key matches with or without Shift.
  const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(event.ch)));
  Object* target = FindHotKeyed(*this, key);
  if (!target) return kAnswerUnhandled;
  // The whole chain down to the target becomes current before it is activated.
  MakeCurrentChain(*target);
  target->Activate(kLogicalSelect);
  return kAnswerDone;
}

namespace {

// A title-bar button: a raised square of the face colour.
void DrawTitleButton(Display& display, const Region& button) {
  display.Fill(button, Colour::LightGray);
  DrawRaised(display, button);
}

}  // namespace

void Window::DrawTitleBar(Display& display) {
  const Region title = TitleArea();
  const Palette palette = IsFront() ? kPaletteTitleActive : kPaletteTitleInactive;
  display.Fill(title, palette.background);
  const int width = display.TextWidth(title_);
  display.Text(title.left + (title.Width() - width) / 2, title.top + (title.Height() - display.TextHeight()) / 2,
               title_, palette.text);
  if (systemItems_ != 0) {
    const Region button = SystemButtonArea();
    DrawTitleButton(display, button);
    const int y = button.top + button.Height() / 2;
    display.Line(button.left + 4, y, button.right - 4, y, Colour::Black);
  }
  if (const Region button = MinimizeButtonArea(); button.Width() > 0) {
    // A small bar at the bottom: the window goes down to the task list.
    DrawTitleButton(display, button);
    display.Fill({button.left + 5, button.bottom - 6, button.right - 5, button.bottom - 4}, Colour::Black);
  }
  if (const Region button = MaximizeButtonArea(); button.Width() > 0) {
    // A window outline: the whole screen; a smaller one once maximized: back to its own size.
    DrawTitleButton(display, button);
    // A 5-pixel inset gives the smaller outline shown while maximized; the extra line under the
    // top edge gives a thicker top border.
    const Region box = maximized_ ? button.Inset(5) : button.Inset(3);
    display.Outline(box, Colour::Black);
    display.Line(box.left, box.top + 1, box.right, box.top + 1, Colour::Black);
  }
}

void Window::Draw(Display& display) {
  // Top-level windows get a background, frame and title; child windows get only an outline, and
  // only with kWindowBorder.
  if (!parent_) {
    display.Fill(area_, Colour::LightGray);
    if (HasFrame()) {
      display.Outline(area_, Colour::Black);
      DrawRaised(display, area_.Inset(1));
    }
    if (HasTitle()) DrawTitleBar(display);
  } else if (WindowFlags() & kWindowBorder) {
    display.Outline(area_, Colour::Black);
  }
  DrawChildren(display);
}

void Window::DrawChildren(Display& display) {
  for (auto& child : children_) {
    // Drawn in order so later children cover earlier ones; children not on view are skipped.
    if (Shows(*child)) child->Draw(display);
  }
}

Object* Window::FindObject(std::string_view identifier) {
  // Checks this window first, then its children depth first; the first match is returned.
  if (Identifier() == identifier) return this;
  for (auto& child : children_) {
    if (Object* found = child->FindObject(identifier)) return found;
  }
  return nullptr;
}

bool Window::IsFront() const { return manager_ && manager_->Front() == this; }

void Window::RequestPaint() {
  // Only a registered, visible window is invalidated.
  if (manager_ && visible_) manager_->TheDisplay().Invalidate(*this);
}

}  // namespace sorvane::kit
