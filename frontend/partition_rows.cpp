/*
 * Walks the engine's disk chain on every call to count disks and listed entries, find a numbered
 * entry and fill its display row. CurrentDisk and CurrentPartition are the shared selection that
 * FindPartitionIndex updates. Each lookup steps to a 1-based disk, then counts only listed
 * entries, so the records of extended boot records never take a number. The text helpers turn
 * sector counts, labels, kinds and flags into the fixed-size strings of RowInfo and the drive
 * list. Every chain read that fails shows its message at that point, so callers only see the code
 * or a 0 count.
 */
#include "frontend/partition_rows.h"

#include <cstdio>
#include <cstring>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/selection.h"

namespace {

// The engine's disk chain. An empty chain is "no disk found", never a silent success; either failure
// is shown here.
[[nodiscard]] int ReadDiskChain(DiskInfo** first) {
  *first = nullptr;
  int rc = enGetDiskList(first);
  // A success with a null chain is turned into kNoDiskFound, so callers never treat an empty list
  // as a disk.
  if (rc == 0 && *first == nullptr) rc = kNoDiskFound;
  if (rc != 0) ShowErrorMessage(rc);
  return rc;
}

DiskInfo* StepToDisk(DiskInfo* first, uint16_t disk) {
  // Disk 0 means nothing is chosen. Otherwise it follows Next disk-1 times and answers null when
  // the chain is shorter.
  if (disk == 0) return nullptr;
  DiskInfo* d = first;
  for (uint16_t n = 1; d && n < disk; ++n) d = d->Next;
  return d;
}

// Counts, indices and drive letters all use this test, so an extended boot record never gets a
// number.
bool Listed(const pi* p) { return p->FsKind != kKindEpbr; }

template <size_t N>
void CopyText(char (&target)[N], const char* source) {
  // snprintf cuts the text to N-1 characters and always terminates it.
  std::snprintf(target, N, "%s", source);
}

std::string KindName(uint8_t kind) {
  switch (kind) {
    case kKindUnknown: return TranslateText("Unknown");
    case kKindFat: return "FAT";
    case kKindXenix: return "XENIX";
    case kKindFree: return TranslateText("Free Space");
    case kKindNtfs: return "NTFS";
    case kKindExtended: return TranslateText("Extended");
    case kKindHpfs: return "HPFS";
    case kKindBootManager: return TranslateText("Boot Manager");
    case kKindInProgress: return "KV";
    // Any other kind shows as the translated "Type" and its hex byte. The 16-byte buffer cuts a
    // long translation short.
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "%s %02X", TranslateText("Type"), kind);
      return text;
    }
  }
}

std::string StatusText(const pi& p) {
  std::string status = TranslateText((p.Flags & kPiLogical) ? "Logical" : "Primary");
  if (p.Flags & kPiActive) status += TranslateText(",Bootable");
  // Later checks overwrite earlier ones: Unformatted wins over Check Failed, which wins over
  // Logical or Primary with ",Bootable".
  if (p.Flags & kPiCheckFailed) status = TranslateText("Check Failed");
  if (p.Flags & kPiUnformatted) status = TranslateText("Unformatted");
  if (status.size() > 17) status.resize(16);
  return status;
}

void FillRow(const pi& p, uint32_t spaceBefore, RowInfo* row) {
  *row = RowInfo{};
  row->DriveLetter = static_cast<char>(p.DriveLetter);
  row->PiFlags = PiFlagWord(p);
  row->SpaceBefore = spaceBefore;
  CopyText(row->Label, LabelText(p.Label).c_str());
  CopyText(row->KindName, KindName(p.FsKind).c_str());
  row->Logical = (p.Flags & kPiLogical) ? 1 : 0;
  CopyText(row->Status, StatusText(p).c_str());
  CopyText(row->SizeMb, MegabyteText(p.NumSects).c_str());
  CopyText(row->UsedMb, MegabyteText(p.UsedSects).c_str());
  CopyText(row->FreeMb, MegabyteText(p.FreeSects).c_str());
}

}  // namespace

uint16_t CountDisks() {
  DiskInfo* first;
  if (ReadDiskChain(&first) != 0) return 0;
  uint16_t n = 0;
  // The count stops at kMaxDisks even if the chain is longer.
  for (DiskInfo* d = first; d && n < kMaxDisks; d = d->Next) ++n;
  return n;
}

