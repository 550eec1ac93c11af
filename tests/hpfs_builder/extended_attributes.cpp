// Extended-attribute lists and values in every form: inside the fnode, in a run of sectors, in runs
// under an allocation sector; values inline or indirect.
#include <stdexcept>
#include <string>

#include "tests/hpfs_builder/build_context.h"

namespace sorvane::hpfs_builder {

namespace {

// Bits of an entry's flags byte: a run-held value sets kIndirect, a tree-held value sets kIndirect
// | kInTree, and ea.needed adds kNeeded.
constexpr uint8_t kIndirect = 0x01, kInTree = 0x02, kNeeded = 0x80;
// Or-ed into the first byte of the tree root's header, which marks that root as one whose parent
// is the fnode.
constexpr uint8_t kFnodeParent = 0x20;
// Largest list kept in the fnode: Auto picks the fnode up to this many bytes, and the Fnode form
// throws past it.
constexpr size_t kInsideRoom = 316;

Ea Value16(const char* name, uint16_t v, EaValueForm form) {
  Ea ea;
  ea.name = name;
  // Two bytes, low byte first: a mode of 0100640 (0x81A0) is stored as A0 81.
  ea.value = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  ea.form = form;
  return ea;
}

// Rounds up: 513 bytes take 2 sectors, and 0 bytes take 0.
uint32_t SectorsFor(size_t bytes) { return static_cast<uint32_t>((bytes + 511) / 512); }

// Writes `bytes` over the runs, zero-padded to whole sectors.
void WriteOverRuns(BuildContext& ctx, const std::vector<Run>& runs, const Bytes& bytes) {
  for (const Run& r : runs) {
    Bytes piece(static_cast<size_t>(r.count) * 512, 0);
    size_t from = static_cast<size_t>(r.logical) * 512;
    // A run's bytes start at its logical sector times 512; past the end of `bytes` the piece stays
    // zero, which pads the last sector.
    for (size_t i = 0; i < piece.size() && from + i < bytes.size(); ++i) piece[i] = bytes[from + i];
    ctx.Write(r.lsn, std::move(piece));
  }
}

// Puts `bytes` in `runs` runs under a new allocation sector whose parent is the fnode; answers it.
uint32_t StoreInTree(BuildContext& ctx, const Bytes& bytes, int runs, const TreeShape& shape, uint32_t fnodeLsn,
                     EaPlacement& p) {
  std::vector<Run> pieces = TakeRuns(ctx, SectorsFor(bytes.size()), runs, Use::EaData);
  WriteOverRuns(ctx, pieces, bytes);
  uint32_t root = ctx.Take(1, Use::EaAnode);
  // BuildAllocTree gets the data runs and the root's own LSN, and its root bytes become the body
  // of the sector written at root.
  TreeBuild tree = BuildAllocTree(ctx, pieces, false, root, shape, Use::EaAnode);
  tree.root[0] |= kFnodeParent;
  ctx.Write(root, AnodeSector(root, fnodeLsn, tree.root));
  // The root comes first in p.anodes and the lower allocation sectors follow; every data run is
  // added to p.runs as well.
  p.anodes.push_back(root);
  p.anodes.insert(p.anodes.end(), tree.anodes.begin(), tree.anodes.end());
  p.runs.insert(p.runs.end(), pieces.begin(), pieces.end());
  return root;
}

}  // namespace

Ea UidEa(uint16_t uid, EaValueForm form) { return Value16("UID", uid, form); }
Ea GidEa(uint16_t gid, EaValueForm form) { return Value16("GID", gid, form); }
Ea ModeEa(uint16_t mode, EaValueForm form) { return Value16("MODE", mode, form); }
Ea PatternEa(const std::string& name, size_t size, uint32_t seed, EaValueForm form, int runs) {
  Ea ea;
  ea.name = name;
  ea.value = Pattern(seed, size);
  ea.form = form;
  ea.runs = runs;
  return ea;
}

Ea SymlinkEa(const std::string& target, EaValueForm form, int runs) {
  Ea ea;
  ea.name = "SYMLINK";
  ea.value.assign(target.begin(), target.end());
  ea.form = form;
  ea.runs = runs;
  return ea;
}

// Each attribute becomes one list entry: flags, name length, a two-byte value length, the name, a
// zero byte, then the value. An indirect value is replaced in the list by 8 bytes: its real length
// and the LSN of its run or tree root.
EaPlacement PlaceEas(BuildContext& ctx, const Node& node, uint32_t fnodeLsn) {
  EaPlacement p;
  Bytes list;
  for (const Ea& ea : node.eas) {
    // The name length must fit one byte and the value length two, the widths of their fields in
    // the entry.
    if (ea.name.empty() || ea.name.size() > 255 || ea.value.size() > 0xFFFF) {
      throw std::runtime_error("attribute name or value out of range: " + ea.name);
    }
    uint8_t flags = ea.needed ? kNeeded : 0;
    Bytes value = ea.value;
    if (ea.form != EaValueForm::Inline) {
      if (ea.value.empty()) throw std::runtime_error("an indirect attribute needs a value: " + ea.name);
      uint32_t lsn;
      if (ea.form == EaValueForm::Run) {
        lsn = ctx.Take(SectorsFor(ea.value.size()), Use::EaData);
        Run run{0, SectorsFor(ea.value.size()), lsn};
        WriteOverRuns(ctx, {run}, ea.value);
        p.runs.push_back(run);
        flags |= kIndirect;
      } else {
        lsn = StoreInTree(ctx, ea.value, ea.runs, TreeShape{}, fnodeLsn, p);
        flags |= kIndirect | kInTree;
      }
      // A 2,000-byte Run value takes 4 sectors, while its list entry carries only the 8 bytes
      // built here.
      value.assign(8, 0);
      Put32(value, 0, static_cast<uint32_t>(ea.value.size()));
      Put32(value, 4, lsn);
    }
    list.push_back(flags);
    list.push_back(static_cast<uint8_t>(ea.name.size()));
    list.push_back(static_cast<uint8_t>(value.size()));
    list.push_back(static_cast<uint8_t>(value.size() >> 8));
    list.insert(list.end(), ea.name.begin(), ea.name.end());
    list.push_back(0);
    list.insert(list.end(), value.begin(), value.end());
    // direntSize adds 5 + name + the full value size even for indirect values; for an inline UID
    // that is 5 + 3 + 2 = 10.
    p.direntSize += static_cast<uint32_t>(5 + ea.name.size() + ea.value.size());
    if (ea.needed) ++p.needed;
  }
  // With no attributes, nothing is placed and p keeps its defaults.
  if (list.empty()) return p;

  EaListForm form = node.eaList;
  // Inline UID, GID and MODE entries take 10 + 10 + 11 = 31 bytes, so Auto keeps them in the
  // fnode.
  if (form == EaListForm::Auto) form = list.size() <= kInsideRoom ? EaListForm::Fnode : EaListForm::Run;
  switch (form) {
    case EaListForm::Fnode:
      if (list.size() > kInsideRoom) throw std::runtime_error("attribute list too long for the fnode");
      p.inside = list;
      break;
    case EaListForm::Run: {
      Run run{0, SectorsFor(list.size()), ctx.Take(SectorsFor(list.size()), Use::EaData)};
      WriteOverRuns(ctx, {run}, list);
      p.runs.push_back(run);
      p.outsideLsn = run.lsn;
      break;
    }
    default:
      // Only the Tree form reaches here, since Auto has been resolved above.
      p.outsideLsn = StoreInTree(ctx, list, node.eaListRuns, node.eaListShape, fnodeLsn, p);
      p.outsideTree = true;
      break;
  }
  // outsideSize is the list's length in bytes; a list in the fnode leaves it 0.
  if (form != EaListForm::Fnode) p.outsideSize = static_cast<uint32_t>(list.size());
  return p;
}

}  // namespace sorvane::hpfs_builder
