/*
 * Helpers that build, grow, check and hash HPFS test images. GrowOnDisk and CheckGrown each reset
 * the scripted UI and open a fresh session on the image. TreeDigest and VolumeDigest hash sectors
 * read straight from the image file, so results before and after a change can be compared.
 */
#include "tests/hpfs_grow/grow_fixtures.h"

#include <algorithm>
#include <filesystem>

#include "engine/api/engine.h"
#include "engine/base/le.h"
#include "engine/hpfs/hpfs_resize.h"
#include "tests/hpfs_builder/disk.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"

using namespace sorvane::hpfs_builder;

HpfsDisk BuildGrowDisk(const TempDir& dir, const std::string& name, const VolumeDesign& design, uint32_t roomSects,
                       uint8_t type) {
  HpfsDisk disk = BuildHpfsDisk(dir, name, design);
  // The file ends 64 sectors past the partition start plus roomSects, so the grow has room to
  // write past the partition's end.
  std::filesystem::resize_file(disk.image, (uint64_t{disk.start} + roomSects + 64) * 512);
  // Only a type other than 0x07 rewrites the table entry, with the builder's own start and size.
  if (type != 0x07) WriteMbr(disk.image, disk.start, disk.sectors, type);
  return disk;
}

int GrowOnDisk(const HpfsDisk& disk, uint32_t requestedSize, const std::vector<uint32_t>& badSectors) {
  ResetUi();
  FaultyDisk faults;
  HpfsSession session(disk);
  if (session.partition() == nullptr) return -1;
  // The FaultyDisk lives for the whole resize; each absolute sector listed gets the value 50 in
  // the plan's bad-sector map.
  for (uint32_t s : badSectors) faults.plan().badSectors[s] = 50;
  return ResizeHpfs(session.partition(), requestedSize);
}

std::string TreeDigest(const HpfsDisk& disk) {
  Sha256 digest;
  auto add = [&](uint32_t lsn, uint32_t count) {
    const std::vector<uint8_t> bytes = ReadBytes(disk.image, (uint64_t{disk.start} + lsn) * 512, uint64_t{count} * 512);
    digest.Update(bytes.data(), bytes.size());
  };
  for (const auto& [path, node] : disk.built.layout.nodes) {
    if (node.fnode != 0) add(node.fnode, 1);
    for (const Run& r : node.runs) add(r.lsn, r.count);
    for (uint32_t a : node.anodes) add(a, 1);
    for (uint32_t d : node.dirblks) add(d, 4);
    for (const Run& r : node.eaRuns) add(r.lsn, r.count);
    for (uint32_t a : node.eaAnodes) add(a, 1);
  }
  return digest.HexDigest();
}

std::string VolumeDigest(const HpfsDisk& disk, uint32_t roomSects) {
  Sha256 digest;
  // Reads in chunks of 2048 sectors; the last chunk is cut to what remains, so 30000 sectors give
  // 14 full chunks and one of 1328.
  for (uint64_t s = 0; s < roomSects; s += 2048) {
    const uint64_t n = std::min<uint64_t>(2048, roomSects - s);
    const std::vector<uint8_t> bytes = ReadBytes(disk.image, (disk.start + s) * 512, n * 512);
    digest.Update(bytes.data(), bytes.size());
  }
  return digest.HexDigest();
}

MbrSlot ReadMbrSlot(const std::string& image, int slot) {
  const std::vector<uint8_t> e = ReadBytes(image, 446 + 16 * slot, 16);
  // A table slot is 16 bytes from offset 446: the type at byte 4, the start at 8 and the count at
  // 12, little-endian.
  return MbrSlot{e[4], GetLe32(e.data(), 8), GetLe32(e.data(), 12)};
}

uint32_t ReadLe32(const std::string& image, uint64_t sector, uint32_t offset) {
  return GetLe32(ReadBytes(image, sector * 512 + offset, 4).data(), 0);
}

int CheckGrown(const HpfsDisk& disk, HpfsCheckStats* stats) {
  ResetUi();
  HpfsSession session(disk);
  if (session.partition() == nullptr) return -1;
  return CheckHpfs(session.partition(), stats);
}

int FinishOnCopy(const std::string& image, const std::string& copy) {
  return FinishInterruptedOnCopy(image, copy, {"/IPE"});
}
