/*
 * Builds test diskettes and checks written ones by running outside tools through RunProgram:
 * mkfs.fat creates an image file, mmd and mcopy put directories and files on it, and mdir, mcopy
 * and fsck.fat read an image back. MakeDiskette works in a file under the given TempDir, returns
 * the image's bytes and removes the file. ExpectDisketteHolds reads an image path the caller has
 * already written. A tool that fails becomes a test failure carrying its output, not an exception.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <filesystem>
#include <set>

namespace flopwrite_test {

std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed) {
  // Seeded, so the same n and seed always give the same bytes; each 32-bit draw keeps only its low
  // 8 bits.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<DisketteFile> SampleFiles(std::size_t randomBytes) {
  std::string text;
  // 400 numbered lines with DOS line ends give a text file of several kilobytes that compresses
  // well.
  for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + " of a text file kept on a diskette.\r\n";
  return {
      {"README.TXT", std::vector<uint8_t>(text.begin(), text.end())},
      {"RANDOM.BIN", RandomBytes(randomBytes, 7)},
      {"ZEROS.DAT", std::vector<uint8_t>(40000, 0)},
      {"SUB/INNER.BIN", RandomBytes(3000, 11)},
  };
}

std::vector<uint8_t> MakeDiskette(const TempDir& dir, int kilobytes, const std::vector<DisketteFile>& files,
                                  const std::vector<std::string>& mkfsOptions) {
  const std::string image = dir.Path("made-" + std::to_string(kilobytes) + ".img");
  // mkfs.fat -C creates the image file itself, so any file left under this name is removed first.
  std::filesystem::remove(image);
  std::vector<std::string> mkfs{"mkfs.fat", "-C"};
  mkfs.insert(mkfs.end(), mkfsOptions.begin(), mkfsOptions.end());
  // The image path comes before the size in kilobytes on mkfs.fat's command line.
  mkfs.insert(mkfs.end(), {image, std::to_string(kilobytes)});
  const ProcessResult made = RunProgram(mkfs);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  std::set<std::string> directories;
  for (const DisketteFile& file : files) {
    const std::size_t slash = file.name.find('/');
    // Only the part before the first slash is made as a directory, once per name: the set's insert
    // returns false for one already made.
    if (slash != std::string::npos && directories.insert(file.name.substr(0, slash)).second) {
      EXPECT_EQ(RunProgram({"mmd", "-i", image, "::/" + file.name.substr(0, slash)}).exitCode, 0);
    }
    // Every file is staged through this one host file, which WriteFile overwrites each time.
    const std::string local = dir.Path("file.tmp");
    WriteFile(local, file.content);
    const ProcessResult copied = RunProgram({"mcopy", "-i", image, local, "::/" + file.name});
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
  }
  std::vector<uint8_t> bytes = ReadFile(image);
  std::filesystem::remove(image);
  return bytes;
}

void ExpectDisketteHolds(const TempDir& dir, const std::string& image, const std::vector<DisketteFile>& files) {
  const ProcessResult listing = RunProgram({"mdir", "-i", image, "-/", "::/"});
  EXPECT_EQ(listing.exitCode, 0) << listing.output;
  for (const DisketteFile& file : files) {
    const std::size_t slash = file.name.find('/');
    const std::string base = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    // Only the name before the first dot is looked for, so the check does not depend on how mdir
    // lays out the extension.
    EXPECT_NE(listing.output.find(base.substr(0, base.find('.'))), std::string::npos) << listing.output;
    const std::string local = dir.Path("read-back.tmp");
    // Removed first, so a copy that fails cannot leave the previous file's bytes to be compared.
    std::filesystem::remove(local);
    const ProcessResult copied = RunProgram({"mcopy", "-n", "-i", image, "::/" + file.name, local});
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_TRUE(ReadFile(local) == file.content) << file.name;
  }
  // With -n, fsck.fat checks without changing the image; a nonzero exit means it found a fault.
  const ProcessResult check = RunProgram({"fsck.fat", "-n", image});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace flopwrite_test
