/*
 * Converts one FAT extended-attribute set at a time into HPFS form. Read loads a set from the FAT
 * volume into buffer_, and ParseEaSet splits it into items_, which point into buffer_ rather than
 * copying it. Write then rebuilds the list, sending values over 128 bytes to runs of their own
 * through WriteEaRun. The rebuilt list goes inside the fnode if it fits; otherwise it goes to
 * 512-byte runs, which WriteListTree maps when there are several. Open must come first, and each
 * Read replaces the previous set, so a Write stores only the most recently loaded one.
 */
#include "engine/convert/convert_ea.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/ea_file.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"

namespace {

constexpr uint32_t kEaHead = 4;       // flags, name length, 16-bit value length
constexpr uint32_t kIndirectValue = 8;  // {32-bit length, 32-bit LSN}
constexpr uint32_t kPiece = kSectorBytes;
// Leaf entries one allocation sector's tree holds; FillLeaves records 40 minus the leaves written
// as the free count.
constexpr uint32_t kLeavesPerSector = 40;
constexpr uint32_t kDirEntryEaSizeField = 0x18;
constexpr uint32_t kDirEntryFlagsField = 0x02;
constexpr uint32_t kFnodeNeedEasField = 0xA4;
constexpr uint32_t kFnodeEaInsideSizeField = 0x34;

// One written piece of the list: its byte count, at most kPiece, and the sector where it starts.
struct Run {
  uint32_t Bytes;
  uint32_t Lsn;
};

// Rounds up to whole sectors: 1 or 512 bytes give 1 sector, 513 gives 2.
uint32_t SectorsFor(uint32_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

// Leaves over runs [from, from + n) into an allocation sector's tree; the logical sectors continue from s.
uint32_t FillLeaves(HpfsAllocSector sector, const std::vector<Run>& runs, size_t from, uint32_t n, uint32_t s,
                    uint8_t flags) {
  HpfsTree tree = sector.Tree();
  // Leaf i maps the run's sectors at logical position s. Runs of 512, 512 and 100 bytes starting
  // at s = 0 give leaves at 0, 1 and 2, and the function returns 3.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t length = SectorsFor(runs[from + i].Bytes);
    tree.SetLeaf(i, {s, length, runs[from + i].Lsn});
    s += length;
  }
  tree.SetHeader(flags, static_cast<uint8_t>(kLeavesPerSector - n), static_cast<uint8_t>(n));
  return s;
}

// The allocation sector (or a node over leaf sectors) that maps the list's runs; *top receives its place.
[[nodiscard]] int WriteListTree(int handle, HpfsRoverAllocator& alloc, const std::vector<Run>& runs, uint32_t fnodeLsn,
                  uint32_t* top) {
  SectorBytes image{};
  HpfsAllocSector sector(image.data());
  // The top sector is taken before either layout is chosen, so it always sits at *top.
  if (int rc = alloc.Alloc(top, 1, kAllocTake)) return rc;
  sector.SetSignature();
  sector.SetSelf(*top);
  sector.SetParent(fnodeLsn);
  // Up to 40 runs fit as leaves in the top sector itself, which is then flagged as having the
  // fnode as its parent.
  if (runs.size() <= kLeavesPerSector) {
    FillLeaves(sector, runs, 0, static_cast<uint32_t>(runs.size()), 0, kTreeParentIsFnode);
    return kvLogWrite(handle, *top, image.data(), 1);
  }
  HpfsTree node = sector.Tree();
  uint32_t s = 0, used = 0;
  // More runs are split into child leaf sectors of 40 each. For example, 100 runs give children of
  // 40, 40 and 20 leaves; Write's limit of 128 runs allows at most 4 children.
  for (size_t from = 0; from < runs.size(); from += kLeavesPerSector) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kLeavesPerSector, runs.size() - from));
    SectorBytes childImage{};
    HpfsAllocSector child(childImage.data());
    uint32_t childLsn = 0;
    if (int rc = alloc.Alloc(&childLsn, 1, kAllocTake)) return rc;
    child.SetSignature();
    child.SetSelf(childLsn);
    child.SetParent(*top);
    // s carries over between children, so logical sector numbers keep counting across all of them.
    s = FillLeaves(child, runs, from, n, s, 0);
    if (int rc = kvLogWrite(handle, childLsn, childImage.data(), 1)) return rc;
    // Each node entry is keyed by the logical sector just past its child's last leaf: a first
    // child of 40 one-sector runs gets key 40.
    node.SetNode(used++, {s, childLsn});
  }
  node.SetHeader(kTreeNode | kTreeParentIsFnode, static_cast<uint8_t>(HpfsTreeCapacity(false, true) - used),
                 static_cast<uint8_t>(used));
  // The top sector is written last, after every child it points to has been written.
  return kvLogWrite(handle, *top, image.data(), 1);
}

}  // namespace

