// Whole transfers at an offset of a file or device: every byte, again after an interruption.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flopwrite {

// Both answer 0 or the errno value; running into the end of the file or device answers ENOSPC.
int ReadAll(int fd, uint8_t* data, std::size_t bytes, uint64_t offset);
int WriteAll(int fd, const uint8_t* data, std::size_t bytes, uint64_t offset);

}  // namespace flopwrite
