// A group: a framed, titled set of objects inside a window, with its own current child. The arrow keys
// move among its children (wrapping, skipping those that cannot be current); Tab leaves it to the
// window. The title's '&' letter is the group's hot key.
#pragma once

#include <string>

#include "gui/kit/window.h"

namespace sorvane::kit {

class Group : public Window {
 public:
  Group(Placement placement, std::string title, unsigned windowFlags = 0);

  const std::string& Label() const { return label_; }
  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;
  char HotKey() const override;

 private:
  std::string label_;
};

}  // namespace sorvane::kit
