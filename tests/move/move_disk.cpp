/*
 * Builds the disks for the move tests and reads them back. BuildMoveDisk writes an image with a
 * table of one primary partition and an extended partition chaining logical ones through EPBRs. It
 * fills each partition either with seeded per-sector stamps or with a populated FAT volume.
 * StampOf is the one source of stamp bytes, used by StampSectors to write and StampDifferences to
 * compare, and it lays an HPFS skeleton over the first sectors. RangeDigest, ReadVolumeFile,
 * ManifestWithoutDualBoot and SystemArea give what the checks compare before and after a move.
 */
#include "tests/move/move_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/disk_image.h"
#include "tests/support/raw_table.h"
#include "tests/support/sha256.h"

namespace {

using D = MoveDisk;

// Heads and sectors per track for the CHS fields of every entry written.
constexpr RawGeometry kGeometry{D::kHeads, D::kSectors};
// kLinkType serves both the main table's extended entry and every EPBR link.
constexpr uint8_t kRawType = 0x07, kFat12Type = 0x01, kFat16Type = 0x04, kLinkType = 0x05;

// Mixes a 64-bit counter into a well-spread word, so that neighbouring counters give unrelated
// bytes.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Fills the bytes from one mixed word per 8 bytes, low byte first. A last partial word is cut
// short: for 33333 bytes, word 4166 gives only 5 bytes.
std::vector<uint8_t> Pattern(uint64_t seed, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; i += 8) {
    uint64_t w = Mix(seed * 0x100000001ull + i / 8);
    for (size_t k = 0; k < 8 && i + k < bytes; ++k) out[i + k] = static_cast<uint8_t>(w >> (8 * k));
  }
  return out;
}

// FAT12 and FAT16 get their own types, and anything else gets the raw type.
uint8_t TypeOf(Content c) {
  switch (c) {
    case Content::Fat12: return kFat12Type;
    case Content::Fat16: return kFat16Type;
    default: return kRawType;
  }
}

// An entry with zero CHS begin and end, used where the edge layout has no L5.
RawEntry EmptyEntry() {
  RawEntry e;
  e.begin = RawChs{0, 0, 0};
  e.end = RawChs{0, 0, 0};
  return e;
}

struct Types {
  uint8_t p1, l5, l6, l7;
};

// Writes the main table, then the EPBR chain. The EPBR at kExt holds L5 (nothing in the edge
// layout) and links to L6's EPBR a track before L6. That EPBR holds L6 and links to L7's, which
// holds only L7 and ends the chain. Each link spans a logical partition plus its EPBR track.
void WriteTable(const std::string& image, bool edgeLayout, Types t) {
  const uint32_t l6Epbr = D::kL6 - D::kTrack, l7Epbr = D::kL7 - D::kTrack;
  const uint32_t linkSize = D::kLogicalSize + D::kTrack;
  WriteRawTable(image, 0, {RawPart(t.p1, D::kP1, D::kPrimarySize), RawPart(kLinkType, D::kExt, D::kExtEnd - D::kExt)},
                kGeometry);
  RawEntry first = edgeLayout ? EmptyEntry() : RawPart(t.l5, D::kL5, D::kLogicalSize, D::kExt);
  WriteRawTable(image, D::kExt, {first, RawPart(kLinkType, l6Epbr, linkSize, D::kExt)}, kGeometry);
  WriteRawTable(image, l6Epbr, {RawPart(t.l6, D::kL6, D::kLogicalSize, l6Epbr),
                                RawPart(kLinkType, l7Epbr, linkSize, D::kExt)}, kGeometry);
  WriteRawTable(image, l7Epbr, {RawPart(t.l7, D::kL7, D::kLogicalSize, l7Epbr)}, kGeometry);
}

// LC_ALL=C keeps the tools' output in the fixed form that FillVolume parses. MTOOLS_SKIP_CHECK=1
// stops mtools from refusing the image over its sanity checks.
std::string Mtools(const std::string& command) { return RunShell("LC_ALL=C MTOOLS_SKIP_CHECK=1 " + command); }

