/*
 * Base behaviour shared by kit objects. Changes to flags and placement lead to a relayout or a
 * repaint through the top-level window, which is found by walking parent links to the root.
 * Changes of current-ness go to the user function, and an object counts as current only if the
 * whole chain up to the front window is current.
 */
#include "gui/kit/object.h"

#include "gui/kit/codes.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

Object::Object(Placement placement, unsigned windowFlags)
    : placement_(placement), windowFlags_(windowFlags) {}

Object::~Object() = default;

void Object::SetWindowFlags(unsigned flags) {
  // Equal flags do nothing, so repeated calls cause no repaint.
  if (flags == windowFlags_) return;
  windowFlags_ = flags;
  Redisplay();
}

bool Object::Selectable() const { return (windowFlags_ & kWindowNonSelectable) == 0; }

void Object::SetPlacement(Placement placement) {
  placement_ = placement;
  Layout();
  Redisplay();
}

void Object::Layout() {
  // Without a parent the area is left as it is.
  if (parent_) area_ = parent_->PlaceChild(*this);
}

Window* Object::TopLevel() {
  Object* object = this;
  while (object->parent_) object = object->parent_;
  // Null when the root of the chain is not a Window; then Redisplay and Manager do nothing.
  return dynamic_cast<Window*>(object);
}

WindowManager* Object::Manager() {
  Window* top = TopLevel();
  return top ? top->RegisteredWith() : nullptr;
}

int Object::CallUser(const Event& event, int code) { return user_ ? user_(*this, event, code) : code; }

int Object::HandleEvent(const Event& event) {
  switch (event.type) {
    case kEventCurrent:
    case kEventNotCurrent:
      // The code passed is the event type itself, and the user function's answer is ignored.
      CallUser(event, event.type);
      return kAnswerDone;
    case kEventRedisplay:
      Redisplay();
      return kAnswerDone;
    default:
      return kAnswerUnhandled;
  }
}

void Object::Draw(Display&) {}

void Object::Activate(int) {}

Object* Object::FindObject(std::string_view identifier) {
  return identifier_ == identifier ? this : nullptr;
}

bool Object::IsCurrent() const {
  if (!parent_) {
    const auto* window = dynamic_cast<const Window*>(this);
    return window && window->IsFront();
  }
  return parent_->Current() == this && parent_->IsCurrent();
}

void Object::Redisplay() {
  Window* top = TopLevel();
  if (top) top->RequestPaint();
}

}  // namespace sorvane::kit
