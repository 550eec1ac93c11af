// What the engine needs from the system it runs on. Two layers implement it: engine/host (Linux) and the
// BIOS-rules layer. Test doubles (recording and faulty disks) wrap the devices a layer opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// One whole disk, addressed in 512-byte sectors. Every answer is 0 or an engine result code.
class SectorDevice {
 public:
  virtual ~SectorDevice() = default;
  virtual uint32_t SectorCount() const = 0;
  virtual int Read(uint32_t first, uint32_t count, uint8_t* buffer) = 0;
  // Answers only once the sectors are on stable storage: callers order their writes by it.
  virtual int Write(uint32_t first, uint32_t count, const uint8_t* buffer) = 0;
};

struct DiskGeometry {
  uint16_t Cylinders = 0;
  uint16_t Heads = 0;
  uint16_t SectsPerTrack = 0;
};

struct OpenedDisk {
  std::unique_ptr<SectorDevice> Device;
  DiskGeometry Geometry;
  std::string Name;
};

// Answered by OpenDisk when there is no disk with that number.
constexpr int kNoSuchDisk = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Takes the disk arguments of the command line (switches already removed); none: the system's disks.
  virtual void SetDiskArguments(const std::vector<std::string>& disks) = 0;
  // Disk n, 0-based: 0, kNoSuchDisk, or a code.
  virtual int OpenDisk(int n, OpenedDisk* out) = 0;
  // Locks the volume at [start, start + count) of disk n against the rest of the system.
  // 0 with a token, 27 when it is in use, 38 when it holds the running program.
  virtual int LockVolume(int n, uint32_t start, uint32_t count, int* token) = 0;
  virtual void UnlockVolume(int token) = 0;
  // Tells the system that disk n's partition table changed. Answers false when only a restart makes it
  // take the change.
  virtual bool ApplyTableChange(int n) = 0;
  // Ends the program after a change that needs a restart; never restarts the machine itself.
  [[noreturn]] virtual void Restart(const std::vector<std::string>& disksNeedingRestart) = 0;
  // Physical memory in bytes, 0 when unknown.
  virtual uint64_t PhysicalMemory() = 0;
  // One diagnostic line; never fails the caller.
  virtual void WriteDiagnostic(std::string_view line) = 0;
  // Routes the break signals to handler.
  virtual void InstallBreakHandler(void (*handler)(int)) = 0;
  // Serial number and label the system reports for drive letter index (3 = C). False: no such drive.
  virtual bool QueryVolume(int driveNumber, uint32_t* serial, std::string* label) = 0;
};

// The layer linked into the program: the engine library provides none, each program links exactly one
// layer (engine/host on Linux) and that layer provides this function.
Platform& DefaultPlatform();
// Tests may put another layer in its place; nullptr restores the default.
void SetPlatformOverride(Platform* platform);
Platform& ActivePlatform();

// Tests may wrap every disk the engine opens (recording, fault injection).
using DeviceWrapper =
    std::function<std::unique_ptr<SectorDevice>(int diskNumber, std::unique_ptr<SectorDevice> device)>;
void SetDeviceWrapper(DeviceWrapper wrapper);
const DeviceWrapper& CurrentDeviceWrapper();

}  // namespace sorvane
