// A field for a number, shown grouped by thousands with the decimals of its format (kNumberInteger,
// kNumberOneDecimal). It takes digits, ',', '.' and '-', and rewrites its text in its format when it
// stops being current; text that is no number is left as typed, and Value() answers nothing for it.
#pragma once

#include <optional>

#include "gui/kit/text_field.h"

namespace sorvane::kit {

class NumberField : public TextField {
 public:
  NumberField(Placement placement, double value, unsigned numberFlags, std::size_t maxLength = 16,
              unsigned windowFlags = 0);

  std::optional<double> Value() const;
  void SetValue(double value);
  unsigned NumberFlags() const { return numberFlags_; }

  int HandleEvent(const Event& event) override;

 protected:
  bool Accepts(char c) const override;
  bool RightAligned() const override { return true; }

 private:
  unsigned numberFlags_;
};

}  // namespace sorvane::kit
