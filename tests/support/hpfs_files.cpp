/*
 * Walks an HPFS volume in a disk image into an HpfsListing, and compares such a listing with a FAT
 * manifest. Reader starts at sector 16 of the volume, where it takes the volume's size and the
 * root fnode, then recurses: Directory checks a directory fnode and hands its one extent to
 * Dirblk, which walks the tree of directory blocks and calls Directory or File for each entry.
 * File gathers extents through Extents and hashes exactly the file's bytes. All methods share
 * error_: the first Note wins, the loops stop once it is set, and the listing keeps what was read
 * before it.
 */
#include "tests/support/hpfs_files.h"

#include <functional>
#include <sstream>
#include <vector>

#include "tests/support/disk_image.h"
#include "tests/support/sha256.h"

namespace {

// Signatures checked in the first four bytes of the super block, fnodes, allocation sectors and
// directory blocks; a sector without its signature is reported instead of read further.
constexpr uint32_t kSuperMagic = 0xF995E849, kFnodeMagic = 0xF7E40AAE, kAnodeMagic = 0x37E40AAE,
                   kDnodeMagic = 0x77E40AAE;
// Fnode: its allocation header and entries, and the file's size; anode: its header and entries.
constexpr size_t kFnodeTree = 0x38, kFnodeSize = 0xA0, kAnodeTree = 0x0C;
// Most entries an allocation header may claim: leaves are 12-byte extents and branches 8-byte
// pointers, so 8 × 12 and 12 × 8 both take 96 bytes in an fnode, and 40 × 12 and 60 × 8 both take
// 480 in an anode.
constexpr uint32_t kFnodeLeaves = 8, kFnodeBranches = 12, kAnodeLeaves = 40, kAnodeBranches = 60;
// Directory entries: flags, attributes, fnode, size, name; their flags.
constexpr uint8_t kEntrySpecial = 0x01, kEntryDown = 0x04, kEntryLast = 0x08, kAttrDirectory = 0x10;
// A directory block spans four sectors, 2048 bytes; kMostDepth bounds every recursion (allocation
// trees, nested directories, directory block levels) so that a corrupt volume ends in an error
// rather than in endless descent.
constexpr uint32_t kDirblkSects = 4, kMostDepth = 64;

// Little-endian read; the top byte is cast before its shift by 24 so that it is not shifted into
// an int's sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// One run of a file: count sectors from file sector fileSect, stored from volume sector diskSect.
struct Extent {
  uint32_t fileSect, count, diskSect;
};

class Reader {
 public:
  // start_ is the volume's first sector in the image, and the image's size in whole sectors bounds
  // every read.
  Reader(const std::string& image, uint64_t start) : image_(image), start_(start), imageSects_(FileSize(image) / 512) {}

  HpfsListing Read() {
    // volumeSects_ is still 0 here, so only the image's end limits this read.
    const std::vector<uint8_t> super = Sectors(16, 1);
    if (!error_.empty()) return Done();
    if (Le32(super, 0) != kSuperMagic) return Fail("no super block");
    // From here on every read is also checked against the volume's own sector count.
    volumeSects_ = listing_.sectors = Le32(super, 0x10);
    Directory(Le32(super, 0x0C), "", 0);
    return Done();
  }

