/*
 * Implements the Linux platform. Disks come from the arguments or from ListSystemDisks, and each
 * is opened as a FileDisk whose geometry is chosen from its argument, from the first sector's
 * table, or by BIOS translation. Locks, partition rereads, restart, memory, diagnostics and break
 * signals are handed to their helpers. OpenDisk, LockVolume, LockDisk and ApplyVolumeChange all
 * find their disk by index in the list SetDiskArguments builds. An index outside that list gives
 * kNoSuchDisk or kUnknownUnit, or true for ApplyVolumeChange.
 */
#include "engine/host/host_platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/host/break_signals.h"
#include "engine/host/diagnostics_pipe.h"
#include "engine/host/errno_codes.h"
#include "engine/host/file_disk.h"
#include "engine/host/geometry.h"
#include "engine/host/physical_memory.h"
#include "engine/host/restart.h"
#include "engine/host/system_disks.h"
#include "engine/host/table_reread.h"
#include "engine/base/sector_bytes.h"

namespace sorvane {
namespace host {
const PlatformRules& HostPlatform::Rules() const {
  static constexpr PlatformRules kRules{.EndBeforeCylinder1024 = false,
                                        .ChainEndsPastCylinder1023 = false,
                                        .FreeNullAnswer = 0,
                                        .AskBeforeConversion = false,
                                        .HpfsVolumesGetLetters = true};
  return kRules;
}

namespace {

// The disk a path names, whatever the path: a block device by its device number, an image file by its
// file system and inode (so another path, a hard link or a symbolic link names the same image).
struct DiskIdentity {
  bool Block = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const DiskIdentity&) const = default;
};

// stat follows links, so a link and its target get one identity. A path that cannot be stat'ed
// gets none and escapes the duplicate check.
std::optional<DiskIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // A block device is known by st_rdev, the device the node stands for, and its inode is left 0.
  // Two device nodes of one disk therefore compare equal.
  if (S_ISBLK(st.st_mode)) return DiskIdentity{true, st.st_rdev, 0};
  return DiskIdentity{false, st.st_dev, st.st_ino};
}

}  // namespace

void HostPlatform::SetDiskArguments(const std::vector<std::string>& disks) {
  disks_.clear();
  std::vector<std::pair<DiskIdentity, std::string>> seen;
  const std::vector<std::string> named = disks.empty() ? ListSystemDisks() : disks;
  for (const std::string& argument : named) {
    DiskArgument disk = ParseDiskArgument(argument);
    // Two names of one disk would each be written from their own list, the one undoing the other.
    if (const auto identity = disk.Valid ? IdentityOf(disk.Path) : std::nullopt) {
      const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == *identity; });
      if (same != seen.end()) {
        // The first name of a disk wins. Later names are dropped before the count check, so they
        // take no slot.
        ReportDiskProblem(argument.c_str(), ("not used: the same disk as " + same->second).c_str());
        continue;
      }
      seen.emplace_back(*identity, disk.Path);
    }
    // Arguments past kMaxDisks usable ones are reported and dropped.
    if (disks_.size() == static_cast<std::size_t>(kMaxDisks)) {
      ReportDiskProblem(argument.c_str(), "not used: at most four disks can be named");
      continue;
    }
    disks_.push_back(std::move(disk));
  }
}

const DiskArgument* HostPlatform::Disk(int n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= disks_.size()) return nullptr;
  return &disks_[n];
}

int HostPlatform::OpenDisk(int n, OpenedDisk* out) {
  const DiskArgument* disk = Disk(n);
  if (disk == nullptr) return kNoSuchDisk;
  if (!disk->Valid) {
    ReportDiskProblem(disk->Path.c_str(), disk->Problem.c_str());
    return kBadArgument;
  }
  std::unique_ptr<FileDisk> device;
  if (const int code = FileDisk::Open(disk->Path, &device); code != kOk) return code;

  SectorBytes sector0{};
  // Geometry given in the argument wins inside ChooseGeometry. Failing that, a readable first
  // sector can supply the table's geometry. An empty disk or a failed read leaves only the BIOS
  // translation by size.
  const bool haveSector0 = device->SectorCount() > 0 && device->Read(0, 1, sector0.data()) == kOk;
  out->Geometry = ChooseGeometry(device->SectorCount(), {disk->Heads, disk->SectsPerTrack},
                                 haveSector0 ? sector0.data() : nullptr);
  out->Device = std::move(device);
  out->Name = disk->Path;
  return kOk;
}

int HostPlatform::LockVolume(const Volume& volume, int* token) {
  const DiskArgument* disk = Disk(volume.Disk);
  if (disk == nullptr || !disk->Valid) return kUnknownUnit;
  return locks_.Lock(disk->Path, volume.Start, volume.Count, token);
}

void HostPlatform::UnlockVolume(int token) { locks_.Unlock(token); }

int HostPlatform::LockDisk(int n, int* token) {
  const DiskArgument* disk = Disk(n);
  if (disk == nullptr || !disk->Valid) return kUnknownUnit;
  return locks_.LockWholeDisk(disk->Path, token);
}

void HostPlatform::UnlockDisk(int token) { locks_.Unlock(token); }

bool HostPlatform::ApplyVolumeChange(const Volume& volume) {
  const DiskArgument* disk = Disk(volume.Disk);
  struct stat st {};
  // An image file, a missing disk or a path that is not a block device needs nothing, and counts
  // as applied.
  if (disk == nullptr || stat(disk->Path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return true;
  locks_.LetGoOfPartitions(disk->Path);
  return RereadPartitionTable(disk->Path);
}

// The restartMachine flag is ignored; only the named disks are prepared.
void HostPlatform::Restart(const std::vector<std::string>& disksNeedingRestart, bool) {
  PrepareRestart(disksNeedingRestart);
}

uint64_t HostPlatform::PhysicalMemory() { return PhysicalMemoryBytes(); }

void HostPlatform::WriteDiagnostic(std::string_view line) {
  // The path is looked up anew for each line, so a KVPIPE set later is honoured. The result is
  // discarded, so a line no monitor takes is simply lost.
  WriteToDiagnosticsPipe(DiagnosticsPipePath(), line);
}

void HostPlatform::InstallBreakHandler(void (*handler)(int)) { InstallBreakKinds(handler); }

bool HostPlatform::QueryVolume(int, uint32_t*, std::string*) { return false; }

}  // namespace host

Platform& DefaultPlatform() {
  // A function-local static, built on the first call and shared by every later one.
  static host::HostPlatform platform;
  return platform;
}

}  // namespace sorvane
