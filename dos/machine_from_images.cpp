/*
 * Each argument is parsed, checked, opened, locked, given a geometry and added as the next BIOS
 * hard disk, in order. One refused at any step stays in disks with its code and BIOS drive 0, and
 * is not added to the BIOS. DOS's drive table is then built from the disks taken only, reading
 * them through pointers to the devices the BIOS now owns.
 */
#include "dos/machine_from_images.h"

#include <sys/stat.h>

#include <array>

#include "dos/image_drive_table.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/host/disk_arguments.h"
#include "engine/host/errno_codes.h"
#include "engine/host/file_disk.h"
#include "engine/host/geometry.h"
#include "engine/host/image_lock.h"
#include "engine/base/sector_bytes.h"

namespace sorvane::bios {
namespace {

// Reports first, then returns the code so that the caller stores it with the disk.
[[nodiscard]] int Refuse(const std::string& path, const char* reason, int code) {
  host::ReportDiskProblem(path.c_str(), reason);
  return code;
}

}  // namespace

std::unique_ptr<EmulatedMachine> MachineFromImages(const std::vector<std::string>& arguments,
                                                   DosFreeMemory dosMemory) {
  auto machine = std::make_unique<EmulatedMachine>(dosMemory);
  std::vector<ImageDriveTable::Disk> tableDisks;
  for (const std::string& argument : arguments) {
    // Refused arguments sit in disks too, so they count toward the limit.
    if (machine->disks.size() == static_cast<size_t>(kMaxDisks)) {
      // A fifth disk is only reported; the four go on.
      (void)Refuse(argument, "not used: at most four disks can be named", kBadArgument);
      continue;
    }
    const host::DiskArgument disk = host::ParseDiskArgument(argument);
    auto refuse = [&](const char* reason, int code) {
      machine->disks.push_back({disk.Path, Refuse(disk.Path, reason, code), 0});
    };
    if (!disk.Valid) {
      refuse(disk.Problem.c_str(), kBadArgument);
      continue;
    }
    struct stat st {};
    // A path that stat cannot reach is not refused here; FileDisk::Open gives its code.
    if (stat(disk.Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      refuse("not used: the BIOS rules work on disk image files only", kUnknownUnit);
      continue;
    }
    std::unique_ptr<host::FileDisk> device;
    if (const int code = host::FileDisk::Open(disk.Path, &device); code != kOk) {
      // Open's own code is stored, with no report from here.
      machine->disks.push_back({disk.Path, code, 0});
      continue;
    }
    if (host::LockImageFile(disk.Path, &machine->imageLocks) != kOk) {
      refuse("in use by another program", kInUse);
      continue;
    }
    SectorBytes sector0{};
    // An empty image or an unreadable sector 0 passes nullptr, so the geometry is chosen without a
    // partition table.
    const bool haveSector0 = device->SectorCount() > 0 && device->Read(0, 1, sector0.data()) == kOk;
    const DiskGeometry geometry = host::ChooseGeometry(device->SectorCount(), {disk.Heads, disk.SectsPerTrack},
                                                       haveSector0 ? sector0.data() : nullptr);
    // The raw pointer stays valid after the move below, because moving a unique_ptr moves
    // ownership, not the object.
    tableDisks.push_back({device.get(), geometry});
    machine->AddHardDisk(disk.Path, std::move(device), geometry);
  }
  machine->drives = std::make_unique<ImageDriveTable>(tableDisks);
  return machine;
}

}  // namespace sorvane::bios