// The items point into record, so record has to outlive them; on any error, items holds only the
// entries parsed so far.
int ParseEaSet(const uint8_t* record, uint32_t length, std::vector<EaItem>* items) {
  items->clear();
  // The list begins after the record header and the 4-byte size field.
  const uint32_t listAt = ea_file::kRecordHeader + 4;
  if (length < listAt) return kEaInvalid;
  const uint32_t size = GetLe32(record, ea_file::kRecordHeader);
  // The size counts its own 4 bytes. With length = listAt + 10, any size from 4 to 14 passes. The
  // 64-bit subtraction keeps a huge size from wrapping.
  if (size < 4 || static_cast<uint64_t>(size) - 4 > length - listAt) return kEaInvalid;
  const uint32_t end = listAt + (size - 4);
  for (uint32_t at = listAt; at < end;) {
    // Every entry needs at least its 4-byte head before its name can be read.
    if (end - at < kEaHead) return kEaInvalid;
    EaItem item{record[at], record[at + 1], GetLe16(record, at + 2), record + at + kEaHead, nullptr};
    // An entry is its head, the name, the name's terminating zero, then the value. At at = listAt,
    // a 5-byte name and a 10-byte value make next = at + 20. The sum is 64-bit so it cannot wrap.
    const uint64_t next = static_cast<uint64_t>(at) + kEaHead + item.NameLength + 1 + item.ValueLength;
    // Because next is checked first, the terminating byte lies inside the list before it is read.
    if (next > end || item.Name[item.NameLength] != 0) return kEaInvalid;
    item.Value = item.Name + item.NameLength + 1;
    items->push_back(item);
    // next fits 32 bits here because it is at most end.
    at = static_cast<uint32_t>(next);
  }
  return kOk;
}

int WriteEaRun(int handle, HpfsRoverAllocator& alloc, const uint8_t* data, uint32_t bytes, uint32_t* lsn) {
  const uint32_t sectors = SectorsFor(bytes);
  // The value gets one contiguous run; a returned sector of 0 is treated as no space.
  if (int rc = alloc.Alloc(lsn, sectors, kAllocTake | kAllocContiguous)) return rc;
  if (*lsn == 0) return kFatNoFreeClusters;
  HeapBlock<uint8_t> padded;
  // The copy is padded to whole sectors, so the tail of the last sector is written as zeros.
  if (int rc = padded.Allocate(uint64_t{sectors} * kSectorBytes)) return rc;
  std::memset(padded.get(), 0, uint64_t{sectors} * kSectorBytes);
  std::memcpy(padded.get(), data, bytes);
  return kvLogWrite(handle, *lsn, padded.get(), sectors);
}

int EaTransfer::Open(pi* p) {
  // Close runs first, so reopening drops any earlier volume and loaded set.
  Close();
  volume_ = std::make_unique<FatVolume>(p);
  if (int rc = volume_->GetStatus()) return rc;
  return buffer_.Allocate(kEaSetBufferBytes);
}

void EaTransfer::Close() {
  volume_.reset();
  buffer_.Free();
  items_.clear();
  loaded_ = false;
}

int EaTransfer::CheckAllSets() {
  if (!volume_->EaFile) {
    const int rc = volume_->OpenEaFile();
    if (rc == kFileNotFound) return kOk;  // a volume without attributes
    if (rc != kOk) return rc;
  }
  // Handle 0 is skipped, as are index slots marked unused.
  for (uint32_t h = 1; h < volume_->EaIndexEntries; ++h) {
    if (volume_->EaIndex[h] == ea_file::kUnusedHandle) continue;
    // Each Read overwrites items_, and the walk stops at the first set that fails.
    if (int rc = Read(static_cast<uint16_t>(h))) return rc;
  }
  // Clearing loaded_ makes a following Write do nothing until a new Read succeeds.
  loaded_ = false;
  return kOk;
}

