// Megabyte values typed into the operation dialogues.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A whole line read as one decimal number of megabytes ("250", "250.5", ".5"): blanks around it are
// allowed, anything else (signs, exponents, separators, trailing text) is not.
std::optional<double> ParseMegabytes(std::string_view line);

// Megabytes as sectors (x 2048, truncated toward zero), in 64 bits so that no typed value wraps; a
// negative or unreadable value is 0.
uint64_t MegabytesToSectors(double megabytes);
