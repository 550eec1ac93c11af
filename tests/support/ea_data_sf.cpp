/*
 * Builds the bytes of an "EA DATA. SF" file in memory and puts them on a FAT volume with mtools,
 * then patches the directory entry so its name carries a blank. BuildEaDataSf lays out the header,
 * the index and the records in that order. SampleEaList gives fixed list bytes that fixtures pass
 * in as record content.
 */
#include "tests/support/ea_data_sf.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/disk_image.h"
#include "tests/support/raw_fat.h"

namespace {
// Stores the low 16 bits of v, low byte first; any higher bits are dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

std::vector<uint8_t> BuildEaDataSf(uint32_t bytesPerCluster, const std::vector<EaRecordPlan>& records) {
  uint32_t highest = 0;
  for (const EaRecordPlan& r : records) highest = r.handle > highest ? r.handle : highest;
  // Example: handles 1 to 4 give highest 4, one group and 768 index bytes. At 2048 bytes a cluster
  // that is one header cluster, so the first record starts at byte 2048.
  const uint32_t groups = highest / 128 + 1;
  const uint32_t indexBytes = 512 + groups * 128 * 2;
  const uint32_t headerClusters = (indexBytes + bytesPerCluster - 1) / bytesPerCluster;
  std::vector<uint8_t> file(static_cast<size_t>(headerClusters) * bytesPerCluster, 0);
  file[0] = 'E';
  file[1] = 'D';
  // The index fills the header clusters; every handle without a record is unused.
  for (size_t at = 512; at + 1 < file.size(); at += 2) Put16(file, at, 0xFFFF);
  // Records follow the index in handle order; every group counts from the first cluster after the index.
  for (uint32_t g = 0; g < 240; ++g) Put16(file, 32 + g * 2, headerClusters);
  // Each record goes at the current end of the file, which is always cluster-aligned, so its
  // cluster is the file size over the cluster size. The index stores that cluster minus the header
  // clusters, e.g. 0 for the first record after a one-cluster header.
  for (const EaRecordPlan& r : records) {
    const uint32_t cluster = static_cast<uint32_t>(file.size() / bytesPerCluster);
    Put16(file, 512 + r.handle * 2u, cluster - headerClusters);
    // The stored size counts its own 4 bytes. They sit at record bytes 26 to 29 as two 16-bit
    // halves, low half first.
    const uint32_t size = 4 + static_cast<uint32_t>(r.list.size());
    std::vector<uint8_t> record(26 + size, 0);
    record[0] = 'E';
    record[1] = 'A';
    Put16(record, 2, r.handle);
    Put16(record, 26, size & 0xFFFF);
    Put16(record, 28, size >> 16);
    std::copy(r.list.begin(), r.list.end(), record.begin() + 30);
    record.resize((record.size() + bytesPerCluster - 1) / bytesPerCluster * bytesPerCluster, 0);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

void InstallEaDataSf(const FatDisk& disk, const std::vector<uint8_t>& bytes) {
  TempDir scratch;
  const std::string local = scratch.File("eadata.sf");
  std::ofstream(local, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  Mtools(disk, "mcopy", Quote(local) + " ::/EADATA.SF");
  // mtools would not write the blank inside the name: rename the entry in place.
  const RawFatLayout layout = ReadRawLayout(disk);
  // The entry is looked up by its 11-byte directory form, as mtools wrote it.
  const uint64_t entry = FindRawEntry(disk, layout, "EADATA  SF ");
  const std::string name = "EA DATA  SF";
  WriteBytes(disk.image, entry, std::vector<uint8_t>(name.begin(), name.end()));
}

std::vector<uint8_t> SampleEaList(uint16_t handle, uint32_t bytes) {
  std::vector<uint8_t> list(bytes);
  // Byte i is (handle * 7 + i * 13) mod 256: handle 1 gives 7, 20, 33 ...
  for (uint32_t i = 0; i < bytes; ++i) list[i] = static_cast<uint8_t>(handle * 7 + i * 13);
  return list;
}
