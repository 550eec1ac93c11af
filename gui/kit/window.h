// A window: an object that holds children and keeps one of them current. A window without a parent is
// a top-level window: the window manager shows it as one native window of the display, with the frame,
// title bar, system button and minimize and maximize buttons the kit draws itself. Its placement gives its
// position on the screen and the size of its client area; the frame and title are added around that. It may
// be shown larger or smaller than that (maximized, sized by the user or by the desktop): its children keep
// their places. Groups and lists are windows placed inside another window.
#pragma once

#include <memory>
#include <vector>

#include "gui/kit/codes.h"
#include "gui/kit/object.h"

namespace sorvane::kit {

class PopUpMenu;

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

  // Title bar and system button of a top-level window. The system button opens the system menu with the
  // items (kSystem* of codes.h); with Minimize and Maximize the title bar has their buttons too. With Close,
  // the menu, Alt+F4 and the desktop ask to close the window (which the window manager may refuse).
  void SetTitle(std::string title);
  const std::string& Title() const { return title_; }
  void SetSystemMenu(unsigned items);
  unsigned SystemItems() const { return systemItems_; }
  bool HasSystemButton() const { return systemItems_ != 0; }
  bool ClosableFromSystem() const { return (systemItems_ & kSystemClose) != 0; }
  // The system menu while it is open, else null.
  PopUpMenu* OpenSystemMenu() const;

  // The program's own window on the desktop: listed in the task list; its other windows stand with it.
  void SetInTaskList(bool on) { inTaskList_ = on; }
  bool InTaskList() const { return inTaskList_; }

  // The system menu's commands. Minimize asks the display to minimize the native window; Maximize shows the
  // window over the whole screen and Restore gives it back its place and size; Move and Size let the arrow
  // keys move the window or change its size (not below its laid-out size) until Enter keeps or Esc undoes
  // the change.
  void Minimize();
  void Maximize();
  void Restore();
  void StartKeyboardMove();
  void StartKeyboardSize();
  bool Maximized() const { return maximized_; }
  // Shown at another size than its layout gives (maximized or sized).
  bool Resized() const { return sizeChange_.x != 0 || sizeChange_.y != 0; }
  // While Move or Size runs, the window takes every key (the window manager hands them here).
  bool Tracking() const { return tracking_ != Track::None; }
  int HandleTrackingKey(const Event& event);
  // Keeps the change Move or Size made so far (a click elsewhere).
  void EndTracking();
  // The place and size the desktop gave the native window (a window manager moved or sized it).
  void AdoptScreenArea(Point position, int width, int height);

  // A top-level window laid out larger than the screen is shown at the screen's size: its children keep
  // their places, and Restore and Size start from that size. Taken only where a window is placed on the
  // screen (WindowManager::Centre).
  void FitWithin(int width, int height);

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
  // How far one arrow key moves the window or changes its size in Move and Size.
  static constexpr int kTrackingStep = 10;

  // Where the title bar's buttons lie (empty regions for buttons the window does not have).
  Region TitleArea() const;
  Region SystemButtonArea() const;
  Region MinimizeButtonArea() const;
  Region MaximizeButtonArea() const;

 protected:
  void DrawChildren(Display& display);
  // Routes mouse input to the child under the pointer (or the one holding the pointer since a press).
  int RouteMouse(const Event& event);
  // Called after the current child changed (a list scrolls it into view).
  virtual void CurrentChanged() {}

 private:
  friend class WindowManager;
  enum class Track { None, Move, Size };
  bool HasFrame() const;
  bool HasTitle() const;
  int HandleTopLevelMouse(const Event& event);
  int HandleHotKey(const Event& event);
  void ShowSystemMenu();
  void DrawTitleBar(Display& display);
  // The size the placement, frame and title give, no larger than the screen it was fitted to.
  Point LaidOutSize() const;
  // Moves the native window and draws again after the place or size changed.
  void Reshaped();

  std::vector<std::unique_ptr<Object>> children_;
  Object* current_ = nullptr;
  Object* captured_ = nullptr;
  unsigned advancedFlags_;
  std::string title_;
  unsigned systemItems_ = 0;
  std::unique_ptr<PopUpMenu> systemMenu_;
  bool inTaskList_ = false;
  bool focusWhenEmpty_ = false;
  bool visible_ = true;
  bool positioned_ = false;
  Point screen_;
  WindowManager* manager_ = nullptr;
  bool moving_ = false;
  Point moveAnchor_;
  // The shown size less the laid-out one.
  Point sizeChange_;
  // The most the laid-out size may take (0: no limit).
  Point fit_;
  bool maximized_ = false;
  Point restorePosition_;
  Point restoreChange_;
  Track tracking_ = Track::None;
  Point trackStartPosition_;
  Point trackStartChange_;
};

}  // namespace sorvane::kit
