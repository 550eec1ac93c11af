// A directory's B-tree of directory blocks: entries in name order, every leaf at the same depth, the
// ".." entry first in the leftmost leaf, each block's last entry the end entry.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "tests/hpfs_builder/build_context.h"

namespace sorvane::hpfs_builder {

namespace {

constexpr uint32_t kDirblkMagic = 0x77E40AAE;
// A block is 2048 bytes, less its 20-byte header.
constexpr uint32_t kRoom = 2048 - 20;  // entry bytes in a directory block
constexpr uint8_t kFirst = 0x01, kDown = 0x04, kLast = 0x08, kNeedEa = 0x80;
constexpr uint8_t kDirectory = 0x10, kLongName = 0x40;

uint32_t EntrySize(size_t nameLength, bool down) {
  // For example, ".." (2 bytes) gives 33, rounded to 36. A down pointer adds 4 before rounding,
  // and that stays a plain +4 because 31 + name is rounded up to the same multiple of 4 either
  // way.
  return static_cast<uint32_t>((31 + nameLength + (down ? 4 : 0) + 3) & ~size_t{3});
}

bool NotDosChar(uint8_t c) { return c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']'; }

// Whether the name is not an 8.3 name: a base of 1 to 8 and an extension of at most 3 characters,
// one dot at most, none of + , ; = [ ].
bool LongName(const std::string& name) {
  // Without a dot, `dot` is npos, so the `i > dot` test never holds and only the base length
  // matters.
  size_t dot = name.find('.');
  size_t base = dot == std::string::npos ? name.size() : dot;
  if (base == 0 || base > 8) return true;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i != dot && (NotDosChar(static_cast<uint8_t>(name[i])) || (i > dot && name[i] == '.'))) return true;
  }
  // "README.TXT" is short. "a.b.c" (a second dot), ".x" (empty base) and "name.html" (4-character
  // extension) are long.
  return dot != std::string::npos && name.size() - dot - 1 > 3;
}

struct Item {
  const ChildEntry* child = nullptr;  // null: the ".." entry
  uint32_t size = 0;                  // without a down pointer
};

struct Block {
  std::vector<size_t> items;
  // For an internal block, the indices into `blocks` of its children, one more than its items.
  std::vector<size_t> kids;
  bool internal = false;
  uint32_t lsn = 0;
  uint32_t up = 0;
};

uint32_t TakeDirblk(BuildContext& ctx, bool outside) {
  if (!outside) {
    // Band slot i is the block at bandFirst + 4*i. When the band is full, or the directory asks to
    // stay outside it, a 4-aligned block is taken elsewhere.
    auto it = std::find(ctx.bandUsed.begin(), ctx.bandUsed.end(), false);
    if (it != ctx.bandUsed.end()) {
      *it = true;
      return ctx.bandFirst + 4 * static_cast<uint32_t>(it - ctx.bandUsed.begin());
    }
  }
  return ctx.Take(4, Use::Dirblk, 4);
}

}  // namespace

