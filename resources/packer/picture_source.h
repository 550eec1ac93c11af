// Pictures kept as source text: a line "WIDTH HEIGHT", then HEIGHT lines of WIDTH characters, each a
// hexadecimal digit (a PC colour, 0-F) or '.' (transparent). Lines starting with '#' are comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/kit/picture.h"

namespace sorvane::kit {

// The picture, or nothing with the reason in *error.
std::optional<Picture> ParsePictureSource(std::string_view text, std::string* error);

}  // namespace sorvane::kit
