/*
 * Turns FAT entries into HPFS directory entries and fnodes. ConvertEntry finds the parent's fnode
 * in dirs_ and looks the name up in the parent's B-tree of dirblks with Lookup, changing the name
 * on a clash. It then starts a directory with InitNewDirectory or maps a file's clusters with
 * BuildExtents, and hands the entry to Insert at the place Lookup found. Insert calls Split when a
 * dirblk is full, and Split pushes a middle entry into the parent, splitting upward or making a
 * new top. Every structure is read and written through the sector cache, so each lookup sees
 * earlier inserts and splits.
 */
#include "engine/convert/convert_directory.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/convert/convert_names.h"
#include "engine/fat/ea_file.h"
#include "engine/fat/fat_table.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

// Split keeps in the dirblk the entries before the first one whose end reaches this offset; that
// entry moves up to the parent.
constexpr uint32_t kSplitAt = 1024;
// An end entry is 32 bytes, and an entry with a down pointer carries it in 4 extra bytes at its
// end.
constexpr uint32_t kEndEntryBytes = 32;
constexpr uint32_t kDownBytes = 4;
// A B-tree of dirblks deeper than this is damage, not growth.
constexpr int kMaxDirDepth = 32;
// How many leaf or node entries the tree in an fnode and in an allocation sector can hold.
constexpr uint32_t kFnodeLeaves = 8, kFnodeNodes = 12, kSectorLeaves = 40, kSectorNodes = 60;

// Dirblk header fields.
constexpr uint32_t kChangeField = 0x08;
// Directory entry fields.
constexpr uint32_t kEntryLength = 0x00, kEntryFlags = 0x02, kEntryAttributes = 0x03, kEntryWrite = 0x08;
constexpr uint32_t kEntrySize = 0x0C, kEntryAccess = 0x10, kEntryCreate = 0x14, kEntryCodePage = 0x1D;
constexpr uint32_t kEntryNameLength = 0x1E;
// Fnode fields.
constexpr uint32_t kFnodeNameLength = 0x0C, kFnodeName = 0x0D, kFnodeDirFlag = 0x37, kFnodeFileSize = 0xA0;
constexpr uint32_t kFnodeEaOffset = 0xB8;

// Lays down the end entry that closes a dirblk: 32 bytes, or 36 with downLsn in its last four.
void PutEndEntry(uint8_t* at, bool down, uint32_t downLsn) {
  const uint32_t length = kEndEntryBytes + (down ? kDownBytes : 0);
  std::memset(at, 0, length);
  PutLe16(at, kEntryLength, static_cast<uint16_t>(length));
  at[kEntryFlags] = kDirEntryEnd | (down ? kDirEntryDown : 0);
  at[kEntryNameLength] = 1;
  at[kDirEntryNameField] = 0xFF;
  if (down) PutLe32(at, length - kDownBytes, downLsn);
}

// Copies entry e of from to at as an entry with a down pointer to downLsn; answers the copy's length.
uint32_t PutWithDown(uint8_t* at, const uint8_t* from, const HpfsDirEntry& e, uint32_t downLsn) {
  std::memcpy(at, from + e.Offset, e.Length);
  // An entry that already has a down pointer keeps its length and has the pointer overwritten; one
  // without grows by 4, so at needs room for e.Length + 4.
  const uint32_t length = e.Length + (e.HasDown() ? 0 : kDownBytes);
  PutLe16(at, kEntryLength, static_cast<uint16_t>(length));
  at[kEntryFlags] |= kDirEntryDown;
  PutLe32(at, length - kDownBytes, downLsn);
  return length;
}

void StartDirblk(uint8_t* b, uint32_t self, uint32_t parent, uint32_t change) {
  std::memset(b, 0, kDirblkBytes);
  HpfsDirblk d(b);
  d.SetSignature();
  d.SetSelf(self);
  d.SetParent(parent);
  PutLe32(b, kChangeField, change);
}

}  // namespace

