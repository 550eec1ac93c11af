/*
 * Lays out an HPFS volume from a design entirely in memory, then writes it into an image at a
 * given partition start. The fixed places are reserved first, then the directory band near the
 * middle with its bitmap and the root fnode, then the other system structures and the code pages.
 * BuildDirectory and BuildFile then walk the node tree, taking sectors at the shared BuildContext
 * cursor. The bitmaps, superblock, spare block and boot sector come last because they depend on
 * what the walk used. A layout, counts and a Linux-view manifest are recorded alongside for tests.
 */
#include "tests/hpfs_builder/builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/hpfs_builder/build_context.h"
#include "tests/support/sha256.h"

namespace sorvane::hpfs_builder {

namespace {

constexpr uint32_t kBandSectors = 16384;
constexpr uint32_t kFnodeMagic = 0xF7E40AAE;
constexpr uint32_t kSuperMagic1 = 0xF995E849, kSuperMagic2 = 0xFA53E9C5;
constexpr uint32_t kSpareMagic1 = 0xF9911849, kSpareMagic2 = 0xFA5229C5;
constexpr uint32_t kCodePageInfoMagic = 0x494521F7, kCodePageDataMagic = 0x894521F7;
constexpr uint32_t kLinuxDirMode = 0040755, kLinuxLinkMode = 0120777;

// Refuses names that are empty, longer than 254 bytes, '.' or '..', end in a dot or a space, or
// hold a control character or any of the characters in the strchr list.
void CheckName(const std::string& name, const std::string& path) {
  bool bad = name.empty() || name.size() > 254 || name == "." || name == ".." || name.back() == '.' ||
             name.back() == ' ';
  for (unsigned char c : name) {
    if (c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr) bad = true;
  }
  if (bad) throw std::runtime_error("not an HPFS name: " + path);
}

// The root's path is '.', so its children are named without a './' prefix.
std::string JoinPath(const std::string& dir, const std::string& name) { return dir == "." ? name : dir + "/" + name; }

const Ea* FindEa(const Node& node, const char* name) {
  for (const Ea& ea : node.eas) {
    if (ea.name == name) return &ea;
  }
  return nullptr;
}

// Sums 5 bytes of overhead plus the name and the value for each attribute: a 3-byte name with a
// 2-byte value adds 10.
uint32_t DirentEaSize(const Node& node) {
  uint32_t size = 0;
  for (const Ea& ea : node.eas) size += static_cast<uint32_t>(5 + ea.name.size() + ea.value.size());
  return size;
}

bool NeedsEa(const Node& node) {
  return std::any_of(node.eas.begin(), node.eas.end(), [](const Ea& ea) { return ea.needed; });
}

// Hashes the pattern in 64 KiB pieces, so a large file never needs its whole contents in memory.
// WriteImage fills the same pattern from the same seed and offsets, which makes this digest
// describe the bytes written.
std::string ContentDigest(uint32_t seed, uint64_t size) {
  Sha256 sha;
  Bytes chunk(1 << 16);
  for (uint64_t at = 0; at < size; at += chunk.size()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
    FillPattern(seed, at, chunk.data(), n);
    sha.Update(chunk.data(), n);
  }
  return sha.HexDigest();
}

// The entry as Linux shows it when mounted with uid=0,gid=0,umask=022: owner, group and mode from
// the UID, GID and MODE attributes when they hold 2 bytes, a link where SYMLINK is, the read-only
// attribute clearing the write bits of an entry without MODE.
ManifestEntry LinuxView(const Node& node, const std::string& path, bool root, uint32_t dirblks) {
  ManifestEntry e;
  e.path = path;
  e.mtime = node.mtime;
  const Ea* uid = FindEa(node, "UID");
  const Ea* gid = FindEa(node, "GID");
  const Ea* mode = FindEa(node, "MODE");
  const Ea* link = FindEa(node, "SYMLINK");
  // A value of any other length is ignored and leaves the entry's default.
  if (uid != nullptr && uid->value.size() == 2) e.uid = Get16(uid->value, 0);
  if (gid != nullptr && gid->value.size() == 2) e.gid = Get16(gid->value, 0);
  bool modeEa = false;
  if (link != nullptr) {
    if (node.directory) throw std::runtime_error("a directory cannot be a link: " + path);
    e.type = 'l';
    e.mode = kLinuxLinkMode;
    e.size = link->value.size();
    e.target.assign(link->value.begin(), link->value.end());
  } else {
    // Starts from 0755; a 2-byte MODE value replaces it.
    uint32_t m = kLinuxDirMode & 0777;
    if (mode != nullptr && mode->value.size() == 2) {
      m = Get16(mode->value, 0);
      modeEa = true;
    }
    if (node.directory) {
      e.type = 'd';
      e.mode = m | 0040000;
      // A directory's size is 2048 bytes for each dirblk it uses.
      e.size = 2048ull * dirblks;
    } else {
      e.type = 'f';
      e.mode = m | 0100000;
      // A file without MODE loses its execute bits, so 0755 becomes 0644.
      if (!modeEa) e.mode &= ~0111u;
      e.size = node.size;
      e.sha256 = ContentDigest(node.seed, node.size);
    }
  }
  // The read-only attribute then also clears the write bits, so 0644 becomes 0444. The root and
  // entries with MODE are exempt.
  if (!root && !modeEa && (node.attributes & kReadOnly) != 0) e.mode &= ~0222u;
  return e;
}

Bytes FnodeSector(const Node& node, uint32_t up, const EaPlacement& eas, const Bytes& treeRoot) {
  Bytes f(512, 0);
  Put32(f, 0, kFnodeMagic);
  // The full name length is stored even though at most the first 15 bytes are copied.
  f[0x0C] = static_cast<uint8_t>(node.name.size());
  std::copy_n(node.name.begin(), std::min<size_t>(15, node.name.size()), f.begin() + 0x0D);
  Put32(f, 0x1C, up);
  Put32(f, 0x2C, eas.outsideSize);
  Put32(f, 0x30, eas.outsideLsn);
  Put16(f, 0x34, static_cast<uint16_t>(eas.inside.size()));
  f[0x36] = eas.outsideTree ? 2 : 0;
  f[0x37] = node.directory ? 1 : 0;
  std::copy(treeRoot.begin(), treeRoot.end(), f.begin() + 0x38);
  // A directory records size 0. A file's size fits because BuildFile refuses sizes over 32 bits.
  Put32(f, 0xA0, node.directory ? 0 : static_cast<uint32_t>(node.size));
  Put32(f, 0xA4, eas.needed);
  // This field holds the offset where the inside attributes begin, the same 0xC4 they are copied
  // to below.
  Put16(f, 0xB8, 0xC4);
  std::copy(eas.inside.begin(), eas.inside.end(), f.begin() + 0xC4);
  return f;
}

void RecordEas(BuildContext& ctx, NodeLayout& layout, const Node& node, const EaPlacement& eas) {
  layout.eaRuns = eas.runs;
  layout.eaAnodes = eas.anodes;
  ctx.result.counts.eas += static_cast<uint32_t>(node.eas.size());
  ctx.result.counts.neededEas += eas.needed;
}

void BuildFile(BuildContext& ctx, const Node& node, uint32_t fnode, uint32_t dirFnode, const std::string& path) {
  // A file pinned with placeAt takes its structures there, and the cursor is then put back. The
  // files after it continue where they would have gone without the pin.
  uint32_t resume = ctx.cursor;
  if (node.placeAt) ctx.cursor = *node.placeAt;
  if (node.size > 0xFFFFFFFFull) throw std::runtime_error("file too large: " + path);
  EaPlacement eas = PlaceEas(ctx, node, fnode);
  // Rounds the size up to whole sectors, so 513 bytes need 2.
  std::vector<Run> runs = TakeRuns(ctx, static_cast<uint32_t>((node.size + 511) / 512), node.runs, Use::Data);
  for (const Run& r : runs) ctx.data.push_back({r.lsn, r.count, node.seed, uint64_t{r.logical} * 512, node.size});
  TreeBuild tree = BuildAllocTree(ctx, runs, true, fnode, node.shape, Use::Anode);
  ctx.Write(fnode, FnodeSector(node, dirFnode, eas, tree.root));
  if (node.placeAt) ctx.cursor = resume;

  // The layout is keyed by path, the same key VolumeEditor::node looks up.
  NodeLayout& layout = ctx.result.layout.nodes[path];
  layout.fnode = fnode;
  layout.runs = runs;
  layout.anodes = tree.anodes;
  layout.allocDepth = tree.depth;
  RecordEas(ctx, layout, node, eas);
  ctx.result.counts.files += 1;
  ctx.result.counts.fileBytes += node.size;
  ctx.result.manifest.entries.push_back(LinuxView(node, path, false, 0));
}

void BuildDirectory(BuildContext& ctx, const Node& dir, uint32_t fnode, uint32_t parentFnode, const std::string& path) {
  if (!dir.directory) throw std::runtime_error("not a directory: " + path);
  EaPlacement eas = PlaceEas(ctx, dir, fnode);
  std::vector<ChildEntry> children;
  children.reserve(dir.children.size());
  for (const Node& child : dir.children) {
    ChildEntry c;
    c.node = &child;
    c.path = JoinPath(path, child.name);
    CheckName(child.name, c.path);
    // Every child's fnode is taken in this loop, and files are built here at once. Subdirectories
    // are built only after this directory's blocks are written.
    c.fnode = ctx.Take(1, Use::Fnode);
    c.direntEaSize = DirentEaSize(child);
    c.needEa = NeedsEa(child);
    if (!child.directory) BuildFile(ctx, child, c.fnode, fnode, c.path);
    children.push_back(c);
  }
  // BuildDirblks needs every child's fnode, so it must follow the loop.
  DirblkTree tree = BuildDirblks(ctx, dir, fnode, children);

  // A directory's fnode holds one run: its top directory block.
  Bytes root(8 + 96, 0);
  // One used entry and seven free in a 12-byte-entry area, so the used area ends at 8 + 12 = 0x14.
  // The entry holds 0xFFFFFFFF and the top dirblk's sector.
  root[4] = 7;
  root[5] = 1;
  Put16(root, 6, 0x14);
  Put32(root, 8, 0xFFFFFFFF);
  Put32(root, 16, tree.dirblks.front());
  ctx.Write(fnode, FnodeSector(dir, parentFnode, eas, root));

  NodeLayout& layout = ctx.result.layout.nodes[path];
  layout.fnode = fnode;
  layout.dirblks = tree.dirblks;
  layout.dirblkDepth = tree.depth;
  layout.allocDepth = 1;
  RecordEas(ctx, layout, dir, eas);
  ctx.result.counts.dirs += 1;
  ctx.result.counts.dirblks += static_cast<uint32_t>(tree.dirblks.size());
  // Passing path == "." exempts the root from the read-only rule in LinuxView.
  ctx.result.manifest.entries.push_back(LinuxView(dir, path, path == ".", static_cast<uint32_t>(tree.dirblks.size())));

  for (const ChildEntry& c : children) {
    // Depth-first: each subdirectory is built after the whole of this directory is written.
    if (c.node->directory) BuildDirectory(ctx, *c.node, c.fnode, fnode, c.path);
  }
}

// Below 0x5000 sectors the band is 200 sectors. Up to 1,638,400 sectors it is 20 sectors per 2048,
// so 204,800 sectors give 2,000. Beyond that it is 16,000.
uint32_t DirBandSize(uint32_t sectors) {
  if (sectors < 0x5000) return 200;
  if (sectors <= 1638400) return (sectors >> 11) * 20;
  return 16000;
}

// The fixed place of band k's bitmap block: the last 4 sectors of an odd band (of the volume when it
// ends inside that band), the first 4 of an even one.
uint32_t BandBitmapPlace(uint32_t band, uint32_t sectors) {
  // A 20,000-sector volume ends inside odd band 1, so that band's bitmap goes at min(32,768,
  // 20,000) − 4 = 19,996. An even band's bitmap sits at its first sector.
  uint64_t first = uint64_t{band} * kBandSectors;
  if (band % 2 == 0) return static_cast<uint32_t>(first);
  return static_cast<uint32_t>(std::min<uint64_t>(first + kBandSectors, sectors) - 4);
}

// Takes sectors at the cursor, or looked for from `from` when a design places the structure there.
uint32_t TakeAt(BuildContext& ctx, uint32_t from, uint32_t count, Use use, uint32_t align = 1) {
  // Zero means no place was given, so the sectors come from the cursor. A given place is searched
  // from without moving the cursor.
  return from == 0 ? ctx.Take(count, use, align) : ctx.map.Alloc(count, use, from, align);
}

void BuildCodePages(BuildContext& ctx) {
  const auto& pages = ctx.design.codePages;
  VolumeLayout& layout = ctx.result.layout;
  if (pages.empty()) return;
  // Three pages fit per data sector and 31 per info sector, rounded up, so 4 pages need 2 data
  // sectors and 1 info sector.
  size_t dataSectors = (pages.size() + 2) / 3, infoSectors = (pages.size() + 30) / 31;
  for (size_t d = 0; d < dataSectors; ++d) layout.codePageData.push_back(ctx.Take(1, Use::System));
  std::vector<uint32_t> info;
  for (size_t i = 0; i < infoSectors; ++i) info.push_back(ctx.Take(1, Use::System));
  layout.codePageInfo = info.front();
  std::vector<uint32_t> sums(pages.size());
  for (size_t d = 0; d < dataSectors; ++d) {
    Bytes s(512, 0);
    size_t first = d * 3, count = std::min<size_t>(3, pages.size() - first);
    Put32(s, 0, kCodePageDataMagic);
    Put16(s, 4, static_cast<uint16_t>(count));
    Put16(s, 6, static_cast<uint16_t>(first));
    for (size_t j = 0; j < count; ++j) {
      auto entry = CodePageEntry(static_cast<uint16_t>(first + j), pages[first + j]);
      sums[first + j] = Checksum(entry.data(), entry.size());
      // Entries sit at 26 + 136·j, so three of them end by byte 434 of the 512-byte sector.
      size_t at = 26 + 136 * j;
      Put32(s, 8 + 4 * j, sums[first + j]);
      Put16(s, 0x14 + 2 * j, static_cast<uint16_t>(at));
      std::copy(entry.begin(), entry.end(), s.begin() + at);
    }
    ctx.Write(layout.codePageData[d], std::move(s));
  }
  for (size_t i = 0; i < infoSectors; ++i) {
    Bytes s(512, 0);
    size_t first = i * 31, count = std::min<size_t>(31, pages.size() - first);
    Put32(s, 0, kCodePageInfoMagic);
    Put32(s, 4, static_cast<uint32_t>(count));
    Put32(s, 8, static_cast<uint32_t>(first));
    // Info sectors chain through the field at 12, and the last one holds 0 there.
    Put32(s, 12, i + 1 < infoSectors ? info[i + 1] : 0);
    for (size_t j = 0; j < count; ++j) {
      size_t n = first + j, at = 16 + 16 * j;
      Put16(s, at, static_cast<uint16_t>(n));
      Put16(s, at + 2, pages[n]);
      Put32(s, at + 4, sums[n]);
      // Each record names the page's data sector and its index within it: page 4 lies in data
      // sector 1 at index 1.
      Put32(s, at + 8, layout.codePageData[n / 3]);
      Put16(s, at + 12, static_cast<uint16_t>(n % 3));
    }
    ctx.Write(info[i], std::move(s));
  }
}

void SetChecksums(Bytes& super, Bytes& spare) {
  // The superblock's sum is stored in the spare first, because that field is part of what the
  // spare's own sum covers. The spare's sum field is zeroed beforehand so that its old value does
  // not feed into the new one.
  Put32(spare, 0x2C, 0);
  Put32(spare, 0x28, Checksum(super));
  Put32(spare, 0x2C, Checksum(spare));
}

void WriteImage(const BuildContext& ctx, const Placement& placement) {
  int fd = open(placement.image.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + placement.image);
  struct stat st {};
  fstat(fd, &st);
  uint64_t base = uint64_t{placement.start} * 512;
  auto put = [&](uint64_t lsn, const uint8_t* data, size_t size) {
    // A short or failed write closes the descriptor before throwing.
    if (pwrite(fd, data, size, static_cast<off_t>(base + lsn * 512)) != static_cast<ssize_t>(size)) {
      close(fd);
      throw std::runtime_error("write failed on " + placement.image);
    }
  };
  // The size is checked before anything is written, so an image that is too small is left
  // untouched.
  if (static_cast<uint64_t>(st.st_size) < base + uint64_t{ctx.design.sectors} * 512) {
    close(fd);
    throw std::runtime_error("image too small for the volume: " + placement.image);
  }
  // std::map iteration writes the structures in ascending sector order.
  for (const auto& [lsn, bytes] : ctx.writes) put(lsn, bytes.data(), bytes.size());
  Bytes chunk(1 << 20);
  for (const DataRun& run : ctx.data) {
    uint64_t bytes = uint64_t{run.count} * 512;
    for (uint64_t done = 0; done < bytes; done += chunk.size()) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), bytes - done));
      uint64_t at = run.offset + done;
      // Bytes of a run past the file's size are zeroed. A 600-byte file in one 2-sector run gets
      // 600 bytes of pattern, so its second sector holds 88 bytes of pattern and 424 zeros.
      size_t live = at >= run.size ? 0 : static_cast<size_t>(std::min<uint64_t>(n, run.size - at));
      FillPattern(run.seed, at, chunk.data(), live);
      std::fill(chunk.begin() + live, chunk.begin() + n, 0);
      put(run.lsn + done / 512, chunk.data(), n);
    }
  }
  close(fd);
}

}  // namespace

