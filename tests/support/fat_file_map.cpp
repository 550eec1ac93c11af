/*
 * Reads a FAT12 or FAT16 volume straight from the image file. ReadFatVolume parses the boot
 * sector, checks the layout and loads every FAT copy, keeping the chosen one. Walk then follows
 * the directory tree from the root and maps each file to absolute image sectors. The boot sector,
 * the chosen FAT and each directory, in walk order, feed one SHA-256. Every followed chain is
 * recorded in reached, which the final scan uses to count clusters that are in use but reached by
 * no chain.
 */
#include "tests/support/fat_file_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/sha256.h"

namespace {

// Holds the parsed layout and the open image for one reading; digest points at a hasher owned by
// ReadFatVolume.
struct Volume {
  std::ifstream in;
  Sha256* digest = nullptr;  // takes every metadata byte read
  uint64_t base = 0;  // byte offset of the volume
  uint32_t bps = 0, spc = 0, reserved = 0, fats = 0, spf = 0, rootEntries = 0, total = 0;
  uint32_t firstRoot = 0, rootSects = 0, firstData = 0, clusters = 0;
  bool fat12 = false;
  std::vector<uint8_t> fat;
  std::set<uint32_t> reached;  // clusters of every chain followed

  std::vector<uint8_t> Read(uint64_t offset, uint64_t count) {
    std::vector<uint8_t> b(count);
    // Clears the stream's state first, since a short read past the image's end sets failbit and
    // would make later seeks fail; bytes not read stay zero.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(count));
    return b;
  }
  uint32_t Entry(uint32_t c) const {
    // FAT16 entries are two bytes at c * 2. In FAT12 two entries share three bytes: cluster 2
    // takes the low 12 bits of the word at byte 3, and cluster 3 the high 12 bits of the word at
    // byte 4.
    if (!fat12) return fat[c * 2] | fat[c * 2 + 1] << 8;
    const uint32_t at = c * 3 / 2;
    const uint32_t word = fat[at] | fat[at + 1] << 8;
    return (c & 1) != 0 ? word >> 4 : word & 0xFFF;
  }
  bool End(uint32_t v) const { return v >= (fat12 ? 0xFF8u : 0xFFF8u); }
  // Sectors (absolute) of a chain, at most limit clusters.
  std::vector<uint32_t> Chain(uint32_t first) {
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    // Gives cluster numbers in chain order. It stops at a value below 2, at a value past the last
    // cluster, at an end marker, or at a cluster already seen, so a looping chain ends.
    for (uint32_t c = first; c >= 2 && c < clusters + 2 && seen.insert(c).second;) {
      out.push_back(c);
      reached.insert(c);
      const uint32_t next = Entry(c);
      if (End(next)) break;
      c = next;
    }
    return out;
  }
  uint64_t ClusterSector(uint32_t c) const {
    // Example: a volume at sector 63 with 512-byte sectors, 4 sectors a cluster and data from
    // sector 100 puts cluster 2 at image sector 163 and cluster 3 at 167.
    return base / 512 + (firstData + static_cast<uint64_t>(c - 2) * spc) * (bps / 512);
  }
};

uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

std::string NameOf(const uint8_t* e) {
  std::string name(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e) + 8, 3);
  name.erase(name.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? name : name + "." + ext;
}

void Walk(Volume& v, const std::vector<uint8_t>& dir, const std::string& path, int depth,
          std::vector<FileSectors>* out) {
  // A failing ASSERT in this void function returns only from the current call.
  ASSERT_LT(depth, 200) << "directory tree deeper than any fixture makes";
  v.digest->Update(dir.data(), dir.size());
  for (size_t at = 0; at + 32 <= dir.size(); at += 32) {
    const uint8_t* e = dir.data() + at;
    // A first byte of 0 ends the directory; no later entry is looked at.
    if (e[0] == 0) return;
    // Skips deleted entries, the dot entries, long-name entries and volume labels.
    if (e[0] == 0xE5 || e[0] == '.' || e[11] == 0x0F || (e[11] & 0x08) != 0) continue;
    const uint32_t first = Le16(e + 26);
    const std::string name = path + "/" + NameOf(e);
    if ((e[11] & 0x10) != 0) {
      std::vector<uint8_t> sub;
      for (uint32_t c : v.Chain(first)) {
        std::vector<uint8_t> b = v.Read(v.ClusterSector(c) * 512, uint64_t{v.spc} * v.bps);
        sub.insert(sub.end(), b.begin(), b.end());
      }
      Walk(v, sub, name, depth + 1, out);
      continue;
    }
    FileSectors f{name, Le32(e + 28), {}};
    // Keeps only the sectors that hold the file's bytes: 1000 bytes need 2 sectors and an empty
    // file none, however long its chain is.
    const uint64_t need = (f.size + 511) / 512;
    for (uint32_t c : v.Chain(first)) {
      for (uint64_t s = 0; s < uint64_t{v.spc} * (v.bps / 512) && f.sectors.size() < need; ++s) {
        f.sectors.push_back(v.ClusterSector(c) + s);
      }
    }
    out->push_back(std::move(f));
  }
}

}  // namespace

