// Weak handles to kit objects. An object owns a lifeline that it cuts in its destructor; a handle keeps
// the lifeline, so it answers null once the object is gone instead of pointing at freed memory.
#pragma once

#include <memory>
#include <type_traits>

namespace sorvane::kit {

class Object;

class Lifeline {
 public:
  explicit Lifeline(Object* object) : cell_(std::make_shared<Object*>(object)) {}
  ~Lifeline() { *cell_ = nullptr; }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;
  const std::shared_ptr<Object*>& Cell() const { return cell_; }

 private:
  std::shared_ptr<Object*> cell_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::shared_ptr<Object*> cell) : cell_(std::move(cell)) {}
  // A handle to a derived class converts to one to its base.
  template <class U>
    requires std::is_base_of_v<T, U>
  Handle(const Handle<U>& other) : cell_(other.Cell()) {}

  T* Get() const { return cell_ && *cell_ ? static_cast<T*>(*cell_) : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool Refers(const Object* object) const { return object && cell_ && *cell_ == object; }
  const std::shared_ptr<Object*>& Cell() const { return cell_; }

 private:
  std::shared_ptr<Object*> cell_;
};

}  // namespace sorvane::kit
