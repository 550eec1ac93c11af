/*
 * A text field for numbers: it formats its value through FormatNumber and reads it back through
 * ParseNumber. When it stops being current, it rewrites text that parses in the field's own
 * format.
 */
#include "gui/kit/number_field.h"

#include "gui/kit/codes.h"
#include "gui/kit/number_format.h"

namespace sorvane::kit {

NumberField::NumberField(Placement placement, double value, unsigned numberFlags, std::size_t maxLength,
                         unsigned windowFlags)
    : TextField(placement, FormatNumber(value, numberFlags), maxLength, true, windowFlags),
      numberFlags_(numberFlags) {}

std::optional<double> NumberField::Value() const { return ParseNumber(Text()); }

void NumberField::SetValue(double value) { SetText(FormatNumber(value, numberFlags_)); }

bool NumberField::Accepts(char c) const { return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-'; }

int NumberField::HandleEvent(const Event& event) {
  if (event.type == kEventNotCurrent) {
    // Only text that parses is rewritten: "1234.56" under kNumberInteger becomes "1,235", while
    // "1-2" is left as typed.
    if (auto value = Value()) SetValue(*value);
  }
  return TextField::HandleEvent(event);
}

}  // namespace sorvane::kit
