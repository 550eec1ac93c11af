// What DOS tells a program about its drives: the media ID of a drive (IOCTL 440Dh, category 08h, function
// 66h) and the name a find-first with the volume-label attribute gives. The layer asks a DriveTable in
// place of those calls and turns the answers into a serial number and a label the DOS way.
#pragma once

#include <cstdint>
#include <string>

namespace sorvane::bios {

struct MediaId {
  uint16_t InfoLevel = 0;
  uint32_t SerialNum = 0;
  char VolLabel[11] = {};
  char FileSysType[8] = {};
};

// DOS's "invalid drive": no drive with that number, and none after it.
constexpr int kDosInvalidDrive = 2;

class DriveTable {
 public:
  virtual ~DriveTable() = default;
  // drive: 1 = A:. 0 with the media ID, or a DOS error code (kDosInvalidDrive when there is no such drive).
  [[nodiscard]] virtual int GetMediaId(int drive, MediaId* out) = 0;
  // The name of the volume label of drive letter, as find-first of "X:\*.*" gives it; false when none.
  virtual bool FindVolumeLabel(char letter, std::string* name) = 0;
};

// The serial number and label DOS reports for drive (1 = A:): false when the drive does not exist (the
// engine stops asking); a drive whose media ID cannot be read answers serial 0. The label is the one the
// search finds, else the media ID's. A found name with a '.' at position 8 is the 8.3 form of an 11-character
// label: its 8 characters and the 3 after the dot; any other name is taken as it is.
bool QueryDosVolume(DriveTable& table, int drive, uint32_t* serial, std::string* label);

}  // namespace sorvane::bios