uint32_t InitNewDirectory(uint8_t* fnode, uint32_t fnodeLsn, uint8_t* dirblk, uint32_t dirblkLsn) {
  HpfsTree tree(fnode + HpfsFnode::kTreeOffset);
  tree.SetHeader(0, kFnodeLeaves - 1, 1);
  tree.SetLeaf(0, {0, 0, dirblkLsn});
  PutLe32(fnode, HpfsFnode::kTreeOffset + kTreeHeaderBytes + kTreeLeafBytes, kTreeLastKey);
  StartDirblk(dirblk, dirblkLsn, fnodeLsn, 1);
  // The ".." entry, 36 bytes, points at the directory's own fnode; with the end entry behind it,
  // first free lands 36 + 32 bytes past the first entry.
  uint8_t* dotDot = dirblk + kDirblkFirstEntry;
  PutLe16(dotDot, kEntryLength, 36);
  dotDot[kEntryFlags] = kDirEntryDotDot;
  dotDot[kEntryAttributes] = kHpfsAttrDirectory;
  PutLe32(dotDot, kDirEntryFnodeField, fnodeLsn);
  dotDot[kEntryNameLength] = 2;
  dotDot[kDirEntryNameField] = 1;
  dotDot[kDirEntryNameField + 1] = 1;
  PutEndEntry(dirblk + kDirblkFirstEntry + 36, false, 0);
  const uint32_t firstFree = kDirblkFirstEntry + 36 + kEndEntryBytes;
  HpfsDirblk(dirblk).SetFirstFree(firstFree);
  return firstFree;
}

int ChainRuns(const FatParms& parms, uint16_t firstCluster, uint32_t size, std::vector<ClusterRun>* runs) {
  runs->clear();
  if (firstCluster == 0 || size == 0) return kOk;
  // Clusters the size needs, rounded up: 5000 bytes in 2048-byte clusters take 3.
  const uint64_t clusters = (static_cast<uint64_t>(size) + parms.BytesPerCluster - 1) / parms.BytesPerCluster;
  uint64_t taken = 0;
  uint32_t c = firstCluster;
  while (taken < clusters) {
    // Each run's first cluster must lie in the data area; the run then grows while the FAT links
    // each cluster to the next, so 10, 11, 12 is one run {10, 3} and 10, 11, 20 is two runs {10,
    // 2} and {20, 1}.
    if (!IsDataCluster(c, parms.HighestCluster)) return kFatSizeMismatch;
    ClusterRun run{static_cast<uint16_t>(c), 1};
    ++taken;
    while (taken < clusters && parms.Fat[c] == c + 1) {
      ++c;
      ++run.Count;
      ++taken;
    }
    runs->push_back(run);
    if (taken == clusters) break;
    const uint16_t next = parms.Fat[c];
    // An end mark or a bad cluster before the size is covered means the chain is too short for the
    // file.
    if (next >= kFatEnd || next == kFatBad) return kFatSizeMismatch;
    c = next;
  }
  return kOk;
}

int ConvertTree::TopDirblk(uint32_t fnodeLsn, uint32_t* top) {
  SectorBytes fnode;
  // Reading through the cache means a top dirblk changed by an earlier split is seen; Answer keeps
  // a read's own code and turns damage into kHpfsDirblkCorrupt.
  if (int rc = ReadHpfsFnode(source_, fnodeLsn, fnode.data())) return source_.Answer(rc);
  *top = HpfsFnode(fnode.data()).TopDirblk();
  return kOk;
}

