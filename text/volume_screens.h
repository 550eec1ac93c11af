// The information and check-result screens that the engine shows through its callbacks.
#pragma once

#include <string>

// Removes every '$' from text in place. The screen templates mark their values with '$'.
void StripEmphasis(char* text);

// Formats a screen template: the template (with its '$' marks taken out first, so that a '$' inside a
// value such as a volume label stays) filled like printf.
std::string FormatTemplate(const char* tmpl, ...) __attribute__((format(printf, 1, 2)));
