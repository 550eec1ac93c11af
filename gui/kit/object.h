// The base of every kit object: identity, flags, placement, the user function, and the event and draw
// operations that derived objects override. Containers (windows, groups, lists) are Window (window.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/kit/event.h"
#include "gui/kit/geometry.h"
#include "gui/kit/handle.h"

namespace sorvane::kit {

class Display;
class Object;
class Window;
class WindowManager;

// Called by the kit with the object, the event and a code: kLogicalSelect when a button is pressed,
// kLogicalDoubleClick for a quick second click, kEventCurrent and kEventNotCurrent when the object becomes
// and stops being current. Answers the code it was given unless it has a reason not to.
using UserFunction = std::function<int(Object& object, const Event& event, int code)>;

class Object {
 public:
  explicit Object(Placement placement, unsigned windowFlags = 0);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  int NumberId() const { return numberId_; }
  void SetNumberId(int id) { numberId_ = id; }

  unsigned WindowFlags() const { return windowFlags_; }
  void SetWindowFlags(unsigned flags);
  void AddWindowFlags(unsigned flags) { SetWindowFlags(windowFlags_ | flags); }
  void ClearWindowFlags(unsigned flags) { SetWindowFlags(windowFlags_ & ~flags); }
  bool Selectable() const;
  // Whether Tab, arrows or a click may make this object current.
  virtual bool CanBeCurrent() const { return Selectable(); }

  const Placement& GetPlacement() const { return placement_; }
  void SetPlacement(Placement placement);
  // The object's rectangle in pixels of its top-level window, as last laid out.
  const Region& Area() const { return area_; }
  // Computes Area from the placement and the parent's client area (and the children's, for a window).
  virtual void Layout();
  virtual int DefaultWidth() const { return kCellWidth; }
  virtual int DefaultHeight() const { return kCellHeight; }

  Window* Parent() const { return parent_; }
  Window* TopLevel();
  // The window manager of the top-level window while it is registered there, else null.
  WindowManager* Manager();
  Handle<Object> Self() const { return Handle<Object>(life_.Cell()); }
  template <class T>
  Handle<T> SelfAs() const { return Handle<T>(life_.Cell()); }

  void SetUserFunction(UserFunction function) { user_ = std::move(function); }
  bool HasUserFunction() const { return static_cast<bool>(user_); }
  // Calls the user function with the code; answers the code when there is none.
  int CallUser(const Event& event, int code);

  // Answers kAnswerUnhandled for an event the object leaves to its parent.
  virtual int HandleEvent(const Event& event);
  virtual void Draw(Display& display);
  // The action of a hot key, Enter, or the Esc rule: a button is pressed; other objects do nothing.
  virtual void Activate(int code);
  // The object's hot key (lower case), 0 for none.
  virtual char HotKey() const { return 0; }
  // An object that takes typed characters, so that a plain letter is not a hot key while it is current.
  virtual bool TakesText() const { return false; }
  // The object itself or a descendant with the identifier.
  virtual Object* FindObject(std::string_view identifier);
  template <class T>
  T* Find(std::string_view identifier) { return dynamic_cast<T*>(FindObject(identifier)); }

  // Current in its parent, and the parent too, up to the front window.
  bool IsCurrent() const;
  // Asks for the object's window to be drawn again.
  void Redisplay();

 protected:
  friend class Window;
  Window* parent_ = nullptr;
  Region area_;

 private:
  Lifeline life_{this};
  Placement placement_;
  unsigned windowFlags_;
  std::string identifier_;
  int numberId_ = 0;
  UserFunction user_;
};

}  // namespace sorvane::kit