Node File(const std::string& name, uint64_t size, uint32_t seed, int runs) {
  Node n;
  n.name = name;
  n.size = size;
  n.seed = seed;
  n.runs = runs;
  return n;
}

Node Dir(const std::string& name, std::vector<Node> children) {
  Node n;
  n.directory = true;
  n.name = name;
  n.children = std::move(children);
  return n;
}

Node Symlink(const std::string& name, const std::string& target, EaValueForm form) {
  Node n;
  n.name = name;
  n.eas.push_back(SymlinkEa(target, form));
  return n;
}

BuiltVolume BuildVolume(const VolumeDesign& design, const Placement& placement) {
  // The volume must have at least 2048 sectors and fewer than 0x80000000.
  if (design.sectors < 2048) throw std::runtime_error("volume too small");
  if (design.sectors >= 0x80000000u) throw std::runtime_error("volume too large");
  // Zero partitionSectors makes the partition exactly the size of the volume.
  uint32_t partition = placement.partitionSectors != 0 ? placement.partitionSectors : design.sectors;
  if (partition < design.sectors) throw std::runtime_error("volume larger than its partition");
  uint32_t bands = (design.sectors + kBandSectors - 1) / kBandSectors;
  // A partial last band must hold at least 8 sectors: 16,388 sectors leaves 4 and is refused.
  if (design.sectors % kBandSectors != 0 && design.sectors % kBandSectors < 8) {
    throw std::runtime_error("the last band needs at least 8 sectors");
  }

  BuildContext ctx(design);
  Counts& counts = ctx.result.counts;
  VolumeLayout& layout = ctx.result.layout;
  if (!design.codePages.empty()) {
    ctx.upper = UpperCaseTable(design.codePages.front());
    ctx.hasUpper = true;
  }

  const VolumeDesign::SystemPlaces& places = design.systemAt;
  // Fixed places first: the boot area, then the bitmap blocks of bands 1 and up.
  ctx.map.Take(0, 20, Use::System);
  layout.bandBitmaps.assign(bands, 0);
  // Band 0 has no fixed bitmap place, so its bitmap is taken after the bitmap list, at the cursor
  // or at the design's place.
  for (uint32_t k = 1; k < bands; ++k) {
    layout.bandBitmaps[k] = BandBitmapPlace(k, design.sectors);
    ctx.map.Take(layout.bandBitmaps[k], 4, Use::System);
  }
  // Each list entry is 4 bytes, so 512 bands fill 4 sectors; the list grows 4 sectors at a time.
  layout.bitmapListSectors = 4 * ((bands + 511) / 512);
  layout.bitmapList = TakeAt(ctx, places.bitmapList, layout.bitmapListSectors, Use::System);
  layout.bandBitmaps[0] = TakeAt(ctx, places.band0Bitmap, 4, Use::System);
  for (uint32_t bad : design.badSectors) {
    if (bad < 20) throw std::runtime_error("a bad sector in the boot area");
    ctx.map.Take(bad, 1, Use::Bad);
  }

  // The directory band about the middle, its bitmap and the root fnode beside it.
  uint32_t bandSize = design.dirBandSectors != 0 ? design.dirBandSectors : DirBandSize(design.sectors);
  if (bandSize % 4 != 0 || bandSize > 0x4000 || bandSize == 0) throw std::runtime_error("bad directory band size");
  // The band is centred and its start rounded down to a multiple of 4. For 100,000 sectors with a
  // 960-sector band, the search starts at 50,000 − 480 = 49,520.
  uint32_t bandFrom = design.dirBandStart != 0 ? design.dirBandStart : (design.sectors / 2 - bandSize / 2) & ~3u;
  ctx.bandFirst = ctx.map.Find(bandSize, bandFrom, 4);
  // Find may move past taken sectors, but a design that named a start must get exactly that start.
  if (design.dirBandStart != 0 && ctx.bandFirst != design.dirBandStart) throw std::runtime_error("directory band place taken");
  ctx.map.Take(ctx.bandFirst, bandSize, Use::DirBand);
  ctx.bandDirblks = bandSize / 4;
  ctx.bandUsed.assign(ctx.bandDirblks, false);
  layout.dirBandFirst = ctx.bandFirst;
  layout.dirBandLast = ctx.bandFirst + bandSize - 1;
  // The band's bitmap goes just after the band on a 4-sector boundary and the root fnode right
  // after the bitmap. Neither search moves the cursor.
  layout.dirBandBitmap = ctx.map.Alloc(4, Use::System, layout.dirBandLast + 1, 4);
  layout.rootFnode = ctx.map.Alloc(1, Use::Fnode, layout.dirBandBitmap + 4);

  // The other system structures at the start.
  layout.uidTable = TakeAt(ctx, places.uidTable, 8, Use::System);
  layout.hotfixMap = TakeAt(ctx, places.hotfixMap, 4, Use::System, 4);
  // One hotfix spare per 400 sectors up to 39,999 sectors, then 100, so 20,000 sectors get 50.
  counts.hotfixes = design.sectors > 39999 ? 100 : design.sectors / 400;
  for (uint32_t i = 0; i < counts.hotfixes; ++i) layout.hotfixSpares.push_back(TakeAt(ctx, places.hotfixSpares, 1, Use::System));
  if (design.spareDirblks > 100) throw std::runtime_error("at most 100 spare directory blocks");
  for (uint32_t i = 0; i < design.spareDirblks; ++i) layout.spareDirblks.push_back(TakeAt(ctx, places.spareDirblks, 4, Use::System, 4));
  if (design.badBlockList) {
    // One list block holds 511 bad sectors, and at least one block is made when a list is asked
    // for. 1,022 bad sectors need 2 blocks.
    size_t blocks = std::max<size_t>(1, (design.badSectors.size() + 510) / 511);
    for (size_t i = 0; i < blocks; ++i) layout.badBlockList.push_back(TakeAt(ctx, places.badBlockList, 4, Use::System, 4));
  } else if (!design.badSectors.empty()) {
    throw std::runtime_error("bad sectors need a bad-block list");
  }
  {
    // Code pages placed by the design are built there and the cursor is then returned, as with a
    // file's placeAt.
    const uint32_t resume = ctx.cursor;
    if (places.codePages != 0) ctx.cursor = places.codePages;
    BuildCodePages(ctx);
    if (places.codePages != 0) ctx.cursor = resume;
  }

  // The root fnode is passed as its own parent.
  BuildDirectory(ctx, design.root, layout.rootFnode, layout.rootFnode, ".");

  // Band bitmaps: a set bit for every free sector; sectors past the volume's end count as used.
  for (uint32_t k = 0; k < bands; ++k) {
    Bytes bits(2048, 0);
    for (uint32_t b = 0; b < kBandSectors; ++b) {
      uint64_t s = uint64_t{k} * kBandSectors + b;
      // Bits for sectors past the volume's end stay 0, so the tail of a partial last band reads as
      // used.
      if (s < design.sectors && ctx.map.at(static_cast<uint32_t>(s)) == Use::Free) bits[b / 8] |= 1 << (b % 8);
    }
    ctx.Write(layout.bandBitmaps[k], std::move(bits));
  }
  Bytes list(uint64_t{layout.bitmapListSectors} * 512, 0);
  for (uint32_t k = 0; k < bands; ++k) Put32(list, 4 * k, layout.bandBitmaps[k]);
  ctx.Write(layout.bitmapList, std::move(list));
  Bytes bandBits(2048, 0);
  for (uint32_t i = 0; i < ctx.bandDirblks; ++i) {
    if (!ctx.bandUsed[i]) bandBits[i / 8] |= 1 << (i % 8);
  }
  ctx.Write(layout.dirBandBitmap, std::move(bandBits));
  ctx.Write(layout.uidTable, Bytes(8 * 512, 0));
  Bytes hotfix(2048, 0);
  // The first entries, one per hotfix, stay zero, and the spare sectors follow them: with 50
  // hotfixes the spares fill entries 50 to 99.
  for (uint32_t i = 0; i < counts.hotfixes; ++i) Put32(hotfix, 4 * (counts.hotfixes + i), layout.hotfixSpares[i]);
  ctx.Write(layout.hotfixMap, std::move(hotfix));
  for (size_t b = 0; b < layout.badBlockList.size(); ++b) {
    Bytes block(2048, 0);
    // Blocks chain through their first word, and the bad sectors follow from word 1.
    Put32(block, 0, b + 1 < layout.badBlockList.size() ? layout.badBlockList[b + 1] : 0);
    for (size_t i = 0; i < 511 && b * 511 + i < design.badSectors.size(); ++i) {
      Put32(block, 4 * (i + 1), design.badSectors[b * 511 + i]);
    }
    ctx.Write(layout.badBlockList[b], std::move(block));
  }

  Bytes super(512, 0);
  Put32(super, 0x00, kSuperMagic1);
  Put32(super, 0x04, kSuperMagic2);
  super[0x08] = 2;
  super[0x09] = design.sectors > 0x800000 ? 3 : 2;
  Put32(super, 0x0C, layout.rootFnode);
  Put32(super, 0x10, design.sectors);
  Put32(super, 0x14, static_cast<uint32_t>(design.badSectors.size()));
  Put32(super, 0x18, layout.bitmapList);
  // Zero when the design asked for no bad-block list.
  Put32(super, 0x20, layout.badBlockList.empty() ? 0 : layout.badBlockList.front());
  Put32(super, 0x28, design.lastCheck);
  Put32(super, 0x2C, design.lastOptimize);
  Put32(super, 0x30, bandSize);
  Put32(super, 0x34, layout.dirBandFirst);
  Put32(super, 0x38, layout.dirBandLast);
  Put32(super, 0x3C, layout.dirBandBitmap);
  Put32(super, 0x60, layout.uidTable);

  Bytes spare(512, 0);
  Put32(spare, 0x00, kSpareMagic1);
  Put32(spare, 0x04, kSpareMagic2);
  Put32(spare, 0x0C, layout.hotfixMap);
  Put32(spare, 0x14, counts.hotfixes);
  Put32(spare, 0x18, design.spareDirblks);
  Put32(spare, 0x1C, design.spareDirblks);
  Put32(spare, 0x20, layout.codePageInfo);
  Put32(spare, 0x24, static_cast<uint32_t>(design.codePages.size()));
  for (size_t i = 0; i < layout.spareDirblks.size(); ++i) Put32(spare, 0x6C + 4 * i, layout.spareDirblks[i]);
  SetChecksums(super, spare);
  ctx.Write(16, std::move(super));
  ctx.Write(17, std::move(spare));

  Bytes boot(512, 0);
  const uint8_t jump[] = {0xEB, 0x4D, 0x90};
  std::copy(std::begin(jump), std::end(jump), boot.begin());
  std::memcpy(&boot[3], "OS2 20.0", 8);
  Put16(boot, 0x0B, 512);
  boot[0x0D] = 8;
  Put16(boot, 0x0E, 1);
  Put16(boot, 0x11, 512);
  boot[0x15] = 0xF8;
  Put16(boot, 0x18, placement.sectorsPerTrack);
  Put16(boot, 0x1A, placement.heads);
  // The boot record carries the partition's start and the partition size in sectors, which may
  // exceed the volume's.
  Put32(boot, 0x1C, placement.start);
  Put32(boot, 0x20, partition);
  boot[0x24] = 0x80;
  boot[0x26] = 0x28;
  Put32(boot, 0x27, design.serial);
  std::string label = design.label.substr(0, 11);
  label.resize(11, ' ');
  std::memcpy(&boot[0x2B], label.data(), 11);
  std::memcpy(&boot[0x36], "HPFS    ", 8);
  Put16(boot, 0x1FE, 0xAA55);
  ctx.Write(0, std::move(boot));

  counts.totalSects = design.sectors;
  // The whole directory band counts as system sectors, used dirblks or not.
  counts.systemSects = ctx.map.Count(Use::System) + ctx.map.Count(Use::DirBand);
  counts.bandDirblks = ctx.bandDirblks;
  counts.freeBandDirblks = static_cast<uint32_t>(std::count(ctx.bandUsed.begin(), ctx.bandUsed.end(), false));
  // Each used band dirblk is 4 sectors.
  counts.usedBandSects = 4 * (counts.bandDirblks - counts.freeBandDirblks);
  counts.dirblkSects = 4 * counts.dirblks;
  counts.dirblksOutsideBand = ctx.map.Count(Use::Dirblk) / 4;
  counts.fileSects = ctx.map.Count(Use::Data);
  counts.allocSects = ctx.map.Count(Use::Anode);
  counts.eaSects = ctx.map.Count(Use::EaData);
  counts.eaAllocSects = ctx.map.Count(Use::EaAnode);
  counts.badSects = ctx.map.Count(Use::Bad);
  counts.freeSects = ctx.map.Count(Use::Free);
  ctx.result.manifest.volume = {design.sectors, counts.freeSects, counts.bandDirblks, counts.freeBandDirblks};
  ctx.result.manifest.Sort();

  // Everything is laid out and counted before the first byte is written, so a design error thrown
  // earlier leaves the image as it was.
  WriteImage(ctx, placement);
  return std::move(ctx.result);
}

// Recomputes both checksums after a test edits sector 16 or 17, reading the two sectors as one
// 1024-byte piece. Only the spare is written back, because the spare alone holds the sums.
void RefreshChecksums(const std::string& image, uint32_t start) {
  int fd = open(image.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + image);
  Bytes both(1024);
  off_t at = static_cast<off_t>((uint64_t{start} + 16) * 512);
  // A short read still runs through the computation, but ok stays false, so nothing is written and
  // the call throws.
  bool ok = pread(fd, both.data(), both.size(), at) == 1024;
  Bytes super(both.begin(), both.begin() + 512), spare(both.begin() + 512, both.end());
  SetChecksums(super, spare);
  ok = ok && pwrite(fd, spare.data(), 512, at + 512) == 512;
  close(fd);
  if (!ok) throw std::runtime_error("cannot rewrite the checksums of " + image);
}

}  // namespace sorvane::hpfs_builder
