// Decoder of compressed image data: 12-bit codes (0 ends the data, 1..256 are the bytes 0..255, 257..4095
// name dictionary strings), packed two codes to three bytes. Each code adds one dictionary entry: the
// string of the previous code followed by the first byte of this one. Once all 4,096 entries are in use,
// the least recently made leaf entry (one that no other entry extends) is taken for the new one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace flopwrite {

class ImageDecoder {
 public:
  enum class Result {
    kEnd,         // the end code was read
    kTruncated,   // the input ended before the end code
    kBadCode,     // a code that names no entry yet, or the entry that this very code is making
    kBrokenChain  // the dictionary does not lead back to a byte (cannot happen with accepted codes)
  };
  // Fills the buffer with more input and answers how much; 0 when there is no more.
  using Refill = std::function<std::size_t(uint8_t* buffer, std::size_t capacity)>;
  // Takes the decoded bytes: a full output buffer, and what is left at the end.
  using Flush = std::function<void(uint8_t* data, std::size_t bytes)>;

  // Decodes the whole stream into output (capacity bytes), handing each full buffer to flush.
  Result Decode(const Refill& refill, uint8_t* output, std::size_t capacity, const Flush& flush);

 private:
  static constexpr int kEntries = 4096;
  static constexpr int kLastByteCode = 256;

  void Reset();
  bool NextByte(uint8_t& byte);
  bool NextCode(int& code);
  bool TakeNewEntry(int& entry);
  void PutByte(int code);
  void AppendLeaf(int entry);
  void UnlinkLeaf(int entry);
  Result Finish(Result result);

  // Per entry: the code of the string without its last byte, and the code of that byte. Leaves are kept
  // in a list in the order they became leaves (entry 0 is its head: next = oldest, prev = newest); for an
  // entry that others extend, next holds minus the number of such entries (byte codes one less still,
  // so that they never become leaves).
  std::array<int32_t, kEntries> prefix_{};
  std::array<int32_t, kEntries> char_{};
  std::array<int32_t, kEntries> prev_{};
  std::array<int32_t, kEntries> next_{};
  int nextFree_ = kLastByteCode + 1;  // entries are handed out in order until all are in use
  int previousNew_ = 0;

  const Refill* refill_ = nullptr;
  std::array<uint8_t, 8192> input_{};
  std::size_t inputPos_ = 0;
  std::size_t inputCount_ = 0;
  bool secondHalf_ = false;
  uint8_t middleByte_ = 0;

  const Flush* flush_ = nullptr;
  uint8_t* output_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t outputPos_ = 0;
};

}  // namespace flopwrite
