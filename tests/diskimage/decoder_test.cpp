// The decoder of compressed image data against the test-only encoder, and on code streams made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "diskimage/image_decoder.h"
#include "fixtures.h"
#include "image_encoder.h"

namespace flopwrite_test {
namespace {

using flopwrite::ImageDecoder;
using Result = ImageDecoder::Result;

struct Decoded {
  Result result;
  std::vector<uint8_t> bytes;
};

Decoded Decode(const std::vector<uint8_t>& stream, std::size_t capacity = 18 * 512) {
  const auto decoder = std::make_unique<ImageDecoder>();
  std::size_t at = 0;
  const ImageDecoder::Refill refill = [&](uint8_t* into, std::size_t room) {
    // Small refills, so that codes straddle them.
    const std::size_t n = std::min({room, stream.size() - at, std::size_t{1000}});
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, into);
    at += n;
    return n;
  };
  Decoded out{Result::kEnd, {}};
  const ImageDecoder::Flush flush = [&](uint8_t* data, std::size_t n) {
    EXPECT_TRUE(n == capacity || out.bytes.size() % capacity == 0);
    out.bytes.insert(out.bytes.end(), data, data + n);
  };
  std::vector<uint8_t> buffer(capacity);
  out.result = decoder->Decode(refill, buffer.data(), buffer.size(), flush);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
int CodeOf(char c) { return static_cast<uint8_t>(c) + 1; }

TEST(DecoderTest, RoundTripsWhatTheEncoderMakes) {
  std::vector<uint8_t> allBytes(256);
  for (int i = 0; i < 256; ++i) allBytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> mixed = RandomBytes(150000, 3);  // fills the dictionary many times over
  mixed.insert(mixed.end(), 30000, 0);
  const std::vector<uint8_t> text = Bytes(std::string(5000, 'x') + "abababababababababcabcabcabcabcd");
  mixed.insert(mixed.end(), text.begin(), text.end());
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {42}, Bytes("aaaaaaaaaaaaaaaaaaaaaaaaaa"), Bytes("abababababababab"), allBytes, mixed};
  for (const auto& data : cases) {
    for (std::size_t capacity : {std::size_t{512}, std::size_t{1000}, std::size_t{7 * 18 * 512}}) {
      const Decoded decoded = Decode(Compress(data), capacity);
      EXPECT_EQ(decoded.result, Result::kEnd);
      EXPECT_TRUE(decoded.bytes == data) << "size " << data.size() << " capacity " << capacity;
    }
  }
}

// A run of one byte makes the dictionary a single chain with one leaf, the entry still waiting for its
// last byte: once the dictionary is full, that entry is the one taken next.
TEST(DecoderTest, RoundTripsWhenTheOnlyLeafIsTheNewestEntry) {
  std::vector<uint8_t> data(3840 * 3841 / 2 + 20000, 'a');
  const std::vector<uint8_t> tail = RandomBytes(60000, 5);
  data.insert(data.end(), tail.begin(), tail.end());
  data.insert(data.end(), 100000, 'a');
  const std::vector<int> codes = EncodeCodes(data);
  ASSERT_GT(codes.size(), 4000u);
  const Decoded decoded = Decode(PackCodes(codes), 64 * 1024);
  EXPECT_EQ(decoded.result, Result::kEnd);
  EXPECT_TRUE(decoded.bytes == data);
}

TEST(DecoderTest, DecodesHandMadeStreams) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"end code first", {0}, ""},
      {"lowest and highest byte", {1, 256, 0}, std::string("\0\xff", 2)},
      {"entry 257 ends with the next code's first byte", {CodeOf('A'), CodeOf('B'), 257, 0}, "ABAB"},
      {"the previous code's entry, used before it is complete", {CodeOf('A'), 257, 258, 0}, "AAAAAA"},
      {"end code as the first of a group", {CodeOf('A'), CodeOf('B'), 0}, "AB"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(PackCodes(c.codes));
    EXPECT_EQ(decoded.result, Result::kEnd) << c.what;
    EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), c.bytes) << c.what;
  }
  // The last group is two bytes only: the end code needs no third.
  EXPECT_EQ(PackCodes({CodeOf('A'), CodeOf('B'), 0}).size(), 5u);
}

TEST(DecoderTest, TakesTheOldestLeafOnceTheDictionaryIsFull) {
  // 3,839 byte codes make the entries 257..4095, each the next byte pair; all are leaves.
  std::vector<int> codes;
  for (int i = 0; i < 3839; ++i) codes.push_back(CodeOf(static_cast<char>('a' + i % 20)));
  std::string expected;
  for (int code : codes) expected += static_cast<char>(code - 1);
  // X takes over entry 257 (was "ab", the oldest leaf) and Y completes it: 257 now stands for "XY".
  codes.insert(codes.end(), {CodeOf('X'), CodeOf('Y'), 257, 0});
  expected += "XYXY";
  const Decoded decoded = Decode(PackCodes(codes));
  EXPECT_EQ(decoded.result, Result::kEnd);
  EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), expected);
}

TEST(DecoderTest, RefusesCorruptStreams) {
  std::vector<int> full;
  for (int i = 0; i < 3839; ++i) full.push_back(CodeOf('a'));
  full.push_back(257);  // once full, 257 is the oldest leaf: the entry this code is making

  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    Result result;
  };
  std::vector<int> fullThen257 = full;
  fullThen257.push_back(0);
  const std::vector<Case> cases = {
      {"the entry being made, first code", PackCodes({257, 0}), Result::kBadCode},
      {"the entry being made", PackCodes({CodeOf('A'), CodeOf('B'), 259, 0}), Result::kBadCode},
      {"an entry not made yet", PackCodes({CodeOf('A'), CodeOf('B'), CodeOf('C'), 300, 0}), Result::kBadCode},
      {"the oldest leaf, being taken over", PackCodes(fullThen257), Result::kBadCode},
      {"no end code", PackCodes({CodeOf('A'), CodeOf('B')}), Result::kTruncated},
      {"cut inside a group", {0x04}, Result::kTruncated},
      {"empty", {}, Result::kTruncated},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.stream).result, c.result) << c.what;
}

}  // namespace
}  // namespace flopwrite_test