int ConvertTree::Lookup(uint32_t dirFnode, const std::string& name, uint8_t* dirblk, uint32_t* position,
                        bool* found) {
  uint32_t b = 0;
  if (int rc = TopDirblk(dirFnode, &b)) return rc;
  const uint8_t* n = reinterpret_cast<const uint8_t*>(name.data());
  // Descends from the top dirblk for at most 32 levels; dirblk ends up holding the last dirblk
  // read, which is where Insert puts the entry, and entries_ holds its parsed entries.
  for (int depth = 0; depth < kMaxDirDepth; ++depth) {
    if (int rc = ReadHpfsDirblk(source_, b, dirblk, &entries_)) return source_.Answer(rc);
    HpfsDirEntry e{};
    for (uint32_t i = 0; i < entries_.Count; ++i) {
      e = entries_.Entries[i];
      const uint32_t at = e.Offset;
      if (e.IsDotDot()) continue;
      const int r = e.IsEnd() ? 1 : CompareHpfsNames(e.Name, e.NameLength, n, static_cast<uint32_t>(name.size()));
      if (r == 0) {
        *found = true;
        *position = at;
        return kOk;
      }
      if (r > 0) break;
    }
    // e is the first entry greater than the name (the end entry counts as greater than any); with
    // no down pointer the name belongs just before it, else the search goes on in the dirblk it
    // points down to.
    if (!e.HasDown()) {
      *found = false;
      *position = e.Offset;
      return kOk;
    }
    b = e.Down;
  }
  return kHpfsDirblkCorrupt;
}

int ConvertTree::Insert(const uint8_t* entry, uint32_t length, uint8_t* dirblk, uint32_t position) {
  for (int splits = 0; splits < kMaxDirDepth; ++splits) {
    HpfsDirblk d(dirblk);
    const uint32_t end = d.FirstFree();
    // The change count rises by 2 with each change; the tail from position on moves by length to
    // open the gap.
    if (end + length <= kDirblkBytes) {
      PutLe32(dirblk, kChangeField, GetLe32(dirblk, kChangeField) + 2);
      std::memmove(dirblk + position + length, dirblk + position, end - position);
      std::memcpy(dirblk + position, entry, length);
      d.SetFirstFree(end + length);
      return cache_.Write(d.Self(), dirblk, kDirblkSects);
    }
    // Split leaves in dirblk and position the dirblk and offset where the entry now belongs, so
    // the next pass tries again there.
    if (int rc = Split(dirblk, &position, 0)) return rc;
  }
  return kHpfsDirblkCorrupt;
}