 private:
  // Only the error is added here; the dirs and files already read stay in the listing.
  HpfsListing Done() {
    listing_.error = error_;
    return listing_;
  }
  // Only the first problem is kept, so the message names where reading first went wrong.
  HpfsListing Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return Done();
  }
  void Note(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  // An out-of-range read gives zeros and a note rather than stopping, so callers test error_ or
  // find the signature missing. Example: with volumeSects_ 1000, lsn 998 and count 4 reach 1002
  // and are refused.
  std::vector<uint8_t> Sectors(uint64_t lsn, uint64_t count) {
    if ((volumeSects_ != 0 && lsn + count > volumeSects_) || start_ + lsn + count > imageSects_) {
      Note("sector " + std::to_string(lsn) + " lies past the volume");
      return std::vector<uint8_t>(count * 512);
    }
    return ReadBytes(image_, (start_ + lsn) * 512, count * 512);
  }

  // The fnode at lsn, with its signature.
  std::vector<uint8_t> Fnode(uint32_t lsn) {
    std::vector<uint8_t> f = Sectors(lsn, 1);
    // The sector is returned even without its signature; callers test error_ before using it.
    if (Le32(f, 0) != kFnodeMagic) Note("no fnode at " + std::to_string(lsn));
    return f;
  }

  // Every extent of an allocation tree whose header lies at `at` of sector bytes, in file order.
  void Extents(const std::vector<uint8_t>& bytes, size_t at, uint32_t leaves, uint32_t branches, int depth,
               std::vector<Extent>* out) {
    if (depth > static_cast<int>(kMostDepth)) return Note("an allocation tree deeper than it can be");
    // Bit 0x80 of the header's first byte marks an internal node, whose entries point to
    // allocation sectors; byte 5 counts the entries in use.
    const bool internal = (bytes[at] & 0x80) != 0;
    const uint32_t used = bytes[at + 5];
    // A count beyond the header's slots would read past its entries.
    if (used > (internal ? branches : leaves)) {
      return Note("an allocation header of " + std::to_string(used) + " entries");
    }
    for (uint32_t i = 0; i < used && error_.empty(); ++i) {
      if (!internal) {
        // Leaf entry i follows the 8-byte header: file sector, sector count, disk sector. Example:
        // entry 2 of an fnode starts at 0x38 + 8 + 24 = 0x58.
        const size_t e = at + 8 + 12 * i;
        out->push_back({Le32(bytes, e), Le32(bytes, e + 4), Le32(bytes, e + 8)});
        continue;
      }
      // The second word of an 8-byte branch entry is the child's sector; children are walked in
      // entry order, so their extents are appended in file order.
      const uint32_t down = Le32(bytes, at + 8 + 8 * i + 4);
      const std::vector<uint8_t> anode = Sectors(down, 1);
      if (Le32(anode, 0) != kAnodeMagic) return Note("no allocation sector at " + std::to_string(down));
      Extents(anode, kAnodeTree, kAnodeLeaves, kAnodeBranches, depth + 1, out);
    }
  }

  void File(uint32_t fnodeLsn, const std::string& path, uint32_t listedSize) {
    const std::vector<uint8_t> f = Fnode(fnodeLsn);
    if (!error_.empty()) return;
    // The fnode's size must match the directory entry's, or the file is not hashed at all.
    const uint32_t size = Le32(f, kFnodeSize);
    if (size != listedSize) return Note(path + ": " + std::to_string(size) + " bytes in its fnode, " +
                                        std::to_string(listedSize) + " in its directory");
    std::vector<Extent> extents;
    Extents(f, kFnodeTree, kFnodeLeaves, kFnodeBranches, 0, &extents);
    Sha256 digest;
    uint64_t done = 0;
    for (const Extent& e : extents) {
      if (!error_.empty()) return;
      // Each extent must start where the bytes hashed so far end: after one extent of 3 sectors
      // done is 1536, so the next must have fileSect 3.
      if (e.fileSect != done / 512) return Note(path + ": a gap in its extents at " + std::to_string(done / 512));
      // The last extent may hold more than the file needs, and only the remaining bytes are
      // hashed. Example: size 1000 and an extent of 4 sectors give want 1000 and a read of 2
      // sectors.
      const uint64_t want = std::min<uint64_t>(uint64_t{e.count} * 512, size - done);
      const std::vector<uint8_t> data = Sectors(e.diskSect, (want + 511) / 512);
      digest.Update(data.data(), want);
      done += want;
      if (done == size) break;
    }
    // Extents that end early leave done below size, and the file is then left out of the listing.
    if (done != size) {
      return Note(path + ": its extents hold " + std::to_string(done) + " of its " + std::to_string(size) + " bytes");
    }
    listing_.files[path] = {size, digest.HexDigest()};
  }

  void Directory(uint32_t fnodeLsn, const std::string& path, int depth) {
    if (depth > static_cast<int>(kMostDepth)) return Note("directories deeper than they can be");
    const std::vector<uint8_t> f = Fnode(fnodeLsn);
    if (!error_.empty()) return;
    // A directory fnode's allocation header must hold exactly one entry; its third word, the disk
    // sector, is the top directory block.
    if (f[kFnodeTree + 5] != 1) {
      return Note(path + "/: a directory fnode of " + std::to_string(f[kFnodeTree + 5]) + " extents");
    }
    Dirblk(Le32(f, kFnodeTree + 8 + 8), path, depth, 0);
  }

  void Dirblk(uint32_t lsn, const std::string& path, int depth, int level) {
    // visited_ spans the whole volume, so a block reached by two paths or through a loop of down
    // pointers is caught as well as excess depth.
    if (level > static_cast<int>(kMostDepth) || !visited_.insert(lsn).second) {
      return Note(path + "/: a directory block reached twice or too deep, at " + std::to_string(lsn));
    }
    const std::vector<uint8_t> d = Sectors(lsn, kDirblkSects);
    if (Le32(d, 0) != kDnodeMagic) return Note("no directory block at " + std::to_string(lsn));
    // Bytes in use in the block, entries starting at 0x14; more than the 2048 bytes read would run
    // past the buffer.
    const uint32_t used = Le32(d, 4);
    if (used > d.size()) {
      return Note("a directory block of " + std::to_string(used) + " bytes at " + std::to_string(lsn));
    }
    for (size_t at = 0x14; error_.empty();) {
      // The length is read only when a whole 32-byte entry head fits below used, and 0 otherwise
      // forces the error below; the name's length at 0x1E plus the 0x1F bytes before it must fit
      // in the entry.
      const uint16_t length = at + 0x20 <= used ? Le16(d, at) : 0;
      if (length < 0x20 || at + length > used || 0x1Fu + d[at + 0x1E] > length) {
        return Note(path + "/: a directory entry of " + std::to_string(length) + " bytes at " + std::to_string(at));
      }
      const uint8_t flags = d[at + 2];
      // The down pointer lies in the entry's last four bytes and is walked before the entry
      // itself, also on the last entry.
      if ((flags & kEntryDown) != 0) Dirblk(Le32(d, at + length - 4), path, depth, level + 1);
      if ((flags & kEntryLast) != 0) return;
      // Special entries add nothing to the listing; their down pointers were already followed
      // above.
      if ((flags & kEntrySpecial) == 0) {
        const std::string name(reinterpret_cast<const char*>(d.data()) + at + 0x1F, d[at + 0x1E]);
        const std::string child = path + "/" + name;
        // Each entry gives its fnode at offset 4 and its size at 0x0C; a directory goes into dirs
        // before its own tree is read.
        if ((d[at + 3] & kAttrDirectory) != 0) {
          listing_.dirs.insert(child);
          Directory(Le32(d, at + 4), child, depth + 1);
        } else {
          File(Le32(d, at + 4), child, Le32(d, at + 0x0C));
        }
      }
      at += length;
    }
  }

  std::string image_;
  uint64_t start_, imageSects_;
  // 0 until the super block is read, so Sectors first checks only against the image.
  uint64_t volumeSects_ = 0;
  std::set<uint32_t> visited_;
  std::string error_;
  HpfsListing listing_;
};

}  // namespace