// Writes the whole vector as the file's only content, replacing any earlier file.
void WriteLocal(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// "?" covers values outside the listed enumerators.
const char* ContentName(Content c) {
  switch (c) {
    case Content::Raw: return "Raw";
    case Content::Fat12: return "Fat12";
    case Content::Fat16: return "Fat16";
  }
  return "?";
}

const char* TargetName(Target t) {
  switch (t) {
    case Target::Primary: return "Primary";
    case Target::FirstLogical: return "FirstLogical";
    case Target::MiddleLogical: return "MiddleLogical";
    case Target::LastLogical: return "LastLogical";
    case Target::ExtendedEdge: return "ExtendedEdge";
  }
  return "?";
}

// Returns the first placed partition with that name, or null, as for "EXT".
const PlacedPartition* BuiltDisk::Find(const std::string& name) const {
  for (const PlacedPartition& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Every logical partition gets the same type.
void WriteMoveTable(const std::string& image, bool edgeLayout, uint8_t primaryType, uint8_t logicalType) {
  WriteTable(image, edgeLayout, {primaryType, logicalType, logicalType, logicalType});
}

// P1, L5, L6 and L7 start raw with seeds 11, 15, 16 and 17, and L5 is left out in the edge layout.
// Names in withContent take the content, and each type byte follows the partition's final content.
BuiltDisk BuildMoveDisk(const std::string& image, Content content, const std::vector<std::string>& withContent,
                        bool edgeLayout) {
  BuiltDisk disk;
  disk.image = image;
  disk.parts.push_back({"P1", D::kP1, D::kPrimarySize, false, Content::Raw, 11});
  if (!edgeLayout) disk.parts.push_back({"L5", D::kL5, D::kLogicalSize, true, Content::Raw, 15});
  disk.parts.push_back({"L6", D::kL6, D::kLogicalSize, true, Content::Raw, 16});
  disk.parts.push_back({"L7", D::kL7, D::kLogicalSize, true, Content::Raw, 17});
  Types types{kRawType, kRawType, kRawType, kRawType};
  for (PlacedPartition& p : disk.parts) {
    for (const std::string& name : withContent) {
      if (p.name == name) p.content = content;
    }
    uint8_t type = TypeOf(p.content);
    if (p.name == "P1") types.p1 = type;
    if (p.name == "L5") types.l5 = type;
    if (p.name == "L6") types.l6 = type;
    if (p.name == "L7") types.l7 = type;
  }
  MakeSparseImage(image, uint64_t{D::kCylinders} * D::kCyl * 512);
  WriteTable(image, edgeLayout, types);
  // Raw partitions get stamps. The others get a FAT volume labelled "VOL" plus the partition's
  // name, e.g. "VOLL6".
  for (const PlacedPartition& p : disk.parts) {
    if (p.content == Content::Raw) {
      StampSectors(image, p.start, p.size, p.seed);
    } else {
      MakeMoveVolume(image, p.start, p.size, p.content, p.logical, "VOL" + p.name);
    }
  }
  return disk;
}

namespace {

// Stores v little-endian at s[at] to s[at + 3].
void Put32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A whole HPFS volume laid over the stamps, of the smallest partition's size: the structures take the
// sectors below kFirstFree (and the replacement sectors after the root fnode); every other sector is free
// in the bitmaps and keeps its stamp. Sector 20 holds the bitmap list, 24 the directory band's bitmap, 28
// the user-ID table, 36 the hot-fix map, 40 the directory band with the root's dirblk first, 240 the one
// bitmap block and 244 the root fnode; 30 replacement sectors follow from 248.
constexpr uint32_t kSkeletonSects = D::kLogicalSize;
// kFirstFree follows the replacement sectors, and kHotFixes is one per 400 sectors of the
// skeleton's size.
constexpr uint32_t kBitmapList = 20, kDirBandBitmap = 24, kUserIds = 28, kHotFixMap = 36, kDirBand = 40,
                   kDirBandSects = 200, kBitmap = 240, kRootFnode = 244, kReplacements = 248,
                   kHotFixes = kSkeletonSects / 400, kFirstFree = kReplacements + kHotFixes;

// True for an index in [first, first + count).
bool Within(uint32_t index, uint32_t first, uint32_t count) { return index >= first && index < first + count; }

// Runs on every stamped sector but changes only the skeleton's indexes. Sector 16 is written over
// its stamp, so the bytes it does not set keep the stamp. Sector 17 and the structure sectors are
// zeroed before their fields go in.
void LayHpfsSkeleton(uint32_t index, std::vector<uint8_t>& s) {
  // Sector 0 carries the skeleton's sector count at offset 0x20.
  if (index == 0) Put32(s, 0x20, kSkeletonSects);
  if (index == 16) {
    Put32(s, 0x00, 0xF995E849);
    Put32(s, 0x04, 0xFA53E9C5);
    s[0x09] = 2;
    Put32(s, 0x0C, kRootFnode);
    Put32(s, 0x10, kSkeletonSects);
    Put32(s, 0x14, 0);
    Put32(s, 0x18, kBitmapList);
    Put32(s, 0x20, 0);
    Put32(s, 0x30, kDirBandSects);
    Put32(s, 0x34, kDirBand);
    Put32(s, 0x38, kDirBand + kDirBandSects - 1);
    Put32(s, 0x3C, kDirBandBitmap);
    Put32(s, 0x60, kUserIds);
  }
  if (index == 17) {
    std::fill(s.begin(), s.end(), 0);
    Put32(s, 0x00, 0xF9911849);
    Put32(s, 0x04, 0xFA5229C5);
    Put32(s, 0x0C, kHotFixMap);
    Put32(s, 0x14, kHotFixes);
  }
  // Each structure sector starts from zeros.
  if (index == kBitmapList || Within(index, kDirBandBitmap, 4) || Within(index, kHotFixMap, 4) ||
      Within(index, kBitmap, 4) || Within(index, kDirBand, 4) || index == kRootFnode) {
    std::fill(s.begin(), s.end(), 0);
  }
  if (index == kBitmapList) Put32(s, 0, kBitmap);
  if (index == kDirBandBitmap) {
    // Every dirblk of the band but the first is free.
    std::fill(s.begin(), s.begin() + kDirBandSects / 4 / 8, 0xFF);
    s[0] = 0xFE;
    s[kDirBandSects / 4 / 8] = static_cast<uint8_t>((1u << (kDirBandSects / 4 % 8)) - 1);
  }
  if (Within(index, kHotFixMap, 4)) {
    // Entry e of the map, 128 per sector, holds kReplacements + e - kHotFixes for e in [kHotFixes,
    // 2 * kHotFixes). The other entries stay zero.
    for (uint32_t i = 0; i < 128; ++i) {
      const uint32_t entry = (index - kHotFixMap) * 128 + i;
      if (Within(entry, kHotFixes, kHotFixes)) Put32(s, 4 * i, kReplacements + entry - kHotFixes);
    }
  }
  if (Within(index, kBitmap, 4)) {
    // Used: everything below the root fnode, the root fnode and the replacement sectors.
    for (uint32_t bit = 0; bit < 4096; ++bit) {
      const uint32_t sector = (index - kBitmap) * 4096 + bit;
      const bool used = sector <= kRootFnode || (sector >= kReplacements && sector < kFirstFree);
      if (!used && sector < kSkeletonSects) s[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  if (index == kDirBand) {
    Put32(s, 0x00, 0x77E40AAE);
    // 0x14 + 36 + 32 = 88 bytes in use: the header and the two entries below.
    Put32(s, 0x04, 0x14 + 36 + 32);
    Put32(s, 0x08, 1);
    Put32(s, 0x0C, kRootFnode);
    Put32(s, 0x10, kDirBand);
    // "..": length 36, flags 0x01, directory, the root fnode, name 01 01.
    s[0x14] = 36;
    s[0x16] = 0x01;
    s[0x17] = 0x10;
    Put32(s, 0x18, kRootFnode);
    s[0x14 + 0x1E] = 2;
    s[0x14 + 0x1F] = 1;
    s[0x14 + 0x20] = 1;
    // The end entry: length 32, flags 0x08, name FF.
    s[0x38] = 32;
    s[0x3A] = 0x08;
    s[0x38 + 0x1E] = 1;
    s[0x38 + 0x1F] = 0xFF;
  }
  if (index == kRootFnode) {
    Put32(s, 0x00, 0xF7E40AAE);
    Put32(s, 0x1C, kRootFnode);
    s[0x37] = 1;
    s[0x38] = 0x20;
    s[0x3C] = 7;
    s[0x3D] = 1;
    s[0x3E] = 8 + 12;
    Put32(s, 0x40, 0xFFFFFFFF);
    Put32(s, 0x44, 4);
    Put32(s, 0x48, kDirBand);
    s[0xB8] = 0xC4;
  }
}

}  // namespace

std::vector<uint8_t> StampOf(uint32_t seed, uint32_t index) {
  // The seed takes the high 32 bits and the index the low ones, so every sector of every partition
  // gets its own pattern.
  std::vector<uint8_t> s = Pattern((uint64_t{seed} << 32) | index, 512);
  if (index == 0) {
    // A boot sector as far as the partition list looks: a name and a label it can show.
    std::memcpy(s.data() + 3, "STAMPED ", 8);
    std::memcpy(s.data() + 43, "STAMPED    ", 11);
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  // The skeleton is laid last, so on sector 0 it also sets bytes 0x20 to 0x23 over the stamp.
  LayHpfsSkeleton(index, s);
  return s;
}

void StampSectors(const std::string& image, uint32_t start, uint32_t count, uint32_t seed) {
  std::vector<uint8_t> all;
  // Builds the whole range in memory, count * 512 bytes, and writes it at once.
  all.reserve(uint64_t{count} * 512);
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> s = StampOf(seed, i);
    all.insert(all.end(), s.begin(), s.end());
  }
  WriteBytes(image, uint64_t{start} * 512, all);
}

std::vector<uint32_t> StampDifferences(const std::string& image, uint32_t start, uint32_t count, uint32_t seed,
                                       std::optional<uint32_t> hidden) {
  std::vector<uint8_t> bytes = ReadBytes(image, uint64_t{start} * 512, uint64_t{count} * 512);
  std::vector<uint32_t> differ;
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> expected = StampOf(seed, i);
    const uint8_t* actual = bytes.data() + uint64_t{i} * 512;
    bool same = true;
    for (uint32_t b = 0; b < 512 && same; ++b) {
      // Sector 0's bytes 28 to 31 are left out of the stamp comparison.
      if (i == 0 && b >= 28 && b < 32) continue;
      same = actual[b] == expected[b];
    }
    // With hidden given, the field must hold that value; without it, the field may hold anything.
    // The answer lists the differing sector indexes, counted from start.
    if (same && i == 0 && hidden) {
      uint32_t field = actual[28] | (actual[29] << 8) | (actual[30] << 16) | (static_cast<uint32_t>(actual[31]) << 24);
      same = field == *hidden;
    }
    if (!same) differ.push_back(i);
  }
  return differ;
}

std::string RangeDigest(const std::string& image, uint32_t start, uint32_t count) {
  Sha256 hash;
  // Reads in pieces of 2048 sectors (1 MiB) to bound memory. The digest equals that of the whole
  // range.
  constexpr uint32_t kPiece = 2048;
  for (uint32_t done = 0; done < count;) {
    uint32_t n = count - done < kPiece ? count - done : kPiece;
    std::vector<uint8_t> bytes = ReadBytes(image, (uint64_t{start} + done) * 512, uint64_t{n} * 512);
    hash.Update(bytes.data(), bytes.size());
    done += n;
  }
  return hash.HexDigest();
}

void MakeMoveVolume(const std::string& image, uint32_t start, uint32_t size, Content content, bool logical,
                    const std::string& label) {
  const bool fat16 = content == Content::Fat16;
  // A logical volume records one track, its distance from its EPBR, as hidden sectors, and a
  // primary volume records its absolute start.
  const std::string hidden = std::to_string(logical ? D::kTrack : start);
  // FAT16 is asked for one sector per cluster and 4 reserved sectors, FAT12 for four sectors per
  // cluster.
  MkfsFat(image, start, size, fat16 ? 16 : 12, label, (fat16 ? "-s 1 -R 4 -h " : "-s 4 -h ") + hidden);
  if (fat16) {
    // Reserved sectors 1 to 3 get distinct patterns, so a misplaced or uncopied reserved area
    // shows in the comparisons.
    for (uint32_t r = 1; r < 4; ++r) WriteBytes(image, (uint64_t{start} + r) * 512, Pattern(0x5E5E00 + r, 512));
  }

  TempDir local;
  const std::string target = Quote(MtoolsImage(image, start));
  // The salt depends on the start, so volumes at different places hold different file contents.
  const uint64_t salt = uint64_t{start} << 20;
  WriteLocal(local.File("FIRST.BIN"), Pattern(salt + 1, 150000));
  WriteLocal(local.File("HOLE.BIN"), Pattern(salt + 2, 90000));
  WriteLocal(local.File("NOTES.TXT"), Pattern(salt + 3, 4000));
  WriteLocal(local.File("Long file name.dat"), Pattern(salt + 4, 33333));
  Mtools("mcopy -i " + target + " " + Quote(local.File("FIRST.BIN")) + " " + Quote(local.File("HOLE.BIN")) + " " +
         Quote(local.File("NOTES.TXT")) + " " + Quote(local.File("Long file name.dat")) + " ::/");
  // A file that fills the hole another one left and goes on behind the last file: a fragmented chain.
  Mtools("mdel -i " + target + " ::/HOLE.BIN");
  WriteLocal(local.File("SPLIT.BIN"), Pattern(salt + 5, 260000));
  Mtools("mcopy -i " + target + " " + Quote(local.File("SPLIT.BIN")) + " ::/");
  Mtools("mmd -i " + target + " ::/DOCS ::/OS2 ::/OS2/SYSTEM");
  WriteLocal(local.File("A.TXT"), Pattern(salt + 6, 700));
  WriteLocal(local.File("B.BIN"), Pattern(salt + 7, 70000));
  Mtools("mcopy -i " + target + " " + Quote(local.File("A.TXT")) + " " + Quote(local.File("B.BIN")) + " ::/DOCS");

  std::vector<uint8_t> boot = ReadBytes(image, uint64_t{start} * 512, 512);
  // Each Dual Boot file is a copy of the volume's boot sector followed by kDualBootBytes - 512
  // pattern bytes. The two names differ in their sixth character, so their tails differ.
  for (const char* name : {"BOOT.OS2", "BOOT.DOS"}) {
    std::vector<uint8_t> file = boot;
    std::vector<uint8_t> tail = Pattern(salt + name[5], kDualBootBytes - 512);
    file.insert(file.end(), tail.begin(), tail.end());
    WriteLocal(local.File(name), file);
    Mtools("mcopy -i " + target + " " + Quote(local.File(name)) + " ::/OS2/SYSTEM");
  }
}

void AddFillerFile(const std::string& image, uint32_t start, uint32_t bytes) {
  TempDir local;
  WriteLocal(local.File("FILLER.BIN"), Pattern((uint64_t{start} << 20) + 99, bytes));
  Mtools("mcopy -i " + Quote(MtoolsImage(image, start)) + " " + Quote(local.File("FILLER.BIN")) + " ::/");
}

void FillVolume(const std::string& image, uint32_t start) {
  // mdir's last line: "<n> bytes free", the number grouped with blanks.
  const std::string listing = Mtools("mdir -i " + Quote(MtoolsImage(image, start)) + " ::/");
  // Example: a last line "1 234 567 bytes free" gives the digits 1234567, the size of the filler
  // file.
  const size_t end = listing.rfind(" bytes free");
  ASSERT_NE(end, std::string::npos) << listing;
  size_t begin = listing.rfind('\n', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::string digits;
  for (size_t i = begin; i < end; ++i) {
    if (std::isdigit(static_cast<unsigned char>(listing[i])) != 0) digits += listing[i];
  }
  ASSERT_FALSE(digits.empty()) << listing;
  AddFillerFile(image, start, static_cast<uint32_t>(std::stoull(digits)));
}

std::vector<uint8_t> ReadVolumeFile(const std::string& image, uint32_t start, const std::string& path) {
  TempDir local;
  const std::string out = local.File("file");
  // -n keeps mcopy from asking before it replaces the output. If nothing is written, the vector
  // comes back empty.
  Mtools("mcopy -n -i " + Quote(MtoolsImage(image, start)) + " " + Quote("::" + path) + " " + Quote(out));
  std::ifstream in(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Manifest ManifestWithoutDualBoot(const std::string& image, uint32_t start) {
  Manifest m = ReadManifest(image, start);
  // The Dual Boot files are left out because their first sector follows the moved boot sector, and
  // ExpectVolumeMoved checks them on their own.
  std::erase_if(m.entries, [](const ManifestEntry& e) { return e.path == kDualBootOs2 || e.path == kDualBootDos; });
  return m;
}

std::vector<uint8_t> SystemArea(const std::string& image, uint32_t start) {
  std::vector<uint8_t> boot = ReadBytes(image, uint64_t{start} * 512, 512);
  // Reads the boot sector fields for bytes per sector, reserved sectors, FAT count, root entries
  // and sectors per FAT, then the whole area up to the data region. Example: 4 reserved sectors,
  // two FATs of 32 sectors and 512 root entries at 512 bytes per sector give 4 + 64 + 32 = 100
  // sectors.
  const uint32_t bps = boot[11] | (boot[12] << 8);
  const uint32_t reserved = boot[14] | (boot[15] << 8);
  const uint32_t fats = boot[16];
  const uint32_t rootEntries = boot[17] | (boot[18] << 8);
  const uint32_t perFat = boot[22] | (boot[23] << 8);
  // A zero bytes-per-sector value means there is no FAT boot sector, and an empty area is
  // returned.
  if (bps == 0) {
    ADD_FAILURE() << "no FAT boot sector at " << start;
    return {};
  }
  const uint64_t sectors = reserved + uint64_t{fats} * perFat + (uint64_t{rootEntries} * 32 + bps - 1) / bps;
  std::vector<uint8_t> area = ReadBytes(image, uint64_t{start} * 512, sectors * bps);
  // The hidden-sectors field is cleared because a primary volume's value changes with its start.
  for (int i = 28; i < 32; ++i) area[i] = 0;
  return area;
}
