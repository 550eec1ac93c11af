// FAT volumes for the engine's FAT tests: made by mkfs.fat, filled by mtools, with a manifest of what was
// put there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "engine/fat/fat_check.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/raw_fat.h"

struct VolumeShape {
  const char* name;
  int fatBits;
  uint8_t type;
  uint32_t cylinders;
  uint32_t sectorsPerCluster;
};

struct PlacedFile {
  std::string path;  // mtools path, "::/DIR/NAME"
  uint64_t size;
  std::string content;
};

struct BuiltVolume {
  FatDisk disk;
  uint32_t bytesPerCluster = 0;
  std::vector<PlacedFile> files;  // every file that stays on the volume
};

// Runs mtools commands on one volume in a single shell, in the order given. Consecutive puts into one
// directory become one mcopy and consecutive mmd commands one mmd, which handle their arguments in order.
class MtoolsScript {
 public:
  MtoolsScript(const FatDisk& disk, const TempDir& scratch) : disk_(disk), scratch_(scratch) {}
  void Command(const std::string& tool, const std::string& args);
  // Copies content into the volume as path ("::/DIR/NAME").
  void Put(const std::string& path, const std::string& content);
  void Run();

 private:
  void Flush();

  const FatDisk& disk_;
  const TempDir& scratch_;
  std::string script_;
  int files_ = 0;
  // The command still open for more arguments: its tool, its arguments, the puts' local directory.
  std::string pendingTool_, pendingArgs_, putDirectory_, putLocal_;
  std::set<std::string> putNames_;
};

// Content that changes from file to file and path to path.
std::string PatternContent(const std::string& seed, uint64_t size);

// A volume with long names (files and a directory), hidden and system files, a hidden directory, a tree
// of `depth` nested directories, fragmented files, a directory of many entries, an empty file and a file
// that ends on a cluster boundary.
BuiltVolume BuildRichVolume(const std::string& image, const VolumeShape& shape, int depth = 40);

// A small FAT16 volume with a few files and two levels of directories: the base of damage fixtures.
BuiltVolume BuildSmallVolume(const std::string& image);

// The small volume (2 KiB clusters) with "EA DATA. SF" holding the sets of handles 1 to 4, claimed by
// README.TXT, the directory DOCS, DOCS\NOTES.TXT and TOOLS\TOOL.EXE. The set of handle 3 spans three
// clusters; the record of handle 4 fills exactly one.
BuiltVolume BuildEaVolume(const std::string& image);
constexpr uint32_t kEaSetBytes[] = {40, 300, 5000, 2048 - 30};
constexpr const char* kEaOwners[] = {"README  TXT", "DOCS       ", "NOTES   TXT", "TOOL    EXE"};

// An image of cylinders cylinders (kFatDiskHeads x kFatDiskSectors) whose one partition, of type 0x06,
// starts at cylinder 1, so that its size is whole KiB as mkfs.fat counts, and holds a FAT16 volume of
// one-sector clusters whose data area ends at the partition's last sector.
FatDisk MakeFatDiskFilledToItsEnd(const std::string& image, uint32_t cylinders, const std::string& label);
// Puts a file of content (at most one cluster) into the volume's last cluster, at path ("::/DIR/NAME", its
// directory made before and with room for the name), through a filler file that mtools then deletes.
void PutFileInLastCluster(const FatDisk& disk, const std::string& path, const std::string& content,
                          const TempDir& scratch);

// Gives the FAT volume of disk, as mkfs.fat left it with clusters of one sector, a file in each cluster
// that holds a cylinder's last sector (cylinders of cylSects sectors from the disk's start) and nowhere
// else, the free clusters between them empty; answers those clusters, lowest first.
std::vector<uint32_t> FillCylinderEnds(const FatDisk& disk, uint32_t cylSects, const TempDir& scratch);

// A copy of a disk image, sparse like the original.
FatDisk CopyDisk(const FatDisk& from, const std::string& image);
// A copy in dir that damage has changed; its digest goes to *digest.
FatDisk DamagedCopy(const FatDisk& from, const TempDir& dir,
                    const std::function<void(const FatDisk&, const RawFatLayout&)>& damage, std::string* digest);

// The tests of a suite share one volume that Build makes once.
template <BuiltVolume (*Build)(const std::string& image)>
class SharedVolumeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    volume_ = new BuiltVolume(Build(dir_->File("shared.img")));
  }
  static void TearDownTestSuite() {
    delete volume_;
    delete dir_;
    volume_ = nullptr;
    dir_ = nullptr;
  }
  static FatDisk Copy(const TempDir& dir) { return CopyDisk(volume_->disk, dir.File("copy.img")); }

  static inline TempDir* dir_ = nullptr;
  static inline BuiltVolume* volume_ = nullptr;
};

// CheckDisk with a callback on the open engine's FAT partition; gives back what the check kept.
int WalkWithCallback(int flags, const FatEntryCallback& callback);

// The FAT partition of the disk image (its first listed partition) once the engine is open.
pi* FatPartition();
