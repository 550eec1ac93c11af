/*
 * Formats each record in a disk's linked list as one line, so that two sets of records can be
 * compared as text. tableOnly trims each line to the table fields, the logical and active flags,
 * and usage only for extended and free records. RescanSnapshot opens its own engine session to
 * snapshot disk 0 as a fresh scan sees it. SnapshotDifferences lists the mismatched lines by
 * index.
 */
#include "tests/support/record_snapshot.h"

#include <cstdio>

#include "tests/support/engine_session.h"

namespace {
std::vector<std::string> Snapshot(const DiskInfo* disk, bool tableOnly) {
  std::vector<std::string> lines;
  for (const pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    // Table-only lines show usage only for extended and free records; full lines show it for every
    // record except EPBR records.
    const bool usage = tableOnly ? p->FsKind == kKindExtended || p->FsKind == kKindFree : p->FsKind != kKindEpbr;
    char line[256];
    int n = std::snprintf(line, sizeof line, "start %u size %u kind %u type %02X table %d/%d max %u cyl1 %u",
                          p->StartSect, p->NumSects, p->FsKind, p->SysType, static_cast<int>(p->TableSect),
                          p->TableSlot == kNoTableSlot ? -1 : p->TableSlot, p->MaxSects, p->FirstCylSects);
    if (tableOnly) {
      // Only the logical and active bits of Flags are kept.
      n += std::snprintf(line + n, sizeof line - n, " flags %02X", p->Flags & (kPiLogical | kPiActive));
    } else {
      n += std::snprintf(line + n, sizeof line - n, " flags %02X/%02X ops %02X", p->Flags, p->Flags2, p->OpsAllowed);
    }
    if (usage) std::snprintf(line + n, sizeof line - n, " used %u free %u", p->UsedSects, p->FreeSects);
    lines.push_back(line);
  }
  return lines;
}
}  // namespace

std::vector<std::string> RecordSnapshot(const DiskInfo* disk) { return Snapshot(disk, false); }
std::vector<std::string> TableSnapshot(const DiskInfo* disk) { return Snapshot(disk, true); }

std::vector<std::string> RescanSnapshot(const std::vector<std::string>& args, int* openCode, bool tableOnly) {
  EngineSession engine(args);
  if (openCode != nullptr) *openCode = engine.openCode();
  // *openCode is written before this return, so a caller can tell a failed open from a disk with
  // no records.
  if (engine.openCode() != 0 || engine.disk(0) == nullptr) return {};
  return Snapshot(engine.disk(0), tableOnly);
}

std::string SnapshotDifferences(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::string out;
  // Pairs are compared up to the longer list, and a line missing on one side shows as "(none)", so
  // an extra or missing record is reported.
  size_t n = expected.size() > actual.size() ? expected.size() : actual.size();
  for (size_t i = 0; i < n; ++i) {
    std::string e = i < expected.size() ? expected[i] : "(none)";
    std::string a = i < actual.size() ? actual[i] : "(none)";
    if (e != a) out += "record " + std::to_string(i) + ":\n  expected " + e + "\n  actual   " + a + "\n";
  }
  return out;
}
