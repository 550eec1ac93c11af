// Diagnostic lines for an outside monitor. A line that cannot be delivered is dropped; diagnostics never
// fail an operation.
#pragma once

#include <functional>
#include <string_view>

int DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests may watch every line the engine writes; an empty function stops watching.
void SetDiagnosticSink(std::function<void(std::string_view)> sink);
