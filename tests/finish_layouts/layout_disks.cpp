#include "tests/finish_layouts/layout_disks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr uint32_t kCyl16 = 16 * 63, kCyl255 = 255 * 63;
constexpr uint8_t kFat12Type = 0x01, kFat16Type = 0x06;

// The plan in units: every first sector at its mark moved by shift, a logical partition's by its gap more
// (the first one's and the later ones' may differ); every partition ends at a mark moved by shift.
LayoutPlan Marked(Layout layout, uint32_t u, int shift, uint32_t firstGap, uint32_t laterGap, uint32_t heads) {
  const auto at = [&](uint32_t mark, uint32_t gap, uint32_t units) {
    return Place{static_cast<uint32_t>(static_cast<int64_t>(mark) * u + shift) + gap, units * u - gap};
  };
  LayoutPlan plan{layout, u, 32 * u, at(2, 0, 3), at(8, 0, 22), at(8, firstGap, 3), at(13, laterGap, 3),
                  at(19, laterGap, 3), heads};
  return plan;
}

// A FAT volume's shape: FAT16 of one-sector clusters; or FAT12 of about 3,000 clusters with one FAT and a
// two-sector root, unaligned, so that its data begin below sector 20 (a conversion then empties clusters
// there first).
void MakeVolume(const std::string& image, const Place& place, bool fat12, const std::string& label) {
  if (!fat12) {
    MkfsFat(image, place.start, place.size, 16, label, "-s 1");
    return;
  }
  const uint32_t perCluster = place.size / 4 > 3500 ? 16 : 4;
  // Unaligned at an odd first sector, mkfs.fat makes the volume a sector larger than the blocks it is given.
  MkfsFat(image, place.start, place.size - place.start % 2, 12, label,
          "-s " + std::to_string(perCluster) + " -f 1 -r 32 -a");
}

// A few files, a few hundred KB in all, in a directory and one below it, one of them fragmented and one
// with a long name.
void PutFiles(const TempDir& dir, const std::string& image, const Place& place, const std::string& name) {
  const FatDisk disk{image, place.start, place.size};
  MtoolsScript s(disk, dir);
  s.Put("::/README.TXT", PatternContent(name + "readme", 3000));
  s.Command("mmd", "::/DATA");
  s.Command("mmd", "::/DATA/SUB");
  s.Put("::/DATA/ALPHA.BIN", PatternContent(name + "alpha", 180000));
  s.Put("::/DATA/HOLE.BIN", PatternContent(name + "hole", 40000));
  s.Put("::/DATA/BETA.BIN", PatternContent(name + "beta", 120000));
  s.Put("::/DATA/Long name file.txt", PatternContent(name + "long", 9000));
  s.Put("::/DATA/SUB/GAMMA.BIN", PatternContent(name + "gamma", 60000));
  s.Command("mdel", "::/DATA/HOLE.BIN");
  // Into the hole and on behind GAMMA.BIN.
  s.Put("::/DATA/SUB/DELTA.BIN", PatternContent(name + "delta", 100000));
  s.Run();
}

void Partition(const LayoutPlan& plan, const std::string& image) {
  if (plan.layout == Layout::CylinderGrid) {
    const auto cylinders = [](char kind, const Place& p, uint8_t type) {
      return CylPartition{kind, p.start / kCyl16, static_cast<uint32_t>(p.End() / kCyl16) - 1, type};
    };
    FdiskClassic(image, 16, 63,
                 {cylinders('p', plan.p1, kFat16Type), cylinders('e', plan.ext, 0x05),
                  cylinders('l', plan.l1, kFat12Type), cylinders('l', plan.l2, kFat12Type),
                  cylinders('l', plan.l3, kFat16Type)});
    return;
  }
  std::ostringstream script;
  const auto line = [&](const Place& p, int type) {
    script << "start=" << p.start << ", size=" << p.size << ", type=" << std::hex << type << std::dec << "\n";
  };
  script << "label: dos\n";
  line(plan.p1, kFat16Type);
  line(plan.ext, 0x05);
  line(plan.l1, kFat12Type);
  line(plan.l2, kFat12Type);
  line(plan.l3, kFat16Type);
  RunShell("printf '%s' " + Quote(script.str()) + " | sfdisk -q " + Quote(image));
}

