// Fuzz target for the console's readers of typed bytes: keys and escape sequences, edited lines, whole
// lines, typed numbers and megabyte values. Every read must end at the end of the input and keep its
// buffers bounded.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/console.h"
#include "text/prompts.h"
#include "frontend/typed_megabytes.h"

// The readers poll the engine's break flag; no break is ever signalled here.
int enTestCancel() { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto n = ParseWholeNumber(text)) {
    if (std::to_string(*n).size() > 10) __builtin_trap();
  }
  if (auto mb = ParseMegabytes(text)) {
    if (!std::isfinite(*mb) || *mb < 0) __builtin_trap();
    const uint64_t sectors = MegabytesToSectors(*mb);
    if (*mb < 1e12 && sectors != static_cast<uint64_t>(*mb * 2048.0)) __builtin_trap();
  }

  int fds[2];
  if (pipe(fds) != 0) return 0;
  if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  close(fds[1]);
  std::FILE* sink = std::fopen("/dev/null", "w");
  SetConsole(fds[0], sink, sink);
  const uint16_t lineSize = size > 0 ? static_cast<uint16_t>(data[0] % 90) : 0;
  for (int round = 0; !InputEnded(); ++round) {
    if (round > static_cast<int>(size) * 2 + 4) __builtin_trap();  // a read that consumed nothing
    switch (round % 3) {
      case 0: {
        int key = ReadKey();
        if (key < -2 || key > 255) __builtin_trap();
        break;
      }
      case 1: {
        char buffer[96];
        ReadLine(buffer, lineSize);
        if (lineSize > 0 && std::string_view(buffer).size() >= lineSize) __builtin_trap();
        break;
      }
      default: {
        std::string line;
        ReadWholeLine(&line);
        break;
      }
    }
  }
  SetConsole(0, nullptr, nullptr);
  std::fclose(sink);
  close(fds[0]);
  return 0;
}