DirblkTree BuildDirblks(BuildContext& ctx, const Node& dir, uint32_t dirFnode, const std::vector<ChildEntry>& children) {
  // The ".." item takes index 0 with a 2-byte name. Sorting starts at index 1 because its null
  // child cannot be compared.
  std::vector<Item> items{{nullptr, EntrySize(2, false)}};
  for (const auto& c : children) items.push_back({&c, EntrySize(c.node->name.size(), false)});
  const UpperTable* table = ctx.hasUpper ? &ctx.upper : nullptr;
  std::sort(items.begin() + 1, items.end(), [table](const Item& a, const Item& b) {
    return CompareNames(a.child->node->name, b.child->node->name, table) < 0;
  });
  // Starting at 2, only children are compared. Neighbours equal after upper-casing would clash.
  for (size_t i = 2; i < items.size(); ++i) {
    if (CompareNames(items[i - 1].child->node->name, items[i].child->node->name, table) == 0) {
      throw std::runtime_error("names clash in a directory: " + items[i].child->path);
    }
  }

  // Bottom-up: each level splits its entries evenly over the fewest blocks that hold them, and the
  // entries between two blocks go up a level as the keys of the blocks below them.
  std::vector<Block> blocks;
  // `level` holds indices into `items` of the entries still to place at this level.
  std::vector<size_t> level(items.size());
  for (size_t i = 0; i < level.size(); ++i) level[i] = i;
  std::vector<size_t> below;
  bool internal = false;
  int depth = 0;
  size_t root = 0;
  while (true) {
    ++depth;
    size_t n = level.size(), m = 1;
    auto fits = [&](size_t count) {
      // m blocks send m-1 entries up as separators, and each block needs at least one of the rest.
      // With n=10 and m=3, 8 are spread as 3, 3 and 2.
      if (count > 1 && n - (count - 1) < count) return false;
      size_t base = (n - (count - 1)) / count, extra = (n - (count - 1)) % count, at = 0;
      for (size_t j = 0; j < count; ++j) {
        size_t k = base + (j < extra ? 1 : 0);
        if (dir.dirblkFill > 0 && k > static_cast<size_t>(dir.dirblkFill)) return false;
        // The end entry: a 1-byte name takes 32 bytes, or 36 with a down pointer. Internal entries
        // each add 4 more.
        uint32_t bytes = internal ? 36 : 32;
        for (size_t i = 0; i < k; ++i) bytes += items[level[at + i]].size + (internal ? 4 : 0);
        if (bytes > kRoom) return false;
        // The extra 1 skips the entry that goes up as a key.
        at += k + 1;
      }
      return true;
    };
    while (!fits(m)) {
      if (++m > n) throw std::runtime_error("directory entries do not fit directory blocks");
    }
    size_t base = (n - (m - 1)) / m, extra = (n - (m - 1)) % m, at = 0, kid = 0;
    std::vector<size_t> made, keys;
    for (size_t j = 0; j < m; ++j) {
      Block b;
      b.internal = internal;
      size_t k = base + (j < extra ? 1 : 0);
      b.items.assign(level.begin() + at, level.begin() + at + k);
      if (internal) {
        // Block j takes k+1 consecutive blocks of the level below. Between them sit its k entries,
        // each the key after its child.
        b.kids.assign(below.begin() + kid, below.begin() + kid + k + 1);
        kid += k + 1;
      }
      at += k;
      if (j + 1 < m) keys.push_back(level[at++]);
      made.push_back(blocks.size());
      blocks.push_back(std::move(b));
    }
    // A single block is the top, and its depth is the tree's depth.
    if (m == 1) {
      root = made[0];
      break;
    }
    level = keys;
    below = made;
    internal = true;
  }

  // Places from the top down, so that the top block comes first.
  DirblkTree tree;
  tree.depth = depth;
  // Breadth-first from the top, each child gets its parent's LSN as `up` before its own block is
  // taken.
  std::vector<size_t> order{root};
  blocks[root].up = dirFnode;
  for (size_t i = 0; i < order.size(); ++i) {
    Block& b = blocks[order[i]];
    b.lsn = TakeDirblk(ctx, dir.dirblksOutsideBand);
    for (size_t k : b.kids) {
      blocks[k].up = b.lsn;
      order.push_back(k);
    }
  }
  // Writing waits until every LSN is known, because entries carry their children's LSNs.
  for (size_t idx : order) {
    const Block& b = blocks[idx];
    Bytes d(2048, 0);
    Put32(d, 0, kDirblkMagic);
    d[8] = idx == root ? 1 : 0;
    Put32(d, 12, b.up);
    Put32(d, 16, b.lsn);
    uint32_t at = 20;
    auto entry = [&](const Item* item, uint32_t down, bool downFlag) {
      const ChildEntry* c = item != nullptr ? item->child : nullptr;
      // A null item is the end entry, named 0xFF. A null child is "..", named "\x01\x01", and it
      // points at the directory's own fnode and times.
      const std::string name = item == nullptr ? std::string(1, '\xFF') : c == nullptr ? std::string("\x01\x01") : c->node->name;
      uint32_t length = EntrySize(name.size(), downFlag);
      Put16(d, at, static_cast<uint16_t>(length));
      uint8_t flags = downFlag ? kDown : 0;
      if (item == nullptr) flags |= kLast;
      if (item != nullptr && c == nullptr) flags |= kFirst;
      if (c != nullptr && c->needEa) flags |= kNeedEa;
      d[at + 2] = flags;
      if (item != nullptr) {
        const Node& n = c != nullptr ? *c->node : dir;
        uint8_t attr = c != nullptr ? n.attributes : 0;
        if (n.directory) attr |= kDirectory;
        if (c != nullptr && LongName(n.name)) attr |= kLongName;
        d[at + 3] = attr;
        Put32(d, at + 4, c != nullptr ? c->fnode : dirFnode);
        Put32(d, at + 8, n.mtime);
        // The size is recorded only for files.
        Put32(d, at + 12, c != nullptr && !n.directory ? static_cast<uint32_t>(n.size) : 0);
        Put32(d, at + 16, n.atime);
        Put32(d, at + 20, n.ctime);
        Put32(d, at + 24, c != nullptr ? c->direntEaSize : 0);
      }
      d[at + 30] = static_cast<uint8_t>(name.size());
      std::copy(name.begin(), name.end(), d.begin() + at + 31);
      if (downFlag) Put32(d, at + length - 4, down);
      if (c != nullptr) {
        NodeLayout& layout = ctx.result.layout.nodes[c->path];
        layout.direntDirblk = b.lsn;
        layout.direntOffset = at;
      }
      at += length;
    };
    for (size_t i = 0; i < b.items.size(); ++i) {
      // Entry i points down to child i, whose names all sort before it; the end entry points to
      // the last child.
      entry(&items[b.items[i]], b.internal ? blocks[b.kids[i]].lsn : 0, b.internal);
    }
    entry(nullptr, b.internal ? blocks[b.kids.back()].lsn : 0, b.internal);
    // Offset 4 records the bytes used, header included.
    Put32(d, 4, at);
    ctx.Write(b.lsn, std::move(d));
    tree.dirblks.push_back(b.lsn);
  }
  return tree;
}

}  // namespace sorvane::hpfs_builder
