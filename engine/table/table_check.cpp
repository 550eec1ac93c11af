/*
 * Checks each partition-table entry's cylinder, head and sector addresses against the disk's grid
 * and against its relative start and size. It also dumps a disk's records, checking the order they
 * lie in. ValidateTableEntry reads the scan's extended and EPBR starts and sets the extended
 * start. The extended partition's entry must therefore be checked before the links that count from
 * it. Both checks note every fault with a record kind and rule. They answer the first fault's
 * code, or success when table errors are ignored. The name functions give short labels for the
 * dump.
 */
#include "engine/table/table_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/library_state.h"
#include "engine/base/sector_access.h"
#include "engine/table/chain_cut.h"
#include "engine/table/table_entry.h"

namespace {

// One debug line per entry: boot flag, begin address, type, end address, relative start and size.
void LogEntry(const TableEntryView& e, const ChsAddress& b, const ChsAddress& en) {
  DebugPrint("%4s%5u%5u%5u %02X", e.Boot() != 0 ? "Yes" : "No", b.cylinder, b.head, b.sector, e.Type());
  DebugPrint("%5u%5u%5u%8lu%8lu\n", en.cylinder, en.head, en.sector, static_cast<unsigned long>(e.RelativeStart()),
             static_cast<unsigned long>(e.Sectors()));
}

// Faults are still noted; only the answer turns into success.
[[nodiscard]] int Answer(int code) { return IgnoreTableErrors() ? kOk : code; }

// Formats into 200 characters, and snprintf cuts longer text. Arguments a format does not use are
// passed as 0.
std::string Printed(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// What a failed entry check means, in the user's words.
std::string EntryFault(int code, const pi* p, const DiskInfo* disk, bool link) {
  const char* what = nullptr;
  switch (code) {
    case kBeginsAfterEnd: what = "begins past the disk's last cylinder"; break;
    case kWrongStartBoundary: what = "does not begin on the first or second track of a cylinder"; break;
    case kNotSectorOne: what = "does not begin at the first sector of a track"; break;
    case kEndsAfterEnd: what = "ends past the disk's last cylinder"; break;
    case kNotCylinderEnd: what = "does not end at the end of a cylinder"; break;
    case kBeginStartInconsistent: what = "has a start sector that its cylinder, head and sector address does not name"; break;
    case kNoSectors: what = "holds no sectors"; break;
    case kSectorCountInconsistent: what = "has a size that its cylinder, head and sector addresses do not give"; break;
    default: what = "is not valid"; break;
  }
  std::string text = Printed(link ? "the extended boot record at sector %lu " : "the partition at sector %lu ",
                             static_cast<unsigned long>(p->StartSect)) + what;
  if (code != kNoSectors) {
    text += Printed(" (geometry %lu heads, %lu sectors per track)", static_cast<unsigned long>(disk->Heads),
                    static_cast<unsigned long>(disk->SectsPerTrack));
  }
  return text;
}

// kSectorCountInconsistent and any code not listed reach the default.
TableRule EntryRule(int code) {
  switch (code) {
    case kBeginsAfterEnd: return TableRule::BeginsPastDisk;
    case kWrongStartBoundary: return TableRule::StartOffCylinder;
    case kNotSectorOne: return TableRule::StartOffTrack;
    case kEndsAfterEnd: return TableRule::EndsPastDisk;
    case kNotCylinderEnd: return TableRule::EndOffCylinder;
    case kBeginStartInconsistent: return TableRule::StartNotItsAddress;
    case kNoSectors: return TableRule::NoSectors;
    default: return TableRule::SizeNotItsAddresses;
  }
}

// The checks of an entry's addresses against the disk's grid, in the order they run. fails(failing, code)
// takes each; where it answers true (the entry's first failure) the check logs why.
template <class Fails>
void CheckGrid(const DiskInfo* disk, const ChsAddress& begin, const ChsAddress& end, bool link, Fails fails) {
  // A link is checked only for its begin cylinder and its first sector; each other check is
  // skipped for links.
  if (fails(begin.cylinder >= disk->Cylinders, kBeginsAfterEnd)) {
    DebugPrint("Partition begins after end of disk\n  ucBeginCylinder (%u) must be less than %u\n", begin.cylinder,
               static_cast<unsigned>(disk->Cylinders));
  }
  // A link names the next extended boot record, which may sit on any track: fdisk puts it on the last
  // track of the cylinder before its logical partition when that partition starts a cylinder.
  if (fails(!link && begin.head > 1, kWrongStartBoundary)) {
    DebugPrint("Partition didn't begin on head boundary\n  ucBeginHead expected to be 0 or 1, not %u\n", begin.head);
  }
  if (fails(begin.sector != 1, kNotSectorOne)) {
    DebugPrint("Partition didn't begin on head boundary\n  ucBeginSector expected to be 1, not %u\n", begin.sector);
  }
  if (fails(!link && end.cylinder >= disk->Cylinders, kEndsAfterEnd)) {
    DebugPrint("Partition ends after end of disk\n  ucEndCylinder (%u) must be less than %u\n", end.cylinder,
               static_cast<unsigned>(disk->Cylinders));
  }
  // The end must be the last head and last sector of a track, closing a cylinder. With 255 heads
  // and 63 sectors that is head 254, sector 63.
  if (fails(!link && end.head != static_cast<uint32_t>(disk->Heads - 1), kNotCylinderEnd)) {
    DebugPrint("Partition didn't end on cylinder boundary\n  ucEndHead expected to be %u, not %u\n",
               static_cast<unsigned>(disk->Heads - 1), end.head);
  }
  if (fails(!link && end.sector != disk->SectsPerTrack, kNotCylinderEnd)) {
    DebugPrint("Partition didn't end on cylinder boundary\n  ucEndSector expected to be %u, not %u\n",
               static_cast<unsigned>(disk->SectsPerTrack), end.sector);
  }
}

}  // namespace

int ValidateTableEntry(const DiskInfo* disk, const uint8_t* bytes, pi* p, TableScanState* scan) {
  const TableEntryView entry(bytes);
  const ChsShape shape = ChsShapeOf(disk);
  // An extended-type entry in a logical record is an EPBR's link to the next EPBR.
  const bool link = p->SysType == kExtendedType && (p->Flags & kPiLogical) != 0;
  const uint32_t relStart = entry.RelativeStart();
  const uint32_t sectors = entry.Sectors();
  ChsAddress begin = entry.Begin();
  ChsAddress end = entry.End();
  LogEntry(entry, begin, end);

  // An address IsChsPlaceholder accepts is replaced by the one for p's start sector, so the grid
  // checks test where the entry really lies.
  if (IsChsPlaceholder(begin, shape)) {
    begin = ChsOfSector(p->StartSect, shape);
    DebugPrint("Begin C,H,S values were large drive placeholders\n");
  }
  if (IsChsPlaceholder(end, shape)) {
    uint64_t last = static_cast<uint64_t>(p->StartSect) + sectors;
    // The last sector is start plus size minus one; an empty entry at sector 0 uses 0.
    end = ChsOfSector(last > 0 ? last - 1 : 0, shape);
    DebugPrint("End C,H,S values were large drive placeholders\n");
    DebugPrint("Correct geometry is:\n");
    LogEntry(entry, begin, end);
  }

  // Every check runs; the first that fails is the entry's answer and the only one logged, and each is noted.
  std::vector<int> failed;
  // Each failing code is kept once. Only the first failure answers true, so CheckGrid logs that
  // one alone.
  auto fails = [&failed](bool failing, int c) {
    if (!failing) return false;
    const bool first = failed.empty();
    if (std::find(failed.begin(), failed.end(), c) == failed.end()) failed.push_back(c);
    return first;
  };
  CheckGrid(disk, begin, end, link, fails);
  uint64_t adjusted = relStart;
  // Primary entries count from sector 0, links from the extended partition's start, logical
  // entries from their EPBR. Example: EPBR at 10000 and a relative start of 63 give 10063.
  if ((p->Flags & kPiLogical) != 0) adjusted += link ? scan->ExtendedStart : scan->EpbrStart;
  // One past the sector the address names: an address of sector 0 names none and never matches.
  const uint64_t beginLba = SectorOfChs(begin, shape) + 1;
  // An address naming sector 10063 gives 10064, matching 10063 + 1.
  if (fails(beginLba != adjusted + 1, kBeginStartInconsistent)) {
    DebugPrint("Starting sector of partition is inconsistant\n  ulStartSect (adjusted) = %llu\n  Begin C,H,S = %llu\n",
               static_cast<unsigned long long>(adjusted), static_cast<unsigned long long>(beginLba));
  }
  // Only a debug note, never a fault, and only while nothing has failed.
  if (failed.empty() && begin.head == 1 && relStart != disk->SectsPerTrack) {
    DebugPrint("Note: ucBeginHead is 1 and StartSect != Sects/Track\n");
  }
  if (fails(!link && sectors == 0, kNoSectors)) DebugPrint("This partition unexpectedly contains no sectors\n");
  if (!link) {
    const uint64_t b = SectorOfChs(begin, shape), e = SectorOfChs(end, shape);
    // Testing e < b first keeps the unsigned difference from wrapping. Example: begin 63 and end
    // 2078 name 2016 sectors, which must equal the entry's size.
    if (fails(e < b || e + 1 - b != sectors, kSectorCountInconsistent)) {
      DebugPrint("Number of sectors in partition is inconsistant\n  ucSectors   = %lu\n  end - begin = %lld\n",
                 static_cast<unsigned long>(sectors), static_cast<long long>(e) - static_cast<long long>(b) + 1);
    }
  }
  // Later links of this table's chain count from this start.
  if (p->SysType == kExtendedType && (p->Flags & kPiLogical) == 0) scan->ExtendedStart = p->StartSect;
  const int code = failed.empty() ? kOk : failed.front();
  // An entry whose addresses do not name its sectors breaks the grid's rules where its sectors lie, whatever
  // its addresses say: those are noted too (the answer stays the addresses' own), so that the same sectors
  // given addresses that name them are not taken for a new fault.
  if (code != kOk) {
    const uint64_t last = uint64_t{p->StartSect} + (sectors != 0 ? sectors - 1 : 0);
    CheckGrid(disk, ChsOfSector(p->StartSect, shape), ChsOfSector(last, shape), link, [&failed](bool failing, int c) {
      if (failing && std::find(failed.begin(), failed.end(), c) == failed.end()) failed.push_back(c);
      return false;  // noted, not logged
    });
  }
  // Each noted code becomes a fault whose subject is the record's start sector.
  for (int c : failed) {
    scan->NoteFault(EntryFault(c, p, disk, link), link ? TableRecord::Link : TableRecord::Entry, EntryRule(c),
                    p->StartSect);
  }
  return Answer(code);
}

const char* PartTypeName(uint8_t type) {
  switch (type) {
    case 0x00: return "Zero 0x00";
    case 0x01: return "FAT12";
    case 0x02: return "XENIX";
    case 0x03: return "XENIX2";
    case 0x04: return "FAT16";
    case 0x05: return "ExtendPart";
    case 0x06: return "FAT16B";
    case 0x07: return "IFS";
    case 0x0A: return "BootMan";
    case 0x11: return "FAT12(Hid)";
    case 0x14: return "FAT16(Hid)";
    case 0x16: return "FAT16B(Hid)";
    case 0x17: return "IFS(Hid)";
    case 0x3C: return "KvRpi";
    default: {
      // One buffer is shared by every call, so an unlisted type's text is overwritten by the next
      // unlisted type.
      static char buffer[16];
      std::snprintf(buffer, sizeof buffer, "Type 0x%02X", type);
      return buffer;
    }
  }
}

const char* FsKindName(uint8_t kind) {
  switch (kind) {
    case kKindFat: return "FAT";
    case kKindFree: return "Free";
    case kKindNtfs: return "NTFS";
    case kKindExtended: return "Extend";
    case kKindEpbr: return "EPBR";
    case kKindHpfs: return "HPFS";
    case kKindBootManager: return "BootMan";
    // Kinds not listed give an empty string.
    default: return "";
  }
}

// Prints one line per record and checks the order in the same pass over the sorted list. That pass
// depends on the sorting InsertPi keeps.
int DumpPartitionInfo(DiskInfo* disk, TableScanState* scan) {
  DebugPrint("===================== Partition Information Structure =======================\n");
  DebugPrint("Disk     Start   Total Partition  Partition   File Maximum  Sect/Cyl   Serial\n");
  DebugPrint("# L BE  Sector Sectors Sector  #       Type System Sectors  1st >1st   Number\n");
  DebugPrint("--- -- ------- ------- ------- - ---------- ------ ------- ---- ---- --------\n");

  int code = kOk;
  auto fail = [&code](int c) {
    // Keeps the first failure's code; later failures are only noted.
    if (code == kOk) code = c;
  };
  uint64_t prevEnd = 0;
  // Starting at the 32-bit maximum, a logical or EPBR record met before any extended entry counts
  // as lying before or outside the extended partition.
  uint64_t extStart = 0xFFFFFFFFull, extEnd = 0xFFFFFFFFull;
  uint64_t epbrStart = 0, enclosingEnd = 0;
  uint64_t logicalEnd = 0;  // the end of the logical partitions before; nothing may begin below it
  pi* currentEpbr = nullptr;
  auto note = [scan](const std::string& text, TableRecord record, TableRule rule, uint64_t subject) {
    if (scan != nullptr) scan->NoteFault(text, record, rule, subject);
  };
  auto overlap = [&fail, &note](uint64_t start, TableRecord record, TableRule rule, const char* what) {
    note(Printed(what, static_cast<unsigned long>(start)), record, rule, start);
    fail(kOverlap);
  };

  for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    char place[32];
    if (p->TableSlot == kNoTableSlot) {
      // A record with no entry in a table shows None instead of a table sector and slot.
      std::snprintf(place, sizeof place, "    None -");
    } else {
      std::snprintf(place, sizeof place, "%8lu %d", static_cast<unsigned long>(p->TableSect), p->TableSlot);
    }
    DebugPrint("%d %c %c%c%8lu%8lu%s%11s%7s%8lu%5lu%5lu %08lX\n", disk->DiskNum, p->DriveLetter,
               (p->Flags & kPiActive) != 0 ? 'B' : '-', (p->Flags & kPiLogical) != 0 ? 'E' : '-',
               static_cast<unsigned long>(p->StartSect), static_cast<unsigned long>(p->NumSects), place,
               PartTypeName(p->SysType), FsKindName(p->FsKind), static_cast<unsigned long>(p->MaxSects),
               static_cast<unsigned long>(p->FirstCylSects), static_cast<unsigned long>(p->CylSects),
               static_cast<unsigned long>(p->SerialNum));

    const uint64_t start = p->StartSect;
    const uint64_t end = PiEnd(*p);
    if ((p->Flags & kPiLogical) == 0) {
      // Free areas are neither checked nor moved into prevEnd.
      if (p->FsKind == kKindFree) continue;
      if (start < prevEnd) {
        DebugPrint("Primary partition starting at %lu overlaps previous partition\n", static_cast<unsigned long>(start));
        overlap(start, TableRecord::Entry, TableRule::OverlapsPrevious, "the partition at sector %lu overlaps the one before it");
      }
      if (p->FsKind == kKindExtended) {
        extStart = start;
        extEnd = end;
        // Reset so the first EPBR inside is never taken for one overlapping an earlier EPBR.
        enclosingEnd = start;
      }
      prevEnd = end;
    } else if (p->FsKind == kKindEpbr) {
      if (start < enclosingEnd) {
        // Overlap with the previous EPBR, and running past the extended end below, are logged
        // only, not faults.
        DebugPrint("EPBR partition starting at %lu overlaps previous EPBR partition\n", static_cast<unsigned long>(start));
      }
      if (start < extStart) {
        DebugPrint("EPBR partition starting at %lu overlaps extended partition\n", static_cast<unsigned long>(start));
        overlap(start, TableRecord::Epbr, TableRule::EpbrBeforeExtended,
                "the extended boot record at sector %lu lies before the extended partition");
      } else if (start < logicalEnd) {
        // A record inside a logical partition before it: writing either would destroy the other.
        DebugPrint("EPBR partition starting at %lu overlaps previous logical partition\n",
                   static_cast<unsigned long>(start));
        overlap(start, TableRecord::Epbr, TableRule::EpbrInsideLogical,
                "the extended boot record at sector %lu lies inside the logical partition before it");
      } else if (end > extEnd) {
        DebugPrint("EPBR partition starting at %lu overlaps extended partition\n", static_cast<unsigned long>(start));
      }
      epbrStart = start;
      enclosingEnd = end;
      currentEpbr = p;
    } else if (p->FsKind != kKindFree && !IsChainCut(*p)) {
      if (start < extStart || end > extEnd) {
        DebugPrint("Logical starting at %lu overlaps extended partition\n", static_cast<unsigned long>(start));
        overlap(start, TableRecord::Entry, TableRule::LogicalOutsideExtended,
                "the logical partition at sector %lu does not lie inside the extended partition");
      } else if (start < logicalEnd) {
        DebugPrint("Logical starting at %lu overlaps previous logical partition\n", static_cast<unsigned long>(start));
        overlap(start, TableRecord::Entry, TableRule::OverlapsPrevious,
                "the logical partition at sector %lu overlaps the one before it");
      } else if (start < epbrStart || end > enclosingEnd) {
        // Lying outside the enclosing EPBR's span is logged only.
        DebugPrint("Logical starting at %lu overlaps enclosing extended volume\n", static_cast<unsigned long>(start));
      }
      // Example: an EPBR at 10000 with 63 sectors per track needs its logical partition at 10063.
      if (start != epbrStart + disk->SectsPerTrack) {
        DebugPrint("Logical starting at %lu is not one head away from EPBR\n", static_cast<unsigned long>(start));
        note(Printed("the logical partition at sector %lu does not begin one track (%lu sectors) after "
                     "its extended boot record at sector %lu",
                     static_cast<unsigned long>(start), static_cast<unsigned long>(disk->SectsPerTrack),
                     static_cast<unsigned long>(epbrStart)),
             TableRecord::Entry, TableRule::LogicalNotAfterEpbr, start);
        fail(kLogicalNotAfterEpbr);
      }
      logicalEnd = std::max(logicalEnd, end);
      if (currentEpbr != nullptr && end > epbrStart) {
        // The dump changes the list: the current EPBR record grows to reach its logical
        // partition's end. An EPBR at 10000 and an end of 20000 give 10000 sectors.
        currentEpbr->NumSects = static_cast<uint32_t>(end - epbrStart);
        enclosingEnd = end;
      }
    }
  }
  return Answer(code);
}
