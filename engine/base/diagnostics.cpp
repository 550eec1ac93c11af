/*
 * Formats diagnostic lines into a fixed buffer and hands each one both to an optional test sink
 * and to the active platform.
 */
#include "engine/base/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "engine/base/platform.h"

namespace {
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void SetDiagnosticSink(std::function<void(std::string_view)> sink) { Sink() = std::move(sink); }

int DebugPrint(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return -1;
  // A line longer than 1023 characters is cut to what the buffer held, and the answer is the
  // length actually delivered.
  std::string_view text(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  if (Sink()) Sink()(text);
  sorvane::ActivePlatform().WriteDiagnostic(text);
  return static_cast<int>(text.size());
}