uint16_t CountPartitions(uint16_t disk) {
  DiskInfo* first;
  if (ReadDiskChain(&first) != 0) return 0;
  DiskInfo* d = StepToDisk(first, disk);
  if (!d) return 0;
  uint16_t n = 0;
  for (pi* p = d->FirstPi; p; p = p->Next) {
    // The count saturates at UINT16_MAX instead of wrapping.
    if (Listed(p) && n < UINT16_MAX) ++n;
  }
  return n;
}

int GetPartitionRow(uint16_t disk, uint16_t index, pi** piOut, RowInfo* row) {
  DiskInfo* first;
  int rc = ReadDiskChain(&first);
  if (rc != 0) return rc;
  DiskInfo* d = StepToDisk(first, disk);
  if (!d) return kPartitionNotFound;
  pi* p = d->FirstPi;
  while (p && !Listed(p)) p = p->Next;
  uint32_t spaceBefore = 0;
  uint16_t i = 1;
  while (p && i < index) {
    // spaceBefore comes from the record just before p in the chain, listed or not. For the chain
    // Free(500), boot record, Logical, index 2 gives 0, because the boot record sits between them.
    spaceBefore = p->FsKind == kKindFree ? p->NumSects : 0;
    p = p->Next;
    if (p && Listed(p)) ++i;
  }
  // Index 0, or an index past the last listed entry, ends here with nothing filled.
  if (!p || i != index) return kPartitionNotFound;
  if (piOut) *piOut = p;
  if (row) FillRow(*p, spaceBefore, row);
  return 0;
}

void FindPartitionIndex(const pi* target) {
  DiskInfo* first;
  if (ReadDiskChain(&first) != 0) return;
  DiskInfo* d = StepToDisk(first, CurrentDisk);
  if (!d) return;
  // The count starts at 1 and grows only past listed entries, so it matches GetPartitionRow's
  // numbering. If target is not in the chain, CurrentPartition is left unchanged.
  uint16_t count = 1;
  for (pi* p = d->FirstPi; p; p = p->Next) {
    if (p == target) {
      CurrentPartition = count;
      return;
    }
    if (Listed(p)) ++count;
  }
}

uint32_t DiskSizeMb(uint16_t disk) {
  DiskInfo* first;
  if (ReadDiskChain(&first) != 0) return 0;
  DiskInfo* d = StepToDisk(first, disk);
  if (!d) return 0;
  return static_cast<uint32_t>(d->Cylinders) * (d->Heads / 2u) * d->SectsPerTrack / 1000u;
}

std::string GroupThousands(const std::string& number) {
  // n is the length of the integer part and r is the number of digits before the first comma. For
  // "1234567.8": n=7, r=1, groups=2, and commas go in at 1 and then at 5 (+4, because each insert
  // shifts the rest). That gives "1,234,567.8". For "123456": r=0, one comma at 3.
  if (number.size() < 4) return number;
  size_t n = number.find('.');
  if (n == std::string::npos) n = number.size();
  size_t r = n % 3;
  size_t groups = n / 3 - (r == 0 ? 1 : 0);
  std::string grouped = number;
  size_t at = r == 0 ? 3 : r;
  for (size_t g = 0; g < groups; ++g, at += 4) grouped.insert(at, 1, ',');
  return grouped;
}

double SectorsToMegabytes(uint64_t sectors) { return static_cast<double>(sectors) * 0.00048828125 + 0.04999999; }

std::string MegabyteText(uint64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", SectorsToMegabytes(sectors));
  return GroupThousands(text);
}

std::string Grouped(uint64_t value) { return GroupThousands(std::to_string(value)); }

std::string LabelText(const char* label) {
  // strnlen reads at most 11 bytes and stops earlier at a NUL.
  std::string text(label, strnlen(label, 11));
  for (char& c : text) {
    // The unsigned cast keeps bytes above 0x7F from counting as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

std::string DiskLetters(uint16_t disk) {
  // Starts with one space; each letter adds " X:" and, after the first, a translated comma before
  // it. C and D give "  C:, D:". Entries with '#' have no letter and are skipped.
  std::string text = " ";
  DiskInfo* first;
  if (ReadDiskChain(&first) != 0) return text;
  DiskInfo* d = StepToDisk(first, disk);
  if (!d) return text;
  bool added = false;
  for (pi* p = d->FirstPi; p; p = p->Next) {
    if (!Listed(p) || p->DriveLetter == '#') continue;
    if (added) text += TranslateText(",");
    text += ' ';
    text += static_cast<char>(p->DriveLetter);
    text += ':';
    added = true;
  }
  return text;
}