FatReading ReadFatVolume(const std::string& image, uint64_t start, uint32_t fatCopy) {
  Volume v;
  Sha256 digest;
  v.digest = &digest;
  v.in.open(image, std::ios::binary);
  v.base = start * 512;
  std::vector<uint8_t> boot = v.Read(v.base, 512);
  digest.Update(boot.data(), boot.size());
  v.bps = Le16(&boot[11]);
  v.spc = boot[13];
  v.reserved = Le16(&boot[14]);
  v.fats = boot[16];
  v.rootEntries = Le16(&boot[17]);
  // Uses the 16-bit total when it is nonzero, otherwise the 32-bit one.
  v.total = Le16(&boot[19]) != 0 ? Le16(&boot[19]) : Le32(&boot[32]);
  v.spf = Le16(&boot[22]);
  FatReading reading;
  // Only a layout whose areas fit together is walked: anything else (zeros, another file system) would
  // divide by zero or send the chains out of the FAT.
  const bool sectorSize = v.bps == 512 || v.bps == 1024 || v.bps == 2048 || v.bps == 4096;
  const bool clusterSize = v.spc != 0 && (v.spc & (v.spc - 1)) == 0;
  if (!sectorSize || !clusterSize || v.reserved == 0 || v.fats == 0 || v.spf == 0 || fatCopy >= v.fats) {
    reading.read = false;
    return reading;
  }
  v.firstRoot = v.reserved + v.fats * v.spf;
  // Example: 1 reserved sector, 2 FATs of 9 sectors and 224 root entries at 512 bytes a sector put
  // the root at sector 19, with 14 root sectors and data from sector 33.
  v.rootSects = (v.rootEntries * 32 + v.bps - 1) / v.bps;
  v.firstData = v.firstRoot + v.rootSects;
  v.clusters = v.total > v.firstData ? (v.total - v.firstData) / v.spc : 0;
  v.fat12 = v.clusters < 4085;
  const uint64_t fatBytes = uint64_t{v.spf} * v.bps;
  // The FAT must hold an entry for every cluster plus the two reserved ones. Counted in
  // half-bytes, that is 1.5 bytes an entry for FAT12 and 2 bytes for FAT16.
  if (v.clusters == 0 || (uint64_t{v.clusters} + 2) * (v.fat12 ? 3 : 4) > fatBytes * 2) {
    reading.read = false;
    return reading;
  }
  reading.fats = v.fats;
  std::vector<uint8_t> first;
  for (uint32_t k = 0; k < v.fats; ++k) {
    std::vector<uint8_t> copy = v.Read(v.base + (v.reserved + uint64_t{k} * v.spf) * v.bps, fatBytes);
    if (k == 0) first = copy;
    // Every copy is compared with copy 0, so a difference in any copy sets the flag.
    if (copy != first) reading.fatCopiesDiffer = true;
    if (k == fatCopy) v.fat = std::move(copy);
  }
  digest.Update(v.fat.data(), v.fat.size());
  Walk(v, v.Read(v.base + uint64_t{v.firstRoot} * v.bps, uint64_t{v.rootSects} * v.bps), "", 0, &reading.files);
  reading.metadataDigest = digest.HexDigest();
  const uint32_t bad = v.fat12 ? 0xFF7 : 0xFFF7;
  for (uint32_t c = 2; c < v.clusters + 2; ++c) {
    const uint32_t e = v.Entry(c);
    // Free clusters and clusters marked bad are not counted as lost.
    if (e != 0 && e != bad && v.reached.count(c) == 0) ++reading.lostClusters;
  }
  return reading;
}

std::vector<FileSectors> MapFileSectors(const std::string& image, uint64_t start, uint32_t fatCopy) {
  return ReadFatVolume(image, start, fatCopy).files;
}

std::string HashOfSectors(const std::string& image, const FileSectors& file) {
  std::ifstream in(image, std::ios::binary);
  Sha256 hash;
  uint64_t left = file.size;
  char sector[512];
  for (uint64_t s : file.sectors) {
    in.seekg(static_cast<std::streamoff>(s * 512));
    in.read(sector, 512);
    // The last sector adds only what is left of size: 1000 bytes hash 512, then 488.
    const uint64_t n = left < 512 ? left : 512;
    hash.Update(reinterpret_cast<const uint8_t*>(sector), n);
    left -= n;
  }
  return hash.HexDigest();
}