// A new Reader per call, so visited_ and the error start empty.
HpfsListing ReadHpfsListing(const std::string& image, uint64_t start) { return Reader(image, start).Read(); }

// Puts the manifest into the listing's shapes, then reports directories and files missing on
// either side and files whose size or digest differ; a read error comes first, and the comparison
// still runs on whatever was read.
std::string ListingDifferences(const Manifest& fat, const HpfsListing& hpfs) {
  std::ostringstream out;
  if (!hpfs.error.empty()) out << "the HPFS volume could not be read: " << hpfs.error << "\n";
  std::set<std::string> dirs;
  std::map<std::string, std::pair<uint64_t, std::string>> files;
  for (const ManifestEntry& e : fat.entries) {
    if (e.directory) {
      dirs.insert(e.path);
    } else {
      files[e.path] = {e.size, e.sha256};
    }
  }
  for (const std::string& d : dirs) {
    if (hpfs.dirs.count(d) == 0) out << "missing directory: " << d << "\n";
  }
  for (const std::string& d : hpfs.dirs) {
    if (dirs.count(d) == 0) out << "new directory: " << d << "\n";
  }
  for (const auto& [path, was] : files) {
    auto found = hpfs.files.find(path);
    if (found == hpfs.files.end()) {
      out << "missing: " << path << "\n";
    } else if (found->second != was) {
      // Only the first 12 hex digits of each digest are shown.
      out << path << ": " << found->second.first << " bytes, content " << found->second.second.substr(0, 12)
          << " instead of " << was.first << " bytes, " << was.second.substr(0, 12) << "\n";
    }
  }
  for (const auto& [path, is] : hpfs.files) {
    if (files.count(path) == 0) out << "new: " << path << "\n";
  }
  return out.str();
}
