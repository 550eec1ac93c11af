// The decoder of compressed image data on any byte stream: it ends, and never writes past its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "diskimage/image_decoder.h"

using flopwrite::ImageDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto decoder = std::make_unique<ImageDecoder>();
  std::size_t at = 0;
  const ImageDecoder::Refill refill = [&](uint8_t* into, std::size_t room) {
    const std::size_t n = std::min({room, size - at, std::size_t{777}});
    std::copy_n(data + at, n, into);
    at += n;
    return n;
  };
  std::vector<uint8_t> buffer(3 * 512);
  const ImageDecoder::Flush flush = [&](uint8_t* out, std::size_t bytes) {
    if (out != buffer.data() || bytes > buffer.size()) __builtin_trap();
  };
  decoder->Decode(refill, buffer.data(), buffer.size(), flush);
  return 0;
}
