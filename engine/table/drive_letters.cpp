#include <cstring>
#include <string>
#include <vector>

#include "engine/base/library_state.h"
#include "engine/base/platform.h"
#include "engine/table/disk_scan.h"

namespace {

bool IsLetteredType(const pi* p) {
  return p->SysType == 0x01 || p->SysType == 0x04 || p->SysType == 0x06 ||
         (p->SysType == 0x07 && p->FsKind == kKindHpfs && sorvane::ActivePlatform().Rules().HpfsVolumesGetLetters);
}

bool IsLogical(const pi* p) { return (p->Flags & kPiLogical) != 0; }

// The primary partition DOS letters first on a disk: the first lettered type in table slot order.
pi* FirstLetteredPrimary(DiskInfo* d) {
  pi* first = nullptr;
  for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
    if (IsLogical(p) || p->TableSlot == kNoTableSlot || !IsLetteredType(p)) continue;
    if (first == nullptr || p->TableSlot < first->TableSlot) first = p;
  }
  return first;
}

// The logical partitions in the order of the chain of extended boot records, as DOS meets them: each record
// holds its logical partition and the link that names the next record. The list is sorted by start, which
// differs from the chain's order when a chain goes back and forth.
std::vector<pi*> LogicalsInChainOrder(DiskInfo* d) {
  std::vector<pi*> order;
  if (d->ExtendedPi == nullptr) return order;
  std::vector<uint32_t> seen;
  uint32_t record = d->ExtendedPi->StartSect;
  for (int links = 0; links < kMaxEpbrLinks; ++links) {
    seen.push_back(record);
    const pi* next = nullptr;
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (!IsLogical(p) || p->TableSect != record || p->TableSlot == kNoTableSlot) continue;
      if (p->FsKind == kKindEpbr) {
        if (next == nullptr) next = p;
      } else if (p->FsKind != kKindFree) {
        order.push_back(p);
      }
    }
    if (next == nullptr) break;
    record = next->StartSect;
    for (uint32_t s : seen) {
      if (s == record) return order;
    }
  }
  return order;
}

// Finds the volume that DOS reports with this serial number; among volumes sharing one (copies of a
// volume), the first that has no letter yet.
pi* FindBySerial(uint32_t serial) {
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->SerialNum == serial && p->DriveLetter == '#' && p->FsKind != kKindFree) return p;
    }
  }
  return nullptr;
}

bool LetterTaken(char letter) {
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->DriveLetter == static_cast<uint8_t>(letter)) return true;
    }
  }
  return false;
}

}  // namespace

void assign_drive_letters() {
  // Letters the running system reports, matched by volume serial number; once a change that the system
  // could not take is made, they describe the disks as it read them before, and the DOS order gives the
  // letters the restart will bring.
  for (int drive = 3; drive <= 26 && !RestartNeeded(); ++drive) {
    uint32_t serial = 0;
    std::string label;
    if (!sorvane::ActivePlatform().QueryVolume(drive, &serial, &label)) break;
    if (serial == 0) continue;
    if (pi* p = FindBySerial(serial)) {
      p->DriveLetter = static_cast<uint8_t>('A' + drive - 1);
      std::memset(p->Label, 0, sizeof p->Label);
      std::memcpy(p->Label, label.data(), label.size() < 11 ? label.size() : 11);
    }
  }

  // The rest in the DOS order: the first primary FAT or HPFS partition of each disk, then the logical ones.
  // A volume without a letter takes the next one after the letter before it that no volume holds, so that
  // letters the system gave out of this order are never given twice.
  char letter = 'B';
  auto give = [&letter](pi* p) {
    if (p->DriveLetter != '#') {
      letter = static_cast<char>(p->DriveLetter);
      return;
    }
    char next = letter;
    do {
      ++next;
    } while (next <= 'Z' && LetterTaken(next));
    if (next <= 'Z') {
      letter = next;
      p->DriveLetter = static_cast<uint8_t>(letter);
    }
  };
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    if (pi* p = FirstLetteredPrimary(d)) give(p);
  }
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p : LogicalsInChainOrder(d)) {
      if (IsLetteredType(p)) give(p);
    }
  }
}

void ReassignDriveLetters() {
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) p->DriveLetter = '#';
  }
  assign_drive_letters();
}
