// The check, the information and the listed usage of every form of volume the builder makes: the check
// passes, every figure it counts equals the builder's own count of what it wrote, the information and the
// partition's usage agree with the figures Linux reports for the volume, and nothing is written.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "engine/hpfs/hpfs_check_info.h"
#include "engine/hpfs/hpfs_usage.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane::hpfs_builder;

// The parameter is the name of a standard shape, so one test instance runs for each volume form
// the builder offers.
class BuilderShapes : public testing::TestWithParam<std::string> {};

TEST_P(BuilderShapes, CheckAndInformationAgreeWithTheBuilder) {
  const Shape& shape = StandardShape(GetParam());
  TempDir dir;
  const HpfsDisk disk = BuildHpfsShape(dir, GetParam());
  const Counts& counts = disk.built.counts;
  const VolumeFigures& figures = disk.built.manifest.volume;
  // Held for the whole test; the last expectation requires its list of writes to be empty.
  WriteRecorder writes;
  HpfsSession session(disk);
  ASSERT_EQ(session.openCode(), kOk);
  pi* p = session.partition();
  ASSERT_NE(p, nullptr);

  // The partition list: free sectors less the reserve, and the offered commands.
  const uint32_t reserve = HpfsReserveSects(disk.sectors);
  // The listed free count subtracts the engine's reserve and stops at zero. With 5,000 free and a
  // reserve of 6,000 it lists 0 instead of wrapping around.
  EXPECT_EQ(p->FreeSects, figures.freeSectors > reserve ? figures.freeSectors - reserve : 0);
  EXPECT_EQ(p->UsedSects, p->NumSects - p->FreeSects);
  // Before a check the count is an estimate: the used band dirblks plus one, times 22. Ten used
  // dirblks give 11 × 22 = 242.
  EXPECT_EQ(p->FileCount, (figures.bandDirblks - figures.freeBandDirblks + 1) * 22) << "the estimate of the scan";
  EXPECT_EQ(p->OpsAllowed, kOpCheck | kOpInfo | kOpMove | kOpResize);
  EXPECT_EQ(p->Flags & kPiCheckFailed, 0);

  HpfsInfo info{};
  ASSERT_EQ(GetHpfsInfo(p, &info), kOk);
  EXPECT_EQ(info.VolumeSects, figures.sectors);
  EXPECT_EQ(info.TotalSects, p->NumSects);
  EXPECT_EQ(info.FreeSects, p->FreeSects);
  EXPECT_EQ(info.BadSects, counts.badSects);
  EXPECT_EQ(info.UsedSects, info.VolumeSects - info.BadSects - info.FreeSects);
  EXPECT_EQ(info.TotalDirblks, figures.bandDirblks);
  EXPECT_EQ(info.FreeDirblks, figures.freeBandDirblks);
  // Each band dirblk is 4 sectors, so the band's inclusive span is four times their count.
  EXPECT_EQ(info.DirBandLast - info.DirBandFirst + 1, 4 * figures.bandDirblks);
  EXPECT_EQ(info.SpareDirblks, shape.design.spareDirblks);
  EXPECT_EQ(info.SpareDirblksUsed, 0u);
  EXPECT_EQ(info.HotFixesMax, counts.hotfixes);
  EXPECT_EQ(info.HotFixesUsed, 0u);
  // Expects the same rule the builder uses when it writes the version byte: 3 only above 0x800000
  // sectors.
  EXPECT_EQ(info.Version, figures.sectors > 0x800000 ? 3 : 2);
  EXPECT_EQ(info.Status, 0x10u) << "a cleanly shut down volume is not active";
  // Each stamp is compared with the UTC calendar date of the design's seconds. Year counts from
  // 1970 and Month from 0, the same base as tm_mon. A zero time must give Day 0.
  for (auto [seconds, stamp] : {std::pair{shape.design.lastCheck, info.LastChkdsk}, {shape.design.lastOptimize, info.LastOptimize}}) {
    if (seconds == 0) {
      EXPECT_EQ(stamp.Day, 0) << "never";
      continue;
    }
    const std::time_t t = seconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    EXPECT_EQ(stamp.Year + 1970, utc.tm_year + 1900);
    EXPECT_EQ(stamp.Month, utc.tm_mon);
    EXPECT_EQ(stamp.Day, utc.tm_mday);
  }

  DiagnosticCapture log;
  HpfsCheckStats stats{};
  // Timed on a monotonic clock, so the 10-second bound is not upset by changes to the wall clock.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(CheckHpfs(p, &stats), kOk) << log.text();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(StatsDifferences(stats, counts), "");
  EXPECT_EQ(stats.Dirs, disk.built.manifest.Directories());
  EXPECT_EQ(stats.Files, disk.built.manifest.Files());
  EXPECT_EQ(stats.FileBytes, disk.built.manifest.FileBytes());
  // A passed check replaces the earlier estimate with the counted files plus directories.
  EXPECT_EQ(p->FileCount, stats.Files + stats.Dirs) << "a passed check keeps the true count";
  EXPECT_LT(seconds, 10.0);

  HpfsCheckResult result{};
  ASSERT_EQ(GetHpfsCheckInfo(p, &result), kOk);
  // Used, free and bad sectors must add up to the total with nothing left over.
  EXPECT_EQ(result.SectsUsed + result.SectsFree + result.SectsBad, result.SectsTotal);
  // Compared in 64 bits because a volume of 8,388,608 sectors or more holds over 4 GiB, which a
  // 32-bit byte count could not express.
  EXPECT_EQ(result.BytesTotal, uint64_t{figures.sectors} * 512) << "byte counts of large volumes too";
  EXPECT_TRUE(writes.writes().empty()) << "the check or the information wrote to the disk";
}

std::vector<std::string> ShapeNames() {
  std::vector<std::string> names;
  for (const Shape& s : StandardShapes()) names.push_back(s.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(All, BuilderShapes, testing::ValuesIn(ShapeNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so every
                           // other character becomes '_'. The cast to unsigned char keeps isalnum
                           // defined for bytes above 127.
                           for (char c : info.param) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
