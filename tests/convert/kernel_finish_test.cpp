// kvsorvt finishing a conversion that a crash cut off after the old boot area was zeroed: nothing but the
// record in the KV sector knows the volume then. kvsorvt asks at start whether to finish the conversion;
// No leaves the disk as it was, Yes makes exactly the disk the uninterrupted conversion made, and the Linux
// kernel (check=strict) reads every path, size, content hash and extended attribute the FAT volume held.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/api/result_codes.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane;

uint8_t PartitionType(const std::string& image) { return ReadBytes(image, 446 + 4, 1)[0]; }

TEST(KernelReadsFinishedConversion, KvsorvtFinishesAConversionCutOffInsideItsWindow) {
  TempDir dir;
  const FatDisk disk = MakeFatDisk(dir.File("uninterrupted.img"), 20, 16, 0x06, "CUTOFF");
  MtoolsScript s(disk, dir);
  s.Put("::/README.TXT", PatternContent("readme", 900));
  s.Put("::/A long file name.text", PatternContent("long", 5000));
  s.Command("mmd", "::/DOCS");
  s.Command("mmd", "::/DOCS/DEEPER");
  for (int i = 0; i < 12; ++i) {
    s.Put("::/DOCS/Note number " + std::to_string(i) + ".txt", PatternContent("note" + std::to_string(i), 700 * i));
  }
  s.Put("::/DOCS/DEEPER/DATA.BIN", PatternContent("data", 70000));
  s.Put("::/EMPTY.TXT", "");
  s.Run();
  const Manifest before = ReadManifest(disk.image, disk.start);
  AttachEas(disk, {{"README  TXT", 1}, {"DOCS       ", 2}},
            {{1, EaList({{"UID", Le16Value(1000)}, {"GID", Le16Value(100)}, {"MODE", Le16Value(0100640), 0x80}})},
             {2, EaList({{"UID", Le16Value(7)}, {"GID", Le16Value(8)}})}});
  const std::map<std::string, KernelOverride> overrides = {{"/README.TXT", {1000, 100, 0100640, 0, "", ""}},
                                                           {"/DOCS", {7, 8, 0, 0, "", ""}}};
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    ASSERT_EQ(ConvertOnImage(disk.image), kOk);
    writes = recorder.landed();
  }
  const std::string converted = FileDigest(disk.image);

  // The crash: the partition took the in-progress type, the KV sector said the boot area is being
  // replaced, and both pieces of the old boot area after its first sector are zeros.
  const std::string cut = dir.File("cut.img");
  CopyImage(original, cut);
  size_t applied = 0;
  while (applied < writes.size() && PartitionType(cut) != 0x3C) {
    ApplyWrite(cut, writes[applied], writes[applied].count);
    ++applied;
  }
  ASSERT_LT(applied + 3, writes.size());
  for (const size_t end = applied + 3; applied < end; ++applied) ApplyWrite(cut, writes[applied], writes[applied].count);
  ASSERT_EQ(PartitionType(cut), 0x3C);
  ASSERT_EQ(ReadBytes(cut, (uint64_t{disk.start} + 1) * 512, 512), std::vector<uint8_t>(512, 0));

  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    const std::string image = dir.File(yes ? "yes.img" : "no.img");
    CopyImage(cut, image);
    const PipeResult run = RunWithInput({image}, std::string(yes ? "Y" : "N") + "\r1\rX\n", 60000);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("A conversion was cut off before it was finished: Partition starting at " +
                           std::to_string(disk.start) + " on " + image + "."),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("Finish the conversion now? (Y/N)"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("The interrupted conversion of Partition starting at " + std::to_string(disk.start) + " on " +
                           image + " is finished.") != std::string::npos,
              yes)
        << run.Out;
    if (!yes) {
      EXPECT_EQ(FileDigest(image), FileDigest(cut)) << "No wrote to the disk";
      continue;
    }
    ExpectTableVerifies(image);
    EXPECT_EQ(PartitionType(image), 0x07);
    EXPECT_EQ(FileDigest(image), converted) << "finishing gave another disk than the uninterrupted conversion";
    EXPECT_EQ(CheckConvertedVolume(image), kOk);
    const std::vector<kernel_oracle::VolumeResult> results =
        kernel_oracle::RunKernel({{"finished", image, disk.start, disk.count - 1, ""}});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok()) << results[0].Describe();
    EXPECT_EQ(ConvertedDifferences(before, results[0].manifest, overrides), "");
  }
}

}  // namespace
