// Text broken into lines for the kit's windows that show it line by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::kit {

// The lines of the text, broken at each "\n" (a "\r" before it dropped) and at blanks, so that none is
// longer than the width (a longer word is cut); the blanks at a break are left out.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

}  // namespace sorvane::kit
