// A one-line text field. An editable field takes typed characters at its caret, with Backspace, Delete,
// Left, Right, Home and End; a read-only one only shows its text (list rows are such fields).
#pragma once

#include <cstddef>
#include <string>

#include "gui/kit/object.h"

namespace sorvane::kit {

class TextField : public Object {
 public:
  TextField(Placement placement, std::string text, std::size_t maxLength, bool editable = true,
            unsigned windowFlags = 0);

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  bool Editable() const { return editable_; }

  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;
  bool TakesText() const override { return editable_; }

 protected:
  // Whether a typed character is taken (a number field takes only what a number may hold).
  virtual bool Accepts(char c) const;
  // Text drawn right-aligned (numbers).
  virtual bool RightAligned() const { return false; }

 private:
  std::string text_;
  std::size_t maxLength_;
  bool editable_;
  std::size_t caret_;
};

}  // namespace sorvane::kit
