// The disks of the layout table: one plan of partitions laid out four ways, as fdisk in cylinders and as
// sfdisk in sectors lay out disks, each with a primary and three logical FAT volumes made by mkfs.fat,
// files put there by mtools, and free space on both sides of every partition:
//   P1 primary        [2u, 5u)     free [0, 2u) before it and [5u, 8u) after it
//   extended          [8u, 30u)    free [30u, 32u) after it
//     L1 first        [8u, 11u)    its EPBR on the extended partition's first sector
//     L2 middle       [13u, 16u)   free [11u, 13u) and [16u, 19u) around it
//     L3 last         [19u, 22u)   free [22u, 30u) inside the extended partition
// u is the layout's unit, about as far as the table's changes move or resize a partition; where a layout
// puts a logical partition's EPBR and its first sector around those marks is the layout's own. Test-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

enum class Layout {
  CylinderGrid,  // fdisk -c=dos -u=cylinders, 16 heads: every logical partition one track after its EPBR
  Sfdisk1MiB,    // sfdisk in sectors at 1 MiB alignment: later EPBRs 2,048 sectors before their volumes
  SfdiskOffGrid, // sfdisk in sectors, every start at 63k - 1: later EPBRs one sector before their volumes
  Heads255,      // sfdisk in sectors on the cylinders of 255 heads: later EPBRs one sector before their volumes
};
const char* LayoutName(Layout layout);

// What a disk of a layout holds besides the plan above.
enum class Variant {
  Plain,
  EmptyFirstEpbr,  // L1 taken out of the first EPBR, which keeps only its link: the extended partition
                   // begins with free space
  HpfsL1,          // L1 converted to HPFS by the engine
  HpfsL2,          // L2 converted to HPFS by the engine
};

struct Place {
  uint32_t start = 0, size = 0;
  uint64_t End() const { return uint64_t{start} + size; }
};

struct LayoutPlan {
  Layout layout;
  uint32_t unit;
  uint32_t diskSects;
  Place p1, ext, l1, l2, l3;
  uint32_t heads;  // the engine's geometry: 63 sectors a track and this many heads
};
LayoutPlan PlanOf(Layout layout);

// A volume of a built disk and what it holds, named "P1", "L1" ...
struct LayoutVolume {
  std::string name;
  Place place;
  Manifest files;  // as mtools read it back when the disk was made
};

struct LayoutDisk {
  LayoutPlan plan;
  Variant variant = Variant::Plain;
  std::string image;
  std::vector<LayoutVolume> volumes;  // in the order of their first sectors
  const LayoutVolume& Named(const std::string& name) const;
};

// Builds the disk in dir (the plain disk first, then the variant's change to it).
LayoutDisk BuildLayoutDisk(const TempDir& dir, Layout layout, Variant variant);