int EaTransfer::Read(uint16_t handle) {
  // loaded_ is cleared before anything else, so a failed or zero-handle Read leaves nothing for
  // Write to store.
  loaded_ = false;
  if (handle == 0) return kOk;
  if (int rc = volume_->ReadEaSet(handle, buffer_.get(), kEaSetBufferBytes)) return rc;
  const uint32_t size = GetLe32(buffer_.get(), ea_file::kRecordHeader);
  // The set's full length is computed in 64 bits and held within the buffer, so ParseEaSet never
  // reads past buffer_.
  const uint64_t length = ea_file::kRecordHeader + static_cast<uint64_t>(size);
  if (length > kEaSetBufferBytes) return kEaInvalid;
  if (int rc = ParseEaSet(buffer_.get(), static_cast<uint32_t>(length), &items_)) return rc;
  loaded_ = true;
  return kOk;
}

int EaTransfer::Write(int handle, HpfsRoverAllocator& alloc, uint8_t* fnode, uint32_t fnodeLsn, uint8_t* dirEntry) {
  if (!loaded_) return kOk;
  // The converted list: short values stay, long ones are written out and replaced by their place.
  std::vector<uint8_t> list;
  uint32_t source = 0, needed = 0;
  for (const EaItem& item : items_) {
    // A long value is replaced by 8 bytes (its length and sector) and its head gets the indirect
    // flag.
    const bool indirect = item.ValueLength > kEaMaxInlineValue;
    uint8_t head[kEaHead] = {static_cast<uint8_t>(item.Flags | (indirect ? kEaIndirect : 0)), item.NameLength, 0, 0};
    PutLe16(head, 2, static_cast<uint16_t>(indirect ? kIndirectValue : item.ValueLength));
    list.insert(list.end(), head, head + kEaHead);
    list.insert(list.end(), item.Name, item.Name + item.NameLength + 1);
    if (indirect) {
      uint32_t lsn = 0;
      if (int rc = WriteEaRun(handle, alloc, item.Value, item.ValueLength, &lsn)) return rc;
      uint8_t place[kIndirectValue];
      PutLe32(place, 0, item.ValueLength);
      PutLe32(place, 4, lsn);
      list.insert(list.end(), place, place + kIndirectValue);
    } else {
      list.insert(list.end(), item.Value, item.Value + item.ValueLength);
    }
    // source counts each entry as the FAT file held it. A 5-byte name with a 200-byte value adds 4
    // + 6 + 200 = 210, while the list gets only 4 + 6 + 8 = 18.
    source += kEaHead + item.NameLength + 1 + item.ValueLength;
    if ((item.Flags & kEaNeeded) != 0) ++needed;
  }
  const uint32_t total = static_cast<uint32_t>(list.size());
  HpfsFnode f(fnode);
  if (total <= kEaFnodeRoom) {
    std::memcpy(fnode + kFnodeEaAreaFirst, list.data(), total);
    PutLe16(fnode, kFnodeEaInsideSizeField, static_cast<uint16_t>(total));
  } else {
    // The list is cut into 512-byte pieces: a total of 1300 gives three pieces of 512, 512 and 276
    // bytes.
    const uint32_t pieces = (total + kPiece - 1) / kPiece;
    // This limit is checked before any list piece is written, although long values have already
    // gone to their runs.
    if (pieces > kEaMaxListRuns) return kEaInvalid;
    std::vector<Run> runs;
    for (uint32_t i = 0; i < pieces; ++i) {
      const uint32_t bytes = std::min(kPiece, total - i * kPiece);
      uint32_t lsn = 0;
      if (int rc = WriteEaRun(handle, alloc, list.data() + i * kPiece, bytes, &lsn)) return rc;
      runs.push_back({bytes, lsn});
    }
    // A single run is addressed directly; several runs are addressed through the tree's top
    // sector.
    if (runs.size() == 1) {
      f.SetEaOutside(total, runs[0].Lsn, false);
    } else {
      uint32_t top = 0;
      if (int rc = WriteListTree(handle, alloc, runs, fnodeLsn, &top)) return rc;
      f.SetEaOutside(total, top, true);
    }
  }
  PutLe32(dirEntry, kDirEntryEaSizeField, source);
  // needed is added to the fnode's existing count rather than replacing it.
  PutLe32(fnode, kFnodeNeedEasField, GetLe32(fnode, kFnodeNeedEasField) + needed);
  if (needed != 0) dirEntry[kDirEntryFlagsField] |= kEaNeeded;
  return kOk;
}
