/*
 * Turns a crash image into a fuzz seed for the finisher. A Collector gathers the sectors a
 * finisher would read: the MBR, each marked entry's boot area, its ends and the sectors its
 * records name, and each extended chain. KindOf names the state after the first marked entry
 * found. The seed holds one header byte, the sector total, heads and sectors per track, then every
 * collected sector that is not all zeros, in ascending order, as its 32-bit number and 512 bytes.
 * It is written only when SORVANE_FINISH_SEEDS is set, at most once per kind per process.
 */
#include "tests/support/finish_seed.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "tests/support/disk_image.h"
#include "tests/support/sha256.h"

namespace {

constexpr uint32_t kKvSignature = 0x2A201A4C;
constexpr uint8_t kMarked = 0x3C;
// The most journal sectors a seed takes: libFuzzer mutates small inputs best.
constexpr uint64_t kMostJournal = 1024;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before its shift because b[at + 3] promotes to int, and shifting a
  // value of 0x80 or more left by 24 would overflow int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

class Collector {
 public:
  explicit Collector(const std::string& image) : image_(image), sectors_(FileSize(image) / 512) {}
  std::vector<uint8_t> Take(uint64_t sector) {
    // Sectors past the image end give an empty vector, which Record ignores. taken_ is a set, so a
    // sector named twice appears once and is later emitted in ascending order.
    if (sector >= sectors_) return {};
    taken_.insert(sector);
    return ReadBytes(image_, sector * 512, 512);
  }
  void TakeRun(uint64_t first, uint64_t count) {
    for (uint64_t s = first; s < first + count && s < sectors_; ++s) Take(s);
  }
  // A marked entry: its boot area (FAT boot sector, HPFS boot, super and spare block), its last two
  // sectors, and whatever the records there name.
  void Marked(uint64_t start, uint64_t count) {
    TakeRun(start, 20);
    for (uint64_t s : {start, start + count - 2, start + count - 1}) Record(Take(s));
  }
  void Record(const std::vector<uint8_t>& r) {
    if (r.empty() || Le32(r, 0) != kKvSignature) return;
    const uint32_t kind = Le32(r, 4);
    if (kind == 1 && r[0x1FE] == 'K' && r[0x1FF] == 'V') {
      // A conversion's KV sector with its record at 0x100.
      Journal(std::vector<uint8_t>(r.begin() + 0x100, r.end()));
      return;
    }
    if (kind != 5) return;
    const uint32_t operation = Le32(r, 8);
    if (operation == 8) {
      // The extended start's record in an EPBR's code area: both starts and every link's holder.
      TakeRun(Le32(r, 0x0C), 1);
      TakeRun(Le32(r, 0x10), 1);
      const uint32_t links = r[0x1A] | r[0x1B] << 8;
      // The link count is 16-bit little-endian. At most 34 links are followed, so the last one,
      // read at byte 424, ends before the partition table at byte 446.
      for (uint32_t i = 0; i < links && i < 34; ++i) TakeRun(Le32(r, 0x1C + 12 * i), 1);
      return;
    }
    if (operation == 3 || operation == 6) {
      const uint64_t low = Le32(r, 0x0C), span = Le32(r, 0x10);
      // These are the same three sectors that Marked takes of an entry: the first and the last two
      // of the range given by the fields at 0x0C and 0x10.
      for (uint64_t s : {low, low + span - 2, low + span - 1}) TakeRun(s, 1);
      TakeRun(Le32(r, 0x34), 20);
      TakeRun(Le32(r, 0x38), 20);
      TakeRun(Le32(r, 0x48), 2);
      return;
    }
    Journal(r);
  }
  void Journal(const std::vector<uint8_t>& r) {
    const uint64_t sects = Le32(r, 0x28);
    // The journal start is the sum of two fields. For example, 0x0C = 2048 and 0x24 = 100 with 16
    // sectors at 0x28 takes sectors 2148 to 2163. A journal of more than kMostJournal sectors is
    // not taken at all.
    if (sects <= kMostJournal) TakeRun(uint64_t{Le32(r, 0x0C)} + Le32(r, 0x24), sects);
  }
  const std::set<uint64_t>& taken() const { return taken_; }
  uint64_t sectors() const { return sectors_; }

