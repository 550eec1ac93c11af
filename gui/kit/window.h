// A window: an object that holds children and keeps one of them current. A window without a parent is
// a top-level window: the window manager shows it as one native window of the display, with the frame,
// title bar and system button the kit draws itself. Its placement gives its position on the screen and
// the size of its client area; the frame and title are added around that. Groups and lists are
// windows placed inside another window.
#pragma once

#include <memory>
#include <vector>

#include "gui/kit/object.h"

namespace sorvane::kit {

class Window : public Object {
 public:
  explicit Window(Placement placement, unsigned windowFlags = 0, unsigned advancedFlags = 0);
  ~Window() override;

  // Children, in the order added (later ones lie on top).
  Object& Add(std::unique_ptr<Object> child);
  template <class T>
  T& Add(std::unique_ptr<T> child) {
    T& added = *child;
    Add(std::unique_ptr<Object>(std::move(child)));
    return added;
  }
  // Takes a child out and gives it to the caller.
  std::unique_ptr<Object> Remove(Object& child);
  // Takes a child out and destroys it: at the end of the current dispatch while the window is shown,
  // so that no handler still running on it is left with a freed object.
  void Destroy(Object& child);
  void DestroyChildren();
  const std::vector<std::unique_ptr<Object>>& Children() const { return children_; }

  // The current child. Making another child current sends kEventNotCurrent to the old one and
  // kEventCurrent to the new one (through their own current children) while this window is current.
  Object* Current() const { return current_; }
  void SetCurrent(Object* child);
  // Makes the descendant current at every level between it and this window.
  void MakeCurrentChain(Object& descendant);
  // Moves to the next or previous child that can be current, wrapping; false when there is none other.
  bool MoveCurrent(bool forward);

  unsigned AdvancedFlags() const { return advancedFlags_; }
  void SetAdvancedFlags(unsigned flags) { advancedFlags_ = flags; }
  void AddAdvancedFlags(unsigned flags) { advancedFlags_ |= flags; }
  void ClearAdvancedFlags(unsigned flags) { advancedFlags_ &= ~flags; }

  // Title bar and system button of a top-level window. With a system menu that offers Close, the
  // system button and Alt+F4 ask to close the window (which the window manager may refuse).
  void SetTitle(std::string title);
  const std::string& Title() const { return title_; }
  void SetSystemMenu(bool withClose);
  bool HasSystemButton() const { return systemButton_; }
  bool ClosableFromSystem() const { return systemButton_ && systemClose_; }

  // Screen position of a top-level window (its frame's top-left corner).
  Point ScreenPosition() const { return screen_; }
  void SetScreenPosition(Point position);
  // An invisible window stays registered with the window manager (it gets its events) but is never
  // put on the screen.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // A child window that can be current while it holds nothing that can (a list).
  void SetFocusWhenEmpty(bool on) { focusWhenEmpty_ = on; }

  // The rectangle in which children are placed.
  virtual Region ClientArea() const;
  // Where a child is placed; lists place their rows themselves.
  virtual Region PlaceChild(const Object& child) const;
  // Whether a child is on view (a list's rows outside its visible part are not).
  virtual bool Shows(const Object& child) const;

  void Layout() override;
  bool CanBeCurrent() const override;
  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;
  Object* FindObject(std::string_view identifier) override;

  // For the display: draws the whole top-level window.
  void Paint(Display& display) { Draw(display); }

  // Top-level windows: registration, and a request to be drawn again.
  bool IsFront() const;
  WindowManager* RegisteredWith() const { return manager_; }
  void RequestPaint();

  static constexpr int kFrameWidth = 3;
  static constexpr int kTitleHeight = kCellHeight;
  static constexpr int kSystemButtonSize = 16;

 protected:
  void DrawChildren(Display& display);
  Region TitleArea() const;
  Region SystemButtonArea() const;
  // Routes mouse input to the child under the pointer (or the one holding the pointer since a press).
  int RouteMouse(const Event& event);
  // Called after the current child changed (a list scrolls it into view).
  virtual void CurrentChanged() {}

 private:
  friend class WindowManager;
  bool HasFrame() const;
  int HandleTopLevelMouse(const Event& event);
  int HandleHotKey(const Event& event);

  std::vector<std::unique_ptr<Object>> children_;
  Object* current_ = nullptr;
  Object* captured_ = nullptr;
  unsigned advancedFlags_;
  std::string title_;
  bool systemButton_ = false;
  bool systemClose_ = false;
  bool focusWhenEmpty_ = false;
  bool visible_ = true;
  bool positioned_ = false;
  Point screen_;
  WindowManager* manager_ = nullptr;
  bool moving_ = false;
  Point moveAnchor_;
};

}  // namespace sorvane::kit
