#include "tests/hpfs/hpfs_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/hpfs_builder/disk.h"

using namespace sorvane::hpfs_builder;

HpfsDisk BuildHpfsDisk(const TempDir& dir, const std::string& name, const VolumeSpec& spec, uint32_t start) {
  HpfsDisk disk;
  disk.image = dir.File(name + ".img");
  disk.start = start < 63 ? 63 : start;
  disk.sectors = spec.sectors;
  disk.built = BuildDisk(spec, disk.image, disk.start, true);
  return disk;
}

HpfsDisk BuildHpfsShape(const TempDir& dir, const std::string& shapeName) {
  const Shape& s = StandardShape(shapeName);
  return BuildHpfsDisk(dir, shapeName, s.spec, s.start);
}

HpfsDisk AdoptHpfsImage(const std::string& image, uint32_t start, uint32_t sectors) {
  HpfsDisk disk;
  disk.image = image;
  disk.start = start;
  disk.sectors = sectors;
  if (start < 63) {
    // No room for a table in front: the volume moves to sector 63 of a new image.
    disk.image = image + ".disk";
    disk.start = 63;
    MakeImage(disk.image, uint64_t{disk.start} + sectors + 64);
    RunShell("dd if=" + Quote(image) + " of=" + Quote(disk.image) + " bs=512 skip=" + std::to_string(start) +
             " seek=63 count=" + std::to_string(sectors) + " conv=notrunc,sparse status=none");
  }
  WriteMbr(disk.image, disk.start, sectors);
  return disk;
}

// The builder's tables are not cylinder-aligned; the engine is told to take them as they are.
HpfsSession::HpfsSession(const HpfsDisk& disk) : engine_({disk.image, "/IPE"}) {
  if (engine_.openCode() != 0) return;
  for (pi* p : engine_.all(0)) {
    if (p->StartSect == disk.start && p->FsKind == kKindHpfs) partition_ = p;
  }
}

int CheckHpfs(pi* p, HpfsCheckStats* stats) {
  HpfsVolumeState volume;
  return CheckHpfsVolume(p, &volume, stats);
}

std::string StatsDifferences(const HpfsCheckStats& s, const Counts& c) {
  std::ostringstream out;
  auto compare = [&out](const char* what, uint64_t ours, uint64_t builders) {
    if (ours != builders) out << what << ": check " << ours << ", builder " << builders << "\n";
  };
  compare("total sectors", s.TotalSects, c.totalSects);
  compare("system sectors", s.SystemSects, c.systemSects);
  compare("used band sectors", s.UsedBandSects, c.usedBandSects);
  compare("dirblk sectors", s.DirblkSects, c.dirblkSects);
  compare("directories", s.Dirs, c.dirs);
  compare("files", s.Files, c.files);
  compare("file bytes", s.FileBytes, c.fileBytes);
  compare("file sectors", s.FileSects, c.fileSects);
  compare("allocation sectors", s.AllocSects, c.allocSects);
  compare("attribute sectors", s.EaSects, c.eaSects);
  compare("attribute allocation sectors", s.EaAllocSects, c.eaAllocSects);
  compare("bad sectors", s.BadSects, c.badSects);
  compare("free sectors", static_cast<uint64_t>(s.FreeSects) + s.ReserveSects, c.freeSects);
  return out.str();
}
