/*
 * BiosPlatform serves the engine's platform calls from an emulated machine. The machine is either
 * built from image arguments by SetDiskArguments or given by a test. A scan starts with
 * OpenDisk(0), which takes a DOS memory block and keeps its transfer part in transfer_. Every
 * BiosSectorDevice holds a pointer to transfer_, so taking the block anew or freeing it reaches
 * every open disk. OpenDisk reads each disk's geometry by INT 13h and ends the scan through
 * EndScanAt, which names the disks left out. Volume locks are only a token map, and
 * DefaultPlatform hands out one shared instance.
 */
#include "dos/bios_platform.h"

#include <algorithm>
#include <array>

#include "dos/bios_codes.h"
#include "dos/bios_status.h"
#include "dos/machine_from_images.h"
#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/host/break_signals.h"
#include "engine/base/sector_bytes.h"

namespace sorvane {
namespace bios {
namespace {

std::string RestartNotice(const std::vector<std::string>& disks) {
  // Without disk names the notice has no list.
  if (disks.empty()) return "Restart the machine so that DOS sees the changes.\n";
  std::string notice = "Restart the machine so that DOS sees the changes on:\n";
  for (const std::string& disk : disks) notice += "  " + disk + "\n";
  return notice;
}

}  // namespace

BiosPlatform::~BiosPlatform() { FreeDosMemory(); }

const PlatformRules& BiosPlatform::Rules() const {
  static constexpr PlatformRules kRules{.EndBeforeCylinder1024 = true,
                                        .ChainEndsPastCylinder1023 = true,
                                        .FreeNullAnswer = kBadPointer,
                                        .AskBeforeConversion = true,
                                        .HpfsVolumesGetLetters = false};
  return kRules;
}

void BiosPlatform::SetDiskArguments(const std::vector<std::string>& disks) {
  // A machine given from outside is kept; disk arguments are then ignored.
  if (machine_ != nullptr && own_ == nullptr) return;
  // The block is freed while the old machine, which owns it, still exists.
  FreeDosMemory();
  // The old machine lets go of its images before the new one locks them again.
  machine_ = nullptr;
  own_.reset();
  // Without arguments there are no disks: the machine's own are never taken.
  own_ = MachineFromImages(disks);
  machine_ = own_.get();
}

void BiosPlatform::FreeDosMemory() {
  if (!blockHeld_) return;
  machine_->memory.FreeDos(blockSegment_);
  blockHeld_ = false;
  // Emptied, so open devices fail with status 0x12 instead of using a freed block.
  transfer_ = {};
}

int BiosPlatform::TakeDosMemory() {
  FreeDosMemory();
  // First ask for kWantedParagraphs. If DOS refuses, retry with the largest block it reports,
  // provided that is at least kLeastParagraphs.
  uint16_t paragraphs = kWantedParagraphs;
  uint16_t largest = 0;
  if (!machine_->memory.AllocateDos(paragraphs, &blockSegment_, &largest)) {
    paragraphs = largest;
    if (paragraphs < kLeastParagraphs || !machine_->memory.AllocateDos(paragraphs, &blockSegment_, &largest)) {
      return kNoDosMemory;
    }
  }
  blockHeld_ = true;
  // The block is cut at a 64K boundary and one part becomes the transfer buffer.
  split_ = SplitDosBlock(blockSegment_, paragraphs);
  // A part too small for a single sector counts as too little memory.
  if (split_.TransferSectors() == 0) {
    FreeDosMemory();
    return kNoDosMemory;
  }
  transfer_ = {split_.TransferSegment, split_.TransferSectors()};
  return kOk;
}

int BiosPlatform::OpenDisk(int n, OpenedDisk* out) {
  if (machine_ == nullptr) return kNoSuchDisk;
  if (n == 0) {
    // Only disk 0 retakes the block, so a scan must begin at 0.
    if (const int code = TakeDosMemory(); code != kOk) return code;
  }
  if (n < 0 || static_cast<size_t>(n) >= machine_->disks.size()) return kNoSuchDisk;
  const EmulatedMachine::Disk& disk = machine_->disks[n];
  if (disk.Refusal != kOk) return disk.Refusal;

  RealModeRegisters r;
  r.ah = kGetDriveParameters;
  r.dl = disk.BiosDrive;
  machine_->bios.Int13(r);
  // DH holds the last head's index, so 1 is added.
  const uint32_t heads = r.dh + 1u;
  const uint32_t sectors = r.cl & 0x3Fu;
  // The cylinder's high two bits sit in CL's bits 6 and 7; e.g. CH 0xFF and CL 0xFF give 63
  // sectors and last cylinder 1023. These values are decoded before carry is checked and are only
  // used when carry is clear.
  const uint32_t lastCylinder = r.ch | ((r.cl & 0xC0u) << 2);
  if (r.carry) return EndScanAt(n, "not used: the BIOS does not know it");
  if (sectors == 0) return EndScanAt(n, "not used: the BIOS gives it no sectors per track");
  if (r.dh == 0) return EndScanAt(n, "not used: a single head; the BIOS rules need two or more");
  if (lastCylinder == 0) {
    // A disk with at least one cylinder's worth of extended sectors is named single-cylinder; a
    // smaller one gets kDiskSmallerThanOneCylinder.
    return EndScanAt(n, ExtendedSectorCount(disk.BiosDrive) >= uint64_t{heads} * sectors
                            ? "not used: a single cylinder; the BIOS rules need two or more"
                            : kDiskSmallerThanOneCylinder);
  }

  // How far the disk reaches, for listing what lies beyond cylinder 1023.
  const uint64_t total = std::max(uint64_t{lastCylinder + 1} * heads * sectors, ExtendedSectorCount(disk.BiosDrive));
  // Capped at 0xFFFF so the value fits the geometry's 16-bit field.
  const uint64_t cylinders = std::min<uint64_t>(total / (heads * sectors), 0xFFFF);
  const DiskGeometry geometry{static_cast<uint16_t>(cylinders), static_cast<uint16_t>(heads),
                              static_cast<uint16_t>(sectors)};
  // The sector count is capped at 32 bits for the device.
  auto device = std::make_unique<BiosSectorDevice>(&machine_->bios, &machine_->memory, &transfer_, disk.BiosDrive,
                                                   geometry, static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu)));
  // A BIOS that does not know the command for this disk: the scan ends here.
  SectorBytes mbr{};
  // Only status 0x01 ends the scan; any other read failure still opens the disk.
  if (device->Read(0, 1, mbr.data()) != kOk && device->LastStatus() == kBiosBadCommand) {
    return EndScanAt(n, "not used: the BIOS does not know it");
  }

