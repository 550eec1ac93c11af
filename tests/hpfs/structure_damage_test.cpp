// The damages of the structures the kernel's driver judges when it maps them (structure_damage.h), the
// engine's half: each answers our check's code for it and marks the partition check-failed, and the grow,
// the shrink and the move each refuse the volume with the same code, leaving the image byte for byte as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_resize.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs/structure_damage.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr uint32_t kRoomSects = 28000;  // behind the partition's start: a grow to 24,000 and a move by 4,000

TEST(StructureDamage, EachIsNamedByTheCheckAndRefusedByEveryChange) {
  TempDir dir;
  HpfsDisk good = BuildHpfsDisk(dir, "good", StructureDamageDesign());
  std::filesystem::resize_file(good.image, (uint64_t{good.start} + kRoomSects) * 512);
  {
    HpfsSession session(good);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk) << "the volume the damages are put into";
  }
  struct Operation {
    const char* what;
    std::function<int(pi*)> run;
  };
  const Operation operations[] = {
      {"check", [](pi* p) {
         HpfsCheckStats stats{};
         const int rc = CheckHpfs(p, &stats);
         EXPECT_NE(p->Flags & kPiCheckFailed, 0) << "the partition is marked check-failed";
         return rc;
       }},
      {"grow", [](pi* p) { return ResizeHpfs(p, 24000); }},
      {"shrink", [](pi* p) { return ResizeHpfs(p, 16384); }},
      {"move", [&good](pi* p) { return enMove(p, good.start + 4000); }},
  };
  for (const StructureDamage& d : StructureDamages()) {
    SCOPED_TRACE(d.name);
    HpfsDisk damaged = good;
    damaged.image = dir.File("damaged.img");
    CopyImage(good.image, damaged.image);
    d.make(VolumeEditor(damaged));
    const std::string digest = FileDigest(damaged.image);
    for (const Operation& op : operations) {
      SCOPED_TRACE(op.what);
      ResetUi();
      DiagnosticCapture log;
      HpfsSession session(damaged);
      ASSERT_EQ(session.openCode(), kOk);
      ASSERT_NE(session.partition(), nullptr);
      EXPECT_EQ(op.run(session.partition()), d.code) << log.text();
    }
    EXPECT_EQ(FileDigest(damaged.image), digest) << "a damaged volume was written to";
  }
}

}  // namespace