int ConvertTree::Split(uint8_t* buffer, uint32_t* position, int depth) {
  if (depth >= kMaxDirDepth) return kHpfsDirblkCorrupt;
  HpfsDirblk d(buffer);
  const uint32_t self = d.Self(), end = d.FirstFree();
  HpfsDirEntry m{};
  for (uint32_t at = kDirblkFirstEntry;; at += m.Length) {
    // Reaching the end entry before the split offset answers kHpfsDirblkCorrupt.
    if (HpfsDirEntryAt(buffer, at, end, &m) != kOk || m.IsEnd()) return kHpfsDirblkCorrupt;
    if (at + m.Length >= kSplitAt) break;
  }
  // a is the first byte behind the middle entry m; the bytes from a to end, end entry included, go
  // to the sibling.
  const uint32_t a = m.Offset + m.Length;
  uint32_t sibling = 0;
  if (int rc = alloc_.AllocDirblk(&sibling)) return rc;
  std::vector<uint8_t> upperBytes(kDirblkBytes), siblingBytes(kDirblkBytes);
  uint8_t* upper = upperBytes.data();
  uint8_t* sib = siblingBytes.data();
  uint32_t upperLsn = 0;
  // A top dirblk has the fnode as its parent: a new top takes m with a down pointer to this dirblk
  // plus an end entry pointing down to the sibling, and the fnode is pointed at the new top.
  if (d.IsTop()) {
    const uint32_t fnodeLsn = d.Parent();
    SectorBytes fnode;
    if (int rc = ReadHpfsFnode(source_, fnodeLsn, fnode.data())) return source_.Answer(rc);
    if (int rc = alloc_.AllocDirblk(&upperLsn)) return rc;
    HpfsFnode(fnode.data()).SetTopDirblk(upperLsn);
    StartDirblk(upper, upperLsn, fnodeLsn, GetLe32(buffer, kChangeField) + 2);
    const uint32_t first = PutWithDown(upper + kDirblkFirstEntry, buffer, m, self);
    PutEndEntry(upper + kDirblkFirstEntry + first, true, sibling);
    HpfsDirblk(upper).SetFirstFree(kDirblkFirstEntry + first + kEndEntryBytes + kDownBytes);
    if (int rc = cache_.Write(fnodeLsn, fnode.data(), 1)) return rc;
    d.SetParent(upperLsn);
  } else {
    if (int rc = ReadHpfsDirblk(source_, d.Parent(), upper, nullptr)) return source_.Answer(rc);
    HpfsDirblk u(upper);
    HpfsDirEntry p{};
    uint32_t at = kDirblkFirstEntry;
    // The entry p pointing down to this dirblk is where m goes, with its down pointer to this
    // dirblk; p, now behind m, is then pointed down to the sibling.
    for (;; at += p.Length) {
      if (at >= u.FirstFree() || HpfsDirEntryAt(upper, at, u.FirstFree(), &p) != kOk) return kHpfsDirblkCorrupt;
      if (p.HasDown() && p.Down == self) break;
      if (p.IsEnd()) return kHpfsDirblkCorrupt;
    }
    const uint32_t need = m.Length + (m.HasDown() ? 0 : kDownBytes);
    // A parent without room for m splits first, one level up; afterwards upper and at describe
    // whichever dirblk holds p, and this dirblk takes that dirblk as its parent.
    if (u.FirstFree() + need >= kDirblkBytes) {
      if (int rc = Split(upper, &at, depth + 1)) return rc;
      d.SetParent(u.Self());
    }
    const uint32_t upperEnd = u.FirstFree();
    PutLe32(upper, kChangeField, GetLe32(upper, kChangeField) + 2);
    std::memmove(upper + at + need, upper + at, upperEnd - at);
    PutWithDown(upper + at, buffer, m, self);
    u.SetFirstFree(upperEnd + need);
    HpfsDirEntry behind{};
    if (HpfsDirEntryAt(upper, at + need, u.FirstFree(), &behind) != kOk || !behind.HasDown()) {
      return kHpfsDirblkCorrupt;
    }
    SetHpfsDirEntryDown(upper, behind, sibling);
    upperLsn = u.Self();
  }
  // The entries behind the middle one move to the sibling.
  StartDirblk(sib, sibling, upperLsn, 2);
  std::memcpy(sib + kDirblkFirstEntry, buffer + a, end - a);
  HpfsDirblk(sib).SetFirstFree(kDirblkFirstEntry + (end - a));
  // The middle entry's place becomes this dirblk's end entry, keeping its down pointer.
  PutLe32(buffer, kChangeField, 2);
  PutEndEntry(buffer + m.Offset, m.HasDown(), m.Down);
  // With m at 1000 and carrying a down pointer, the new end is 1036; everything after it is
  // cleared.
  const uint32_t newEnd = m.Offset + kEndEntryBytes + (m.HasDown() ? kDownBytes : 0);
  std::memset(buffer + newEnd, 0, kDirblkBytes - newEnd);
  d.SetFirstFree(newEnd);
  if (int rc = cache_.Write(self, buffer, kDirblkSects)) return rc;
  if (int rc = cache_.Write(upperLsn, upper, kDirblkSects)) return rc;
  if (int rc = cache_.Write(sibling, sib, kDirblkSects)) return rc;
  // The dirblks below the moved entries now hang under the sibling.
  HpfsDirEntry e{};
  for (uint32_t at = kDirblkFirstEntry; at < HpfsDirblk(sib).FirstFree(); at += e.Length) {
    if (HpfsDirEntryAt(sib, at, HpfsDirblk(sib).FirstFree(), &e) != kOk) return kHpfsDirblkCorrupt;
    if (!e.HasDown()) continue;
    uint8_t child[kDirblkBytes];
    if (int rc = ReadHpfsDirblk(source_, e.Down, child, nullptr)) return source_.Answer(rc);
    // Only the first sector, which holds the parent field, changes.
    HpfsDirblk(child).SetParent(sibling);
    if (int rc = cache_.Write(e.Down, child, 1)) return rc;
  }
  // A position behind m now lies in the sibling, so the buffer becomes the sibling's image and the
  // offset shifts: with m at 1000 of 40 bytes, a is 1040, and position 1100 becomes the first
  // entry's offset plus 60. A position at m stays here, before the new end entry.
  if (*position > m.Offset) {
    const uint32_t moved = *position - a;
    std::memcpy(buffer, sib, kDirblkBytes);
    *position = kDirblkFirstEntry + moved;
  }
  return kOk;
}

