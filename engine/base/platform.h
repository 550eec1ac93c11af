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
  [[nodiscard]] virtual int Read(uint32_t first, uint32_t count, uint8_t* buffer) = 0;
  // Answers only once the sectors are on stable storage: callers order their writes by it.
  [[nodiscard]] virtual int Write(uint32_t first, uint32_t count, const uint8_t* buffer) = 0;
  // A device that only plans what a change would write takes a copy of count sectors from `from` to `to`
  // as one step of its plan, without reading them, and answers true; every other device answers false and
  // the caller copies through its own buffer.
  virtual bool TakeCopy(uint32_t /*from*/, uint32_t /*to*/, uint32_t /*count*/, bool /*tolerant*/) { return false; }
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

// The rules in which the platforms differ; each layer states its own values.
struct PlatformRules {
  // Partitions end at or before the first sector past cylinder 1023, the last the BIOS reaches (it
  // becomes every disk's LimitSect); false: only the end of the disk limits them.
  bool EndBeforeCylinder1024;
  // The chain of extended boot records ends, without an error, at a record past cylinder 1023.
  bool ChainEndsPastCylinder1023;
  // What freeing a null block answers: 0, or 6 where a null pointer counts as a bad one.
  int FreeNullAnswer;
  // A conversion to HPFS asks the user first whether to go on.
  bool AskBeforeConversion;
  // HPFS volumes get drive letters in the DOS order as FAT volumes do; false: only FAT volumes of the types
  // 0x01, 0x04 and 0x06 get them.
  bool HpfsVolumesGetLetters = true;
};

// A partition as a lock or a change concerns it.
struct Volume {
  int Disk = 0;  // 0-based
  uint32_t Start = 0;
  uint32_t Count = 0;
  uint8_t DriveLetter = '#';  // '#': none
};

// What a break signal asks for: cancel the running operation at its next point that allows it, or that
// too and then end the program (termination, hang-up).
enum BreakKind : int { kBreakCancel = 0, kBreakEnd = 1 };

class Platform {
 public:
  virtual ~Platform() = default;

  virtual const PlatformRules& Rules() const = 0;
  // Takes the disk arguments of the command line (switches already removed); none: the system's disks.
  virtual void SetDiskArguments(const std::vector<std::string>& disks) = 0;
  // Disk n, 0-based: 0, kNoSuchDisk, or a code. A disk that cannot be used is reported to the notice
  // sink (engine/api/notices.h).
  [[nodiscard]] virtual int OpenDisk(int n, OpenedDisk* out) = 0;
  // Locks a volume for the length of an operation: 0 with a token, 27 when it is in use, 38 when it holds
  // the running program. What a lock means is the layer's: the Linux layer holds the volume against the
  // rest of the system; a layer whose system cannot be asked only checks it.
  [[nodiscard]] virtual int LockVolume(const Volume& volume, int* token) = 0;
  virtual void UnlockVolume(int token) = 0;
  // Holds disk n (0-based) whole against every other program that changes it, for the length of an
  // operation: 0 with a token, 27 when another holds it. A layer whose system has no other programs
  // running beside it keeps the default, which holds nothing.
  [[nodiscard]] virtual int LockDisk(int /*disk*/, int* token) {
    *token = -1;
    return 0;
  }
  virtual void UnlockDisk(int /*token*/) {}
  // Tells the system that the volume changed (its table entry or its contents). Answers false when only a
  // restart lets the system see the change: the Linux layer when the kernel refuses a block device's new
  // table, a BIOS-rules layer for every volume with a drive letter.
  virtual bool ApplyVolumeChange(const Volume& volume) = 0;
  // The end of a run after changes that only a restart lets the running system see: makes everything
  // durable and sends the notice naming the disks to the notice sink. With restartMachine the layer also
  // restarts the machine where its rules do so (the Linux layer never does). Returns; the front end then
  // ends the program.
  virtual void Restart(const std::vector<std::string>& disksNeedingRestart, bool restartMachine) = 0;
  // Physical memory in bytes, 0 when unknown.
  virtual uint64_t PhysicalMemory() = 0;
  // One diagnostic line; never fails the caller.
  virtual void WriteDiagnostic(std::string_view line) = 0;
  // Routes the break signals to handler, which gets their BreakKind.
  virtual void InstallBreakHandler(void (*handler)(int kind)) = 0;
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
