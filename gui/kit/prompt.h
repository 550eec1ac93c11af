// A line of text that never takes the focus; with kWindowBorder it is framed.
#pragma once

#include <string>

#include "gui/kit/colour.h"
#include "gui/kit/object.h"

namespace sorvane::kit {

class Prompt : public Object {
 public:
  Prompt(Placement placement, std::string text, unsigned windowFlags = 0);

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  void SetColour(Colour colour);

  bool CanBeCurrent() const override { return false; }
  int DefaultWidth() const override;
  void Draw(Display& display) override;

 private:
  std::string text_;
  Colour colour_ = kPaletteNormal.text;
};

}  // namespace sorvane::kit