int ConvertTree::NewAllocSector(uint32_t* lsn) {
  if (int rc = alloc_.Alloc(lsn, 1, kAllocDown | kAllocTake)) return rc;
  // A zero sector number from the allocator counts as no room.
  return *lsn == 0 ? kFatNoFreeClusters : kOk;
}

int ConvertTree::BuildExtents(uint8_t* fnode, uint32_t fnodeLsn, uint16_t firstCluster, uint32_t size) {
  HpfsTree top(fnode + HpfsFnode::kTreeOffset);
  std::vector<ClusterRun> runs;
  if (int rc = ChainRuns(parms_, firstCluster, size, &runs)) return rc;
  // The leaves: each run where it lies, the last one cut at the file's end.
  std::vector<HpfsLeafEntry> leaves;
  // left is the file's sectors, rounded up: 5000 bytes give 10.
  uint32_t left = static_cast<uint32_t>((static_cast<uint64_t>(size) + kSectorBytes - 1) / kSectorBytes), logical = 0;
  for (const ClusterRun& run : runs) {
    const uint32_t physical = parms_.FirstDataSect + ((run.First - 2u) << parms_.ClusterShift);
    uint32_t length = run.Count << parms_.ClusterShift;
    for (uint32_t c = 0; c < run.Count; ++c) parms_.Fat[run.First + c] = kFatReserved;
    // Sectors of the last run past the file's end go back to the free space: with 4 sectors a
    // cluster and 10 sectors left, a run of 3 clusters keeps 10 sectors and frees 2.
    if (length > left) {
      if (int rc = FreeSectors(volume_, physical + left, length - left)) return rc;
      length = left;
    }
    if (length == 0) continue;
    if (int rc = TakeSectors(volume_, physical, length)) return rc;
    leaves.push_back({logical, length, physical});
    logical += length;
    left -= length;
  }
  // Up to 8 leaves sit in the fnode itself; an empty file gets kTreeLastKey in the first slot.
  if (leaves.size() <= kFnodeLeaves) {
    top.SetHeader(0, static_cast<uint8_t>(kFnodeLeaves - leaves.size()), static_cast<uint8_t>(leaves.size()));
    for (size_t i = 0; i < leaves.size(); ++i) top.SetLeaf(static_cast<uint32_t>(i), leaves[i]);
    if (leaves.empty()) PutLe32(fnode, HpfsFnode::kTreeOffset + kTreeHeaderBytes, kTreeLastKey);
    return kOk;
  }
  // Allocation sectors of 40 leaves, then node sectors of 60 entries, until the fnode's 12 entries hold a level.
  struct Child {
    uint32_t Key;  // the logical sector behind the subtree
    uint32_t Lsn;
    std::vector<uint8_t> Image;
  };
  std::vector<Child> level;
  // Each allocation sector takes up to 40 leaves and is keyed by the logical sector just past its
  // last leaf. For example, 100 leaves make sectors of 40, 40 and 20, which the fnode holds
  // directly, while more than 480 leaves need node levels.
  for (size_t from = 0; from < leaves.size(); from += kSectorLeaves) {
    const size_t n = std::min<size_t>(kSectorLeaves, leaves.size() - from);
    Child c{0, 0, std::vector<uint8_t>(kSectorBytes)};
    if (int rc = NewAllocSector(&c.Lsn)) return rc;
    HpfsAllocSector s(c.Image.data());
    s.SetSignature();
    s.SetSelf(c.Lsn);
    HpfsTree t = s.Tree();
    for (size_t i = 0; i < n; ++i) t.SetLeaf(static_cast<uint32_t>(i), leaves[from + i]);
    t.SetHeader(0, static_cast<uint8_t>(kSectorLeaves - n), static_cast<uint8_t>(n));
    c.Key = leaves[from + n - 1].Logical + leaves[from + n - 1].Count;
    level.push_back(std::move(c));
  }
  // Each node level groups up to 60 sectors below it, and a sector is written only here, once its
  // parent is set. Only the level's last child gets kTreeLastKey; the others get their own key.
  while (level.size() > kFnodeNodes) {
    std::vector<Child> upper;
    for (size_t from = 0; from < level.size(); from += kSectorNodes) {
      const size_t n = std::min<size_t>(kSectorNodes, level.size() - from);
      Child c{level[from + n - 1].Key, 0, std::vector<uint8_t>(kSectorBytes)};
      if (int rc = NewAllocSector(&c.Lsn)) return rc;
      HpfsAllocSector s(c.Image.data());
      s.SetSignature();
      s.SetSelf(c.Lsn);
      HpfsTree t = s.Tree();
      for (size_t i = 0; i < n; ++i) {
        Child& below = level[from + i];
        HpfsAllocSector(below.Image.data()).SetParent(c.Lsn);
        t.SetNode(static_cast<uint32_t>(i), {from + i + 1 == level.size() ? kTreeLastKey : below.Key, below.Lsn});
        if (int rc = cache_.Write(below.Lsn, below.Image.data(), 1)) return rc;
      }
      t.SetHeader(kTreeNode, static_cast<uint8_t>(kSectorNodes - n), static_cast<uint8_t>(n));
      upper.push_back(std::move(c));
    }
    level = std::move(upper);
  }
  top.SetHeader(kTreeNode, static_cast<uint8_t>(kFnodeNodes - level.size()), static_cast<uint8_t>(level.size()));
  for (size_t i = 0; i < level.size(); ++i) {
    Child& below = level[i];
    HpfsAllocSector s(below.Image.data());
    // The level the fnode holds points back to the fnode, and the tree header byte marks that.
    s.SetParent(fnodeLsn);
    s.Bytes()[HpfsAllocSector::kTreeOffset] |= kTreeParentIsFnode;
    top.SetNode(static_cast<uint32_t>(i), {i + 1 == level.size() ? kTreeLastKey : below.Key, below.Lsn});
    if (int rc = cache_.Write(below.Lsn, below.Image.data(), 1)) return rc;
  }
  return kOk;
}

