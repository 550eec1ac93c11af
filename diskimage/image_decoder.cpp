#include "diskimage/image_decoder.h"

namespace flopwrite {

void ImageDecoder::Reset() {
  prefix_.fill(0);
  char_.fill(0);
  prev_.fill(0);
  next_.fill(0);
  for (int code = 1; code <= kLastByteCode; ++code) next_[code] = -1;
  nextFree_ = kLastByteCode + 1;
  previousNew_ = 0;
  inputPos_ = inputCount_ = 0;
  secondHalf_ = false;
  outputPos_ = 0;
}

bool ImageDecoder::NextByte(uint8_t& byte) {
  if (inputPos_ == inputCount_) {
    inputCount_ = (*refill_)(input_.data(), input_.size());
    inputPos_ = 0;
    if (inputCount_ == 0) return false;
  }
  byte = input_[inputPos_++];
  return true;
}

bool ImageDecoder::NextCode(int& code) {
  uint8_t byte = 0;
  if (!secondHalf_) {
    uint8_t middle = 0;
    if (!NextByte(byte) || !NextByte(middle)) return false;
    code = byte * 16 + (middle >> 4);
    middleByte_ = middle;
  } else {
    if (!NextByte(byte)) return false;
    code = (middleByte_ & 0x0F) * 256 + byte;
  }
  secondHalf_ = !secondHalf_;
  return true;
}

void ImageDecoder::AppendLeaf(int entry) {
  const int newest = prev_[0];
  prev_[entry] = newest;
  next_[entry] = 0;
  if (newest != 0) {
    next_[newest] = entry;
  } else {
    next_[0] = entry;
  }
  prev_[0] = entry;
}

void ImageDecoder::UnlinkLeaf(int entry) {
  const int older = prev_[entry];
  const int newer = next_[entry];
  if (older != 0) {
    next_[older] = newer;
  } else {
    next_[0] = newer;
  }
  if (newer != 0) {
    prev_[newer] = older;
  } else {
    prev_[0] = older;
  }
}

// The entry for this code's string: the next unused one, else the oldest leaf, whose prefix then has one
// extension fewer and may become a leaf itself.
bool ImageDecoder::TakeNewEntry(int& entry) {
  if (nextFree_ < kEntries) {
    entry = nextFree_++;
    return true;
  }
  entry = next_[0];
  if (entry <= kLastByteCode) return false;
  UnlinkLeaf(entry);
  const int prefix = prefix_[entry];
  if (prefix <= 0 || next_[prefix] >= 0) return false;
  if (++next_[prefix] == 0) AppendLeaf(prefix);
  return true;
}

void ImageDecoder::PutByte(int code) {
  output_[outputPos_++] = static_cast<uint8_t>(code - 1);
  if (outputPos_ == capacity_) {
    (*flush_)(output_, outputPos_);
    outputPos_ = 0;
  }
}

ImageDecoder::Result ImageDecoder::Finish(Result result) {
  if (result == Result::kEnd) (*flush_)(output_, outputPos_);
  outputPos_ = 0;
  return result;
}

ImageDecoder::Result ImageDecoder::Decode(const Refill& refill, uint8_t* output, std::size_t capacity,
                                          const Flush& flush) {
  refill_ = &refill;
  flush_ = &flush;
  output_ = output;
  capacity_ = capacity;
  Reset();
  while (true) {
    int code = 0;
    if (!NextCode(code)) return Finish(Result::kTruncated);
    if (code == 0) return Finish(Result::kEnd);

    int entry = 0;
    if (!TakeNewEntry(entry)) return Finish(Result::kBrokenChain);
    // Accepted: a byte, an entry made by an earlier code (the previous code's entry included, whose last
    // byte is this string's first), never the entry being made now.
    if (code > kLastByteCode && (code >= nextFree_ || code == entry)) return Finish(Result::kBadCode);

    // Down to the first byte, turning the prefix links round so that the way back needs no stack.
    int above = 0;
    int current = code;
    for (int steps = 0; current > kLastByteCode; ++steps) {
      if (steps == kEntries) return Finish(Result::kBrokenChain);
      const int below = prefix_[current];
      prefix_[current] = above;
      above = current;
      current = below;
    }
    const int first = current;
    char_[previousNew_] = first;
    previousNew_ = entry;

    bool end = first == 0;
    if (!end) PutByte(first);
    // Back up to the code, putting the links right and giving out each entry's last byte.
    int below = first;
    while (above != 0) {
      const int up = prefix_[above];
      prefix_[above] = below;
      if (char_[above] == 0) {
        end = true;
      } else {
        PutByte(char_[above]);
      }
      below = above;
      above = up;
    }

    if (next_[code] < 0) {
      --next_[code];
    } else {
      UnlinkLeaf(code);
      next_[code] = -1;
    }
    AppendLeaf(entry);
    prefix_[entry] = code;
    if (end) return Finish(Result::kEnd);
  }
}

}  // namespace flopwrite
