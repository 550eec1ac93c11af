// The flopwrite program: checks the target diskette against the image's format, formats it when asked or
// when it holds no DOS diskette, warns, writes the image (plain, compressed or raw) track by track,
// compares the checksum, and answers the exit code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diskimage/console.h"

namespace flopwrite {

inline constexpr std::size_t kDefaultBufferBytes = 64 * 1024;

struct RunOptions {
  // Room for the whole tracks that go to the drive at a time.
  std::size_t bufferBytes = kDefaultBufferBytes;
};

// args: the arguments after the program name.
int RunFlopwrite(const std::vector<std::string>& args, Console& console, const RunOptions& options = {});

}  // namespace flopwrite