// The engine converts the volume at start to HPFS, as the user would.
void ConvertWithEngine(const LayoutDisk& disk, uint32_t start) {
  ResetUi();
  EngineSession engine({disk.image, "/IPE"});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = nullptr;
  for (pi* q : engine.all(0)) {
    if (q->StartSect == start && q->FsKind == kKindFat) p = q;
  }
  ASSERT_NE(p, nullptr) << "no FAT volume listed at " << start;
  ConvertOptions options{7, 2};
  ASSERT_EQ(enConvert(p, &options), kOk);
}

}  // namespace

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::CylinderGrid: return "CylinderGrid";
    case Layout::Sfdisk1MiB: return "Sfdisk1MiB";
    case Layout::SfdiskOffGrid: return "SfdiskOffGrid";
    case Layout::Heads255: return "Heads255";
  }
  return "?";
}

LayoutPlan PlanOf(Layout layout) {
  switch (layout) {
    case Layout::CylinderGrid:
      // Four cylinders a unit. fdisk puts the first logical partition a track into the extended partition,
      // and the others at their cylinder's start with their EPBR in the track before.
      return Marked(layout, 4 * kCyl16, 0, 63, 63, 16);
    case Layout::Sfdisk1MiB:
      // 2 MiB a unit: the first logical partition 1 MiB into the extended partition, the others on a mark.
      // The table gives no geometry: 16 heads, as the BIOS translates a disk of 64 MiB.
      return Marked(layout, 4096, 0, 2048, 0, 16);
    case Layout::SfdiskOffGrid:
      // 64 tracks a unit, every start one sector before a track's start; 16 heads as above.
      return Marked(layout, 64 * 63, -1, 63, 0, 16);
    case Layout::Heads255:
      // A cylinder of 255 heads a unit; a logical partition one track into its cylinder. The entries end on
      // cylinders of 255 heads, which the engine reads the geometry from.
      return Marked(layout, kCyl255, 0, 63, 63, 255);
  }
  return {};
}

const LayoutVolume& LayoutDisk::Named(const std::string& name) const {
  for (const LayoutVolume& v : volumes) {
    if (v.name == name) return v;
  }
  ADD_FAILURE() << "no volume " << name;
  return volumes.front();
}

LayoutDisk BuildLayoutDisk(const TempDir& dir, Layout layout, Variant variant) {
  LayoutDisk disk;
  disk.plan = PlanOf(layout);
  disk.variant = variant;
  disk.image = dir.File(std::string(LayoutName(layout)) + ".img");
  MakeSparseImage(disk.image, uint64_t{disk.plan.diskSects} * 512);
  Partition(disk.plan, disk.image);
  // The places as the tool laid them out.
  Place* const numbered[] = {nullptr, &disk.plan.p1, &disk.plan.ext, nullptr, nullptr,
                             &disk.plan.l1, &disk.plan.l2, &disk.plan.l3};
  for (const DumpEntry& e : SfdiskDump(disk.image)) {
    EXPECT_LT(e.number, 8) << "a partition the plan does not have";
    if (e.number < 8 && numbered[e.number] != nullptr) {
      *numbered[e.number] = Place{static_cast<uint32_t>(e.start), static_cast<uint32_t>(e.size)};
    }
  }
  const LayoutPlan& plan = disk.plan;
  const std::vector<std::pair<std::string, Place>> places = {{"P1", plan.p1}, {"L1", plan.l1}, {"L2", plan.l2},
                                                             {"L3", plan.l3}};
  for (const auto& [name, place] : places) {
    MakeVolume(disk.image, place, name == "L1" || name == "L2", name + "VOL");
    PutFiles(dir, disk.image, place, name);
    disk.volumes.push_back({name, place, ReadManifest(disk.image, place.start)});
  }
  if (variant == Variant::EmptyFirstEpbr) {
    // The first EPBR's first slot emptied; its link to L2's EPBR stays.
    WriteBytes(disk.image, uint64_t{plan.ext.start} * 512 + 446, std::vector<uint8_t>(16, 0));
    std::erase_if(disk.volumes, [](const LayoutVolume& v) { return v.name == "L1"; });
  }
  if (variant == Variant::HpfsL1) ConvertWithEngine(disk, plan.l1.start);
  if (variant == Variant::HpfsL2) ConvertWithEngine(disk, plan.l2.start);
  return disk;
}
