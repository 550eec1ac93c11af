/*
 * Gives tests outside views of a FAT volume. MakeFatDisk lays out one partition with fdisk and
 * formats it with mkfs.fat. Mtools runs a command against the volume inside the image. RunFsck and
 * ListVolume turn the text of fsck.fat and mtools into numbers. fsck.fat works on a separate file
 * that ExtractVolume cuts out of the image, so FsckOfDisk extracts first and checks second.
 */
#include "tests/support/fat_oracles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/disk_image.h"

FatDisk MakeFatDisk(const std::string& image, uint32_t cylinders, int fatBits, uint8_t type, const std::string& label,
                    const std::string& mkfsExtra) {
  // Sectors per cylinder are 16 x 63 = 1008. For 10 cylinders the image is 10080 sectors and the
  // volume covers sectors 63 to 10079 (count 10017), leaving the first track to the partition
  // table.
  const uint64_t cyl = static_cast<uint64_t>(kFatDiskHeads) * kFatDiskSectors;
  MakeSparseImage(image, cylinders * cyl * 512);
  FdiskClassic(image, kFatDiskHeads, kFatDiskSectors, {{'p', 0, cylinders - 1, type, true}});
  FatDisk disk{image, kFatDiskSectors, static_cast<uint32_t>(cylinders * cyl - kFatDiskSectors)};
  MkfsFat(image, disk.start, disk.count, fatBits, label, mkfsExtra);
  return disk;
}

std::string Mtools(const FatDisk& disk, const std::string& command, const std::string& args, int* status) {
  return RunShell("MTOOLS_SKIP_CHECK=1 " + command + " -i " +
                      Quote(MtoolsImage(disk.image, disk.start)) + " " + args,
                  status);
}

void ExtractVolume(const FatDisk& disk, const std::string& volumeFile) {
  std::filesystem::remove(volumeFile);
  // Start and count are widened to 64 bits before multiplying by 512, so values above 8 Mi sectors
  // do not wrap in 32 bits.
  CopyBytes(disk.image, uint64_t{disk.start} * 512, uint64_t{disk.count} * 512, volumeFile);
}

namespace {

// Answers the first capture group of the first match as a number. With no match it records a
// non-fatal test failure that shows the whole text, and it answers 0.
uint32_t Number(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) {
    ADD_FAILURE() << "no match for " << pattern << " in:\n" << text;
    return 0;
  }
  return static_cast<uint32_t>(std::stoul(m[1].str()));
}

// mtools groups digits with blanks ("10 006"); the number ends before the word that follows.
uint64_t GroupedNumber(const std::string& digits) {
  // Keeps only digits, so "10 006" gives 10006: the blanks between groups and any other characters
  // are skipped.
  uint64_t v = 0;
  for (char c : digits) {
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

FsckReport RunFsck(const std::string& volumeFile) {
  FsckReport r;
  r.output = RunShell("fsck.fat -n -v -l " + Quote(volumeFile), &r.status);
  const std::string& o = r.output;
  r.bytesPerSector = Number(o, R"((\d+) bytes per logical sector)");
  r.bytesPerCluster = Number(o, R"((\d+) bytes per cluster)");
  r.reservedSectors = Number(o, R"((\d+) reserved sectors?)");
  r.fats = Number(o, R"((\d+) FATs, \d+ bit entries)");
  r.fatBits = Number(o, R"(\d+ FATs, (\d+) bit entries)");
  r.sectorsPerFat = Number(o, R"(bytes per FAT \(= (\d+) sectors\))");
  r.firstRootSector = Number(o, R"(Root directory starts at byte \d+ \(sector (\d+)\))");
  r.rootEntries = Number(o, R"((\d+) root directory entries)");
  r.firstDataSector = Number(o, R"(Data area starts at byte \d+ \(sector (\d+)\))");
  r.dataClusters = Number(o, R"((\d+) data clusters)");
  r.totalSectors = Number(o, R"((\d+) sectors total)");
  r.entries = Number(o, R"((\d+) files, \d+/\d+ clusters)");
  r.usedClusters = Number(o, R"(\d+ files, (\d+)/\d+ clusters)");
  std::istringstream lines(o);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that name a file and end in ")" carry a short name behind a long one; all other
    // lines are passed over.
    if (line.rfind("Checking file ", 0) != 0 || line.back() != ')') continue;
    // "Checking file /DIR/Long name (LONGNA~1)": the long name takes one entry per 13 characters.
    ++r.longNamed;
    const size_t open = line.rfind(" (");
    const size_t slash = line.rfind('/', open);
    // This is the length of the long name between its last slash and " (". For "/DOCS/Long name
    // (LONGNA~1)" the length is 9, so (9 + 12) / 13 = 1 entry; a 14-character name gives 2.
    const size_t length = open - slash - 1;
    r.longNameEntries += static_cast<uint32_t>((length + 12) / 13);
  }
  // fsck.fat -n answers 1 for any problem it finds (and repairs nothing).
  r.clean = r.status == 0;
  return r;
}

FsckReport FsckOfDisk(const FatDisk& disk, const std::string& scratchFile) {
  ExtractVolume(disk, scratchFile);
  return RunFsck(scratchFile);
}

MtoolsListing ListVolume(const FatDisk& disk) {
  MtoolsListing l;
  std::set<std::string> dirPaths;
  // -b prints bare paths of the whole tree, and -a includes hidden entries. A trailing "/" marks a
  // directory, stored without the slash so that the attribute pass can look it up.
  std::istringstream paths(Mtools(disk, "mdir", "-/ -a -b ::/"));
  std::string line;
  while (std::getline(paths, line)) {
    if (line.empty()) continue;
    if (line.back() == '/') {
      ++l.dirs;
      dirPaths.insert(line.substr(0, line.size() - 1));
    } else {
      ++l.files;
    }
  }
  std::istringstream attributes(Mtools(disk, "mattrib", "-/ ::/"));
  while (std::getline(attributes, line)) {
    const size_t path = line.find("::/");
    // Attribute letters come before the "::/" path, and an H there marks the entry hidden.
    // Directory paths are then left out, so only hidden files are counted.
    if (path == std::string::npos || line.substr(0, path).find('H') == std::string::npos) continue;
    if (dirPaths.count(line.substr(path)) == 0) ++l.hidden;
  }
  // The last "files ... bytes" line is the total of the whole listing; then the free bytes.
  std::istringstream listing(Mtools(disk, "mdir", "-/ -a ::/"));
  const std::regex filesLine(R"(^\s+\d+ files?\s+([\d ]+) bytes\s*$)");
  const std::regex freeLine(R"(^\s+([\d ]+) bytes free\s*$)");
  std::smatch m;
  while (std::getline(listing, line)) {
    // Each match overwrites the previous one, so the last "files ... bytes" line (the grand total)
    // is what stays.
    if (std::regex_match(line, m, filesLine)) l.bytes = GroupedNumber(m[1].str());
    if (std::regex_match(line, m, freeLine)) l.freeBytes = GroupedNumber(m[1].str());
  }
  return l;
}