int ConvertTree::ConvertEntry(const std::string& fullPath, const DirEntry& entry) {
  const uint8_t attributes = entry.Attributes();
  // The attribute file itself does not become a file: its sets go with their files.
  if ((attributes & 7) == 7 && fullPath == std::string("\\") + ea_file::kPath && entry.NameIs(ea_file::kDirName)) {
    return kOk;
  }
  if (fullPath.empty() || fullPath[0] != '\\') return kPathInvalid;
  std::string path = fullPath;
  // Paths are absolute, and a trailing backslash is dropped, so "\DIR\" gives name "DIR" and
  // parent "" (the root).
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  const size_t slash = path.rfind('\\');
  std::string name = path.substr(slash + 1);
  const std::string dir = path.substr(0, slash);
  if (name.empty()) return kPathInvalid;
  // A long name too long for HPFS takes the short name, as one the code page cannot hold does.
  if (name.size() > kHpfsMaxNameBytes) name = ShortEntryName(entry);
  // A short name that carries lower-case marks keeps the case its systems show.
  if (name == ShortEntryName(entry)) name = ShortEntryNameAsShown(entry, LowerCp850);
  uint32_t dirFnode = rootFnode_;
  if (!dir.empty()) {
    // Other parents are found in dirs_ under the path stored when they were converted; one not
    // there answers kPathNotFound.
    auto found = dirs_.find(dir);
    if (found == dirs_.end()) return kPathNotFound;
    dirFnode = found->second;
  }
  uint32_t fnodeLsn = 0;
  if (int rc = alloc_.AllocFnode(&fnodeLsn)) return rc;
  std::vector<uint8_t> lookup(kDirblkBytes);
  uint32_t position = 0;
  bool found = false;
  if (int rc = Lookup(dirFnode, name, lookup.data(), &position, &found)) return rc;
  // On a clash, NextClashName changes the name until the lookup misses, leaving lookup and
  // position at the place the final name goes.
  while (found) {
    if (int rc = NextClashName(&name)) return rc;
    if (int rc = Lookup(dirFnode, name, lookup.data(), &position, &found)) return rc;
  }
  const uint32_t nameLength = static_cast<uint32_t>(name.size());
  uint8_t dirEntry[kDirEntryMaxBytes] = {};
  SectorBytes fnode{};
  // Attributes move only when the entry has a handle and an EaTransfer is present; they are
  // written into fnode and dirEntry before the fields below, which are set one by one without
  // clearing either buffer.
  if (entry.EaHandle() != 0 && ea_ != nullptr) {
    if (int rc = ea_->Read(entry.EaHandle())) return rc;
    if (int rc = ea_->Write(handle_, alloc_, fnode.data(), fnodeLsn, dirEntry)) return rc;
  }
  const uint32_t length = HpfsDirEntryBytes(nameLength, false);
  PutLe16(dirEntry, kEntryLength, static_cast<uint16_t>(length));
  PutLe32(dirEntry, kDirEntryFnodeField, fnodeLsn);
  dirEntry[kEntryAttributes] = static_cast<uint8_t>(attributes | ValidShortName(name));
  const uint32_t stamp = DosTimeToSeconds(entry.Date(), entry.Time());
  PutLe32(dirEntry, kEntryCreate, stamp);
  PutLe32(dirEntry, kEntryAccess, stamp);
  PutLe32(dirEntry, kEntryWrite, stamp);
  const bool directory = (attributes & kAttrDirectory) != 0;
  const uint32_t size = directory ? 0 : entry.Size();
  PutLe32(dirEntry, kEntrySize, size);
  dirEntry[kEntryCodePage] = 0;
  dirEntry[kEntryNameLength] = static_cast<uint8_t>(nameLength);
  std::memcpy(dirEntry + kDirEntryNameField, name.data(), nameLength);

  HpfsFnode f(fnode.data());
  f.SetSignature();
  PutLe32(fnode.data(), kFnodeFileSize, size);
  fnode[kFnodeNameLength] = static_cast<uint8_t>(nameLength);
  std::memcpy(fnode.data() + kFnodeName, name.data(), std::min<uint32_t>(nameLength, 15));
  f.SetParent(dirFnode);
  fnode[kFnodeDirFlag] = directory ? 1 : 0;
  PutLe16(fnode.data(), kFnodeEaOffset, kFnodeEaAreaFirst);
  // A directory gets its first dirblk and is recorded in dirs_ under its path, so its contents can
  // find it; a file gets its extent tree.
  if (directory) {
    uint32_t dirblkLsn = 0;
    if (int rc = alloc_.AllocDirblk(&dirblkLsn)) return rc;
    std::vector<uint8_t> fresh(kDirblkBytes);
    InitNewDirectory(fnode.data(), fnodeLsn, fresh.data(), dirblkLsn);
    if (int rc = cache_.Write(dirblkLsn, fresh.data(), kDirblkSects)) return rc;
    dirs_[path] = fnodeLsn;
  } else {
    if (int rc = BuildExtents(fnode.data(), fnodeLsn, entry.FirstCluster(), size)) return rc;
  }
  // The fnode goes to the cache only after its tree is built; the entry then goes into the
  // parent's dirblk at the place Lookup found.
  if (int rc = cache_.Write(fnodeLsn, fnode.data(), 1)) return rc;
  if (int rc = Insert(dirEntry, length, lookup.data(), position)) return rc;
  ++converted_;
  return kOk;
}