 private:
  std::string image_;
  uint64_t sectors_;
  std::set<uint64_t> taken_;
};

// What the marked state is, for the seed's name: the operation of the record at the marked entry's end or
// start, and whether the entry is a logical one.
std::string KindOf(const std::string& image, uint64_t start, uint64_t count, bool logical) {
  std::string kind = "unknown";
  // The end sectors are tried before the start, and the first one holding a record decides the
  // kind.
  for (uint64_t s : {start + count - 1, start + count - 2, start}) {
    const std::vector<uint8_t> r = ReadBytes(image, s * 512, 512);
    if (Le32(r, 0) != kKvSignature) continue;
    const uint32_t k = Le32(r, 4);
    if (k == 1 && r[0x1FE] == 'K') {
      kind = "conversion";
      break;
    }
    if (k != 5) continue;
    static const char* const kNames[] = {"",            "fat-resize",   "hpfs-grow",      "fat-move",
                                         "hpfs-shrink", "shrink-moves", "sector-move",    "conversion",
                                         "extended-start", "conversion-vacate", "move-vacate"};
    const uint32_t op = Le32(r, 8);
    // Operation numbers past the end of the table are named "unknown".
    kind = op < std::size(kNames) ? kNames[op] : "unknown";
    break;
  }
  return kind + (logical ? "-logical" : "");
}

}  // namespace

void SaveFinishSeed(const std::string& image) {
  const char* dir = std::getenv("SORVANE_FINISH_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  static std::set<std::string> saved;  // one seed of each kind per process
  Collector c(image);
  const std::vector<uint8_t> mbr = c.Take(0);
  if (mbr.empty()) return;
  std::string kind;
  uint32_t heads = 16, spt = 63;
  for (size_t slot = 0; slot < 4; ++slot) {
    const size_t e = 446 + 16 * slot;
    const uint8_t type = mbr[e + 4];
    const uint64_t start = Le32(mbr, e + 8), count = Le32(mbr, e + 12);
    if (type == 0 || count == 0) continue;
    // Geometry comes from the CHS end fields of used slots: heads is the end head plus one, and
    // sectors per track is the low six bits of the end sector byte. A later slot overrides an
    // earlier one, and 16 x 63 stays when all these fields are zero.
    if (mbr[e + 5] != 0 || (mbr[e + 6] & 63) != 0) {
      heads = mbr[e + 5] + 1u;
      spt = mbr[e + 6] & 63u;
    }
    if (type == kMarked) {
      c.Marked(start, count);
      // Only the first marked entry found, primary or logical, names the seed.
      if (kind.empty()) kind = KindOf(image, start, count, false);
    }
    if (!IsExtended(type) && type != kMarked) continue;
    // The chain, whether the extended entry is marked or not.
    std::set<uint64_t> seen;
    // seen stops a chain that loops back. The walk also ends after 64 EBRs or at a sector outside
    // the image.
    for (uint64_t at = start; at < c.sectors() && seen.insert(at).second && seen.size() < 64;) {
      const std::vector<uint8_t> ebr = c.Take(at);
      // Each EBR is also handed to Record, since its code area may hold a record.
      c.Record(ebr);
      if (ebr[510] != 0x55 || ebr[511] != 0xAA) break;
      uint64_t next = 0;
      for (size_t l = 0; l < 4; ++l) {
        const size_t le = 446 + 16 * l;
        const uint64_t rel = Le32(ebr, le + 8), n = Le32(ebr, le + 12);
        if (ebr[le + 4] == kMarked) {
          // A logical entry's start is relative to its own EBR, while the next link is relative to
          // the extended partition's start.
          c.Marked(at + rel, n);
          if (kind.empty()) kind = KindOf(image, at + rel, n, true);
        }
        if (IsExtended(ebr[le + 4]) && next == 0) next = start + rel;
      }
      if (next == 0) break;
      at = next;
    }
  }
  // Nothing is written when no marked entry was found, or when this kind was already saved by this
  // process.
  if (kind.empty() || !saved.insert(kind).second) return;
  std::vector<uint8_t> seed{0x0B};  // checksums put right, /IPE
  // The total is clamped because it is stored in four bytes.
  const uint64_t total = std::min<uint64_t>(c.sectors(), 0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(total >> (8 * i)));
  seed.push_back(static_cast<uint8_t>(heads));
  seed.push_back(static_cast<uint8_t>(spt));
  for (uint64_t s : c.taken()) {
    const std::vector<uint8_t> bytes = ReadBytes(image, s * 512, 512);
    bool zeros = true;
    for (uint8_t b : bytes) zeros = zeros && b == 0;
    if (zeros) continue;
    for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(s >> (8 * i)));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
  }
  Sha256 digest;
  digest.Update(seed.data(), seed.size());
  // The file name is the kind, a dash and the first 12 hex digits of the seed's SHA-256, for
  // example "fat-move-" followed by those digits.
  std::ofstream(std::string(dir) + "/" + kind + "-" + digest.HexDigest().substr(0, 12), std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}
