/*
 * The constructor reads sector 0 of each disk and at once adds the first reachable DOS FAT primary
 * partition. It collects the logical partitions of the extended chain and adds them only after
 * every disk, so all primaries get letters before any logical one. AddVolume reads a partition's
 * boot sector for its media ID and its root directory for its label into volumes_. There the index
 * plus 3 is the drive number. GetMediaId and FindVolumeLabel answer only from that stored state.
 */
#include "dos/image_drive_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/table_entry.h"

namespace sorvane::bios {
namespace {

// The media ID answer of a volume whose boot sector cannot be read or lacks the signature; such a
// volume gets no label either.
constexpr int kDosGeneralFailure = 0x1F;
constexpr int kFirstLetteredDrive = 3;  // C:
// Caps the extended-chain records read per disk, on top of the check for repeated records.
constexpr int kMaxChainLinks = 64;
constexpr uint32_t kMaxRootEntries = 4096;
constexpr uint8_t kLabelAttribute = 0x08;
constexpr uint8_t kLongNameAttributes = 0x0F;

bool IsDosFatType(uint8_t type) { return type == 0x01 || type == 0x04 || type == 0x06; }

// A sector past the device's end counts as unreadable rather than being passed to the device.
bool ReadSector(SectorDevice* device, uint64_t sector, uint8_t* buffer) {
  return sector < device->SectorCount() && device->Read(static_cast<uint32_t>(sector), 1, buffer) == kOk;
}

// Only trailing spaces go, so "DATA    " becomes "DATA".
std::string TrimBlanks(const uint8_t* field, size_t size) {
  std::string text(reinterpret_cast<const char*>(field), size);
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The label entry of a FAT12 or FAT16 root directory, in the packed 8.3 form find-first gives it.
bool FindLabelEntry(SectorDevice* device, uint32_t start, uint32_t sectors, const uint8_t* boot, std::string* name) {
  const uint32_t bytesPerSector = GetLe16(boot, 11);
  const uint32_t reserved = GetLe16(boot, 14);
  const uint32_t fats = GetU8(boot, 16);
  const uint32_t rootEntries = GetLe16(boot, 17);
  const uint32_t sectorsPerFat = GetLe16(boot, 22);
  // A root directory is searched only when these BIOS parameter block fields look like FAT12 or
  // FAT16; otherwise there is no label.
  if ((bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096) ||
      reserved == 0 || fats == 0 || rootEntries == 0 || rootEntries > kMaxRootEntries || sectorsPerFat == 0) {
    return false;
  }
  // The root follows the reserved and FAT sectors. With bytes per sector equal to kSectorBytes, 1
  // reserved sector and two FATs of 9 sectors put it at sector 19 of the partition.
  const uint64_t rootFirst = (uint64_t{reserved} + uint64_t{fats} * sectorsPerFat) * (bytesPerSector / kSectorBytes);
  const uint64_t rootSectors = (uint64_t{rootEntries} * 32 + kSectorBytes - 1) / kSectorBytes;
  // The whole root must lie inside the partition's sectors.
  if (rootFirst + rootSectors > sectors) return false;
  SectorBytes sector;
  for (uint64_t s = 0; s < rootSectors; ++s) {
    if (!ReadSector(device, start + rootFirst + s, sector.data())) return false;
    for (uint32_t at = 0; at < kSectorBytes; at += 32) {
      const uint8_t* entry = sector.data() + at;
      // A first byte of 0x00 ends the directory, so no label follows.
      if (entry[0] == 0x00) return false;
      if (entry[0] == 0xE5) continue;
      const uint8_t attributes = entry[11];
      // Long-name entries carry the label bit within 0x0F and are skipped.
      if ((attributes & kLabelAttribute) == 0 || attributes == kLongNameAttributes) continue;
      const std::string base = TrimBlanks(entry, 8);
      const std::string extension = TrimBlanks(entry + 8, 3);
      *name = extension.empty() ? base : base + "." + extension;
      return true;
    }
  }
  return false;
}

}  // namespace

void ImageDriveTable::AddVolume(SectorDevice* device, uint32_t start, uint32_t sectors) {
  Volume volume;
  SectorBytes boot;
  if (!ReadSector(device, start, boot.data()) || !HasBootSignature(boot.data())) {
    volume.MediaIdAnswer = kDosGeneralFailure;
  } else if (GetU8(boot.data(), 38) == 0x29) {
    volume.Id.SerialNum = GetLe32(boot.data(), 39);
    std::memcpy(volume.Id.VolLabel, boot.data() + 43, sizeof volume.Id.VolLabel);
    std::memcpy(volume.Id.FileSysType, boot.data() + 54, sizeof volume.Id.FileSysType);
  }
  // The root is searched only for a volume whose media ID answer is 0.
  if (volume.MediaIdAnswer == 0) volume.HasLabel = FindLabelEntry(device, start, sectors, boot.data(), &volume.Label);
  volumes_.push_back(volume);
}

ImageDriveTable::ImageDriveTable(const std::vector<Disk>& disks) {
  struct Logical {
    SectorDevice* Device;
    uint32_t Start, Sectors;
  };
  std::vector<Logical> logicals;
  SectorBytes table;
  for (const Disk& disk : disks) {
    // A disk without heads or sectors per track gets no letters at all.
    if (disk.Geometry.Heads == 0 || disk.Geometry.SectsPerTrack == 0) continue;
    // The BIOS reaches sectors below cylinder 1024 only.
    const uint64_t reach = std::min<uint64_t>(uint64_t{disk.Geometry.Heads} * disk.Geometry.SectsPerTrack * 1024,
                                              disk.Device->SectorCount());
    // A partition counts as reachable when it has sectors and starts below the reach, even if it
    // ends past it. With 16 heads and 63 sectors, the reach is 16*63*1024 = 1032192 sectors.
    auto reachable = [reach](uint64_t start, uint64_t count) { return count > 0 && start < reach; };
    if (!ReadSector(disk.Device, 0, table.data()) || !HasBootSignature(table.data())) continue;

    bool primaryTaken = false;
    uint64_t extendedStart = 0, extendedEnd = 0;
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      const TableEntryView e = TableEntryView::InSector(table.data(), slot);
      // Only one primary is taken per disk, and only the first non-empty extended entry.
      if (IsDosFatType(e.Type()) && !primaryTaken && reachable(e.RelativeStart(), e.Sectors())) {
        AddVolume(disk.Device, e.RelativeStart(), e.Sectors());
        primaryTaken = true;
      } else if (e.Type() == kExtendedType && extendedEnd == 0 && e.Sectors() > 0) {
        extendedStart = e.RelativeStart();
        extendedEnd = extendedStart + e.Sectors();
      }
    }
    // DOS follows the chain wherever it leads inside the extended partition, back and forth, and stops at a
    // record it has read before, so that a chain always ends.
    uint64_t epbr = extendedStart;
    std::vector<uint64_t> read;
    for (int links = 0; links < kMaxChainLinks && extendedEnd != 0 && reachable(epbr, 1); ++links) {
      read.push_back(epbr);
      if (!ReadSector(disk.Device, epbr, table.data()) || !HasBootSignature(table.data())) break;
      uint64_t next = 0;
      for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
        const TableEntryView e = TableEntryView::InSector(table.data(), slot);
        // A link is relative to the extended partition's start, and a data partition is relative
        // to the current record. With extendedStart 1000 and epbr 5000, a partition at 63 starts
        // at 5063 and a link at 4000 points to 5000.
        const uint64_t start = (e.Type() == kExtendedType ? extendedStart : epbr) + e.RelativeStart();
        if (e.Type() == kExtendedType) {
          // Only the first link in a record is followed.
          if (next == 0) next = start;
        } else if (IsDosFatType(e.Type()) && reachable(start, e.Sectors()) && start + e.Sectors() <= extendedEnd) {
          logicals.push_back({disk.Device, static_cast<uint32_t>(start), e.Sectors()});
        }
      }
      // A record with no link leaves next at 0, which is either below extendedStart or already
      // read, so the chain ends there too.
      if (next < extendedStart || next >= extendedEnd || std::find(read.begin(), read.end(), next) != read.end()) break;
      epbr = next;
    }
  }
  // Logicals are added after all disks' primaries, so their letters follow every primary.
  for (const Logical& l : logicals) AddVolume(l.Device, l.Start, l.Sectors);
}

const ImageDriveTable::Volume* ImageDriveTable::Find(int drive) const {
  // Drive 3 is C:, index 0.
  const int index = drive - kFirstLetteredDrive;
  if (index < 0 || index >= static_cast<int>(volumes_.size())) return nullptr;
  return &volumes_[index];
}

int ImageDriveTable::GetMediaId(int drive, MediaId* out) {
  *out = MediaId{};
  const Volume* volume = Find(drive);
  if (volume == nullptr) return kDosInvalidDrive;
  if (volume->MediaIdAnswer == 0) *out = volume->Id;
  return volume->MediaIdAnswer;
}

bool ImageDriveTable::FindVolumeLabel(char letter, std::string* name) {
  const Volume* volume = Find(letter - 'A' + 1);
  if (volume == nullptr || !volume->HasLabel) return false;
  *name = volume->Label;
  return true;
}

}  // namespace sorvane::bios
