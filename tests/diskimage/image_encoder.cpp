/*
 * Turns data into the 12-bit codes the decoder reads, keeping its dictionary in step with the
 * decoder. For each code, Encode first takes the entry that code will make, completes the previous
 * code's entry with the current byte, then follows extensions_ greedily to the longest known
 * string and emits its code. The new entry starts as a leaf with only its prefix known; using an
 * entry as a prefix removes it from the leaf list. Once all entries are used, TakeEntry reuses the
 * front of the list, the oldest leaf. PackCodes then packs the codes.
 */
#include "image_encoder.h"

#include <list>
#include <unordered_map>

namespace flopwrite_test {
namespace {

// Twelve bits: 0 ends the stream, 1 to 256 are single bytes plus one, 257 to 4095 are dictionary
// entries.
constexpr int kCodes = 4096;
constexpr int kFirstString = 257;

class Encoder {
 public:
  std::vector<int> Encode(const std::vector<uint8_t>& data) {
    std::vector<int> codes;
    std::size_t pos = 0;
    while (pos < data.size()) {
      // Before the decoder reads a code it takes the entry that this code will make.
      const int made = TakeEntry();
      // The previous code's entry ends with this code's first byte.
      if (open_ != 0) Define(open_, entries_[open_].prefix, data[pos]);
      open_ = 0;

      int code = data[pos] + 1;
      std::size_t length = 1;
      while (pos + length < data.size()) {
        const auto found = extensions_.find(Key(code, data[pos + length]));
        if (found == extensions_.end()) break;
        code = found->second;
        ++length;
      }
      codes.push_back(code);
      pos += length;

      if (code >= kFirstString) {
        // An entry used as a prefix gains an extension, so it is no longer a leaf.
        if (entries_[code].inLeafList) DropLeaf(code);
        ++entries_[code].extensions;
      }
      // The new entry's prefix is the code just sent; its last byte stays unknown until the next
      // code.
      entries_[made] = Entry{code, -1, 0, false, {}};
      AddLeaf(made);
      open_ = made;
    }
    codes.push_back(0);
    return codes;
  }

 private:
  struct Entry {
    int prefix = 0;
    int lastByte = -1;  // -1 while the next code has not told it
    int extensions = 0;
    bool inLeafList = false;
    std::list<int>::iterator leaf;
  };

  // Unique because byte is below 256: entry 257 and byte 97 give 257 * 256 + 97 = 65,889.
  static int Key(int code, int byte) { return code * 256 + byte; }

  void Define(int entry, int prefix, int byte) {
    entries_[entry].lastByte = byte;
    extensions_[Key(prefix, byte)] = entry;
  }

  void AddLeaf(int entry) {
    entries_[entry].leaf = leaves_.insert(leaves_.end(), entry);
    entries_[entry].inLeafList = true;
  }

  void DropLeaf(int entry) {
    leaves_.erase(entries_[entry].leaf);
    entries_[entry].inLeafList = false;
  }

  int TakeEntry() {
    if (unused_ < kCodes) return unused_++;
    const int reused = leaves_.front();
    DropLeaf(reused);
    Entry& old = entries_[reused];
    // Only an entry whose last byte was set has a key in extensions_ to erase.
    if (old.lastByte >= 0) extensions_.erase(Key(old.prefix, old.lastByte));
    if (reused == open_) open_ = 0;  // taken before it was complete
    // A prefix losing its last extension becomes a leaf again, at the back of the list.
    if (old.prefix >= kFirstString && --entries_[old.prefix].extensions == 0) AddLeaf(old.prefix);
    return reused;
  }

  std::vector<Entry> entries_ = std::vector<Entry>(kCodes);
  std::unordered_map<int, int> extensions_;
  std::list<int> leaves_;
  int unused_ = kFirstString;
  int open_ = 0;
};

}  // namespace

std::vector<int> EncodeCodes(const std::vector<uint8_t>& data) { return Encoder().Encode(data); }

std::vector<uint8_t> PackCodes(const std::vector<int>& codes) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    const int first = codes[i];
    // Codes go in pairs into three bytes: first's high 8 bits, first's low 4 with second's high 4,
    // second's low 8; 0x123 and 0x456 give 0x12, 0x34, 0x56. A last odd code takes only the first
    // two bytes.
    const int second = i + 1 < codes.size() ? codes[i + 1] : 0;
    bytes.push_back(static_cast<uint8_t>(first >> 4));
    bytes.push_back(static_cast<uint8_t>(((first & 0x0F) << 4) | (second >> 8)));
    if (i + 1 < codes.size()) bytes.push_back(static_cast<uint8_t>(second & 0xFF));
  }
  return bytes;
}

}  // namespace flopwrite_test
