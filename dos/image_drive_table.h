// DOS's drive table on the emulated machine, as DOS builds it when it starts from the machine's disks.
// Letters go from C: to the FAT partitions of types 0x01, 0x04 and 0x06 that DOS can reach below cylinder
// 1024: the first primary one of each disk in table slot order, then the logical ones of each disk in the
// order of the chain, wherever it leads. Each has the media ID of its boot sector and the volume label of
// its root directory.
#pragma once

#include <string>
#include <vector>

#include "dos/drive_table.h"
#include "engine/base/platform.h"

namespace sorvane::bios {

class ImageDriveTable final : public DriveTable {
 public:
  struct Disk {
    SectorDevice* Device;
    DiskGeometry Geometry;  // as the BIOS reports it: heads and sectors per track
  };
  // Reads every disk now, as DOS does when it starts; the devices are not kept.
  explicit ImageDriveTable(const std::vector<Disk>& disks);

  [[nodiscard]] int GetMediaId(int drive, MediaId* out) override;
  bool FindVolumeLabel(char letter, std::string* name) override;

 private:
  struct Volume {
    int MediaIdAnswer = 0;
    MediaId Id;
    bool HasLabel = false;
    std::string Label;
  };
  void AddVolume(SectorDevice* device, uint32_t start, uint32_t sectors);
  const Volume* Find(int drive) const;

  std::vector<Volume> volumes_;  // the first is C:
};

}  // namespace sorvane::bios