  out->Device = std::move(device);
  out->Geometry = geometry;
  out->Name = disk.Name;
  return kOk;
}

uint64_t BiosPlatform::ExtendedSectorCount(uint8_t biosDrive) {
  RealModeRegisters r;
  r.ah = kGetExtendedParameters;
  r.dl = biosDrive;
  r.ds = transfer_.Segment;
  machine_->bios.Int13(r);
  // The 32-bit little-endian value at offset 16 of the reply in the transfer buffer; 0 when carry
  // is set.
  return r.carry ? 0 : GetLe32(machine_->memory.At(r.ds * 16u, kExtendedParametersBytes), 16);
}

int BiosPlatform::EndScanAt(int n, const std::string& why) {
  const std::vector<EmulatedMachine::Disk>& disks = machine_->disks;
  Notify(Notice::DiskProblem, disks[n].Name + ": " + why);
  // The ones refused when the machine was built were named then.
  for (size_t later = static_cast<size_t>(n) + 1; later < disks.size(); ++later) {
    if (disks[later].Refusal == kOk) {
      Notify(Notice::DiskProblem, disks[later].Name + ": " + kDiskAfterALeftOutOne);
    }
  }
  return kNoSuchDisk;
}

int BiosPlatform::LockVolume(const Volume& volume, int* token) {
  *token = ++nextToken_;
  locks_[*token] = volume;
  return kOk;
}

void BiosPlatform::UnlockVolume(int token) { locks_.erase(token); }

// True only for a volume whose drive letter is '#'.
bool BiosPlatform::ApplyVolumeChange(const Volume& volume) { return volume.DriveLetter == '#'; }

void BiosPlatform::Restart(const std::vector<std::string>& disksNeedingRestart, bool restartMachine) {
  Notify(Notice::Restart, RestartNotice(disksNeedingRestart));
  // Only counted, never carried out.
  if (restartMachine && machine_ != nullptr) ++machine_->coldRestarts;
}

// 0 when there is no machine.
uint64_t BiosPlatform::PhysicalMemory() { return machine_ != nullptr ? machine_->freeMemoryBytes : 0; }

void BiosPlatform::WriteDiagnostic(std::string_view) {}

void BiosPlatform::InstallBreakHandler(void (*handler)(int)) { host::InstallBreakKinds(handler); }

bool BiosPlatform::QueryVolume(int driveNumber, uint32_t* serial, std::string* label) {
  if (machine_ == nullptr || machine_->drives == nullptr) return false;
  return QueryDosVolume(*machine_->drives, driveNumber, serial, label);
}

}  // namespace bios

Platform& DefaultPlatform() {
  // One instance, made on first call and shared by every caller.
  static bios::BiosPlatform platform;
  return platform;
}

}  // namespace sorvane
