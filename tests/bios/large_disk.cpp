/*
 * Builds the suite's large disk once. A sparse image is partitioned by fdisk in cylinder units,
 * then gets two more logical partitions in sector units from separate fdisk runs. Every volume is
 * then formatted by MkfsFat, and the same README, directory and files are put on each volume
 * listed in kLargeDiskFileVolumes. Tests that change the disk get a sparse copy of their own from
 * Copy, made in the directory that SetUpTestSuite creates.
 */
#include "tests/bios/large_disk.h"


void BuildLargeDisk(const std::string& path) {
  using D = LargeDisk;
  // The size is 1200 cylinders times 1008 sectors times 512 bytes.
  MakeSparseImage(path, uint64_t{D::kCylinders} * D::kCyl * 512);
  const std::string geometry = " -H 16 -S 63 " + Quote(path) + " >/dev/null 2>&1";
  // The primaries, the extended partition and its first logical partition in cylinder units (fdisk counts
  // them from 1); the later logical partitions in sector units, so that each record starts its cylinder.
  RunShell("printf '%s\\n' n p 1 1 50 t 6 n e 2 61 1100 n l 61 110 t 5 6 n p 3 1101 1120 t 3 1 w | fdisk -c=dos "
           "-u=cylinders" + geometry);
  // Each call reruns fdisk on the table the earlier runs wrote. The last sector given to fdisk is
  // inclusive, so it is start + size - 1.
  auto logical = [&](uint32_t start, uint32_t size, const char* type) {
    RunShell("printf '%s\\n' n l " + std::to_string(start) + " " + std::to_string(start + size - 1) + " t '' " +
             type + " w | fdisk -c=dos -u=sectors" + geometry);
  };
  logical(D::kMiddleStart, D::kMiddleSize, "6");
  logical(D::kBeyondStart, D::kBeyondSize, "1");

  MkfsFat(path, D::kFirstStart, D::kFirstSize, 16, "FIRST", "-i F0000001");
  MkfsFat(path, D::kLogicStart, D::kLogicSize, 16, "LOGIC", "-i F0000005");
  MkfsFat(path, D::kMiddleStart, D::kMiddleSize, 16, "MIDDLE", "-i F0000006");
  MkfsFat(path, D::kBeyondStart, D::kBeyondSize, 12, "BEYOND", "-i F0000007");
  MkfsFat(path, D::kPastStart, D::kPastSize, 12, "PAST", "-i F0000003");
  // The 70000-byte file spans many clusters, and the long name needs more than an 8.3 entry.
  for (uint32_t start : kLargeDiskFileVolumes) {
    PutFile(path, start, "README.TXT", "Volume at " + std::to_string(start) + "\r\n");
    MakeDir(path, start, "DOCS");
    PutFile(path, start, "DOCS/Long file name.txt", std::string(70000, 'n'));
    PutFile(path, start, "DOCS/NUMBERS.TXT", std::string(3000, '7'));
  }
}

// These static members are shared by every test in the suite and live until TearDownTestSuite.
std::unique_ptr<TempDir> LargeDiskTest::dir;
std::string LargeDiskTest::image;

void LargeDiskTest::SetUpTestSuite() {
  dir = std::make_unique<TempDir>();
  image = dir->File("large.img");
  BuildLargeDisk(image);
}

std::string LargeDiskTest::Copy(const std::string& name) {
  const std::string path = dir->File(name);
  // --sparse=always keeps the copy's holes, and a test that writes to its copy leaves the shared
  // image untouched.
  RunShell("cp --sparse=always " + Quote(image) + " " + Quote(path));
  return path;
}
