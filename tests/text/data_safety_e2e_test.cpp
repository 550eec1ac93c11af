// kvsorvt on disks made by fdisk, mkfs.fat and mtools in shapes that once lost data: an empty extended
// partition whose start is moved to its end, a chain of extended boot records cut by a record without its
// signature, a FAT volume whose boot sector lost its signature. After every run the table must verify with
// sfdisk -V, and every volume must pass fsck.fat -n and read back file for file through mtools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/base/le.h"
#include "engine/recovery/finish_record.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/raw_fat.h"
#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"
#include "tests/support/verifier.h"

namespace {

constexpr uint32_t kCyl = 16 * 63;
constexpr uint64_t kDiskBytes = 64ull * 1024 * 1024;  // 130 cylinders

struct Volume {
  uint32_t Start, Size;
  int Bits;
  const char* Label;
};

void MakeVolume(const std::string& image, const Volume& v) {
  MkfsFat(image, v.Start, v.Size, v.Bits, v.Label);
  PutFile(image, v.Start, "README.TXT", std::string("Volume ") + v.Label + "\r\n");
  MakeDir(image, v.Start, "DOCS");
  PutFile(image, v.Start, "DOCS/Long file name.txt", std::string(7000, v.Label[0]));
}

std::vector<Manifest> Manifests(const std::string& image, const std::vector<Volume>& volumes) {
  std::vector<Manifest> manifests;
  for (const Volume& v : volumes) manifests.push_back(ReadManifest(image, v.Start));
  return manifests;
}

void ExpectAllIntact(const std::string& image, const std::vector<Volume>& volumes, const std::vector<Manifest>& before) {
  ExpectTableVerifies(image);
  for (size_t i = 0; i < volumes.size(); ++i) ExpectVolumeIntact(image, volumes[i].Start, volumes[i].Size, before[i]);
}

// SHA-256 of the sectors [first, first + count) of the image.
std::string SectorsDigest(const std::string& image, uint64_t first, uint64_t count) {
  Sha256 sha;
  const std::vector<uint8_t> bytes = ReadBytes(image, first * 512, count * 512);
  sha.Update(bytes.data(), bytes.size());
  return sha.HexDigest();
}

const DumpEntry* EntryNumbered(const std::vector<DumpEntry>& dump, int number) {
  for (const DumpEntry& e : dump) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

// The left boundary of an extended partition without any logical partition, moved as far right as the
// dialogue lets it go. Its first EPBR is then written at the new start: the limits must keep at least one
// cylinder, so that it never lands on the partition or the free space behind.
TEST(DataSafety, LeftBoundaryOfAnEmptyExtendedPartitionKeepsOneCylinder) {
  struct Case {
    const char* Name;
    bool PartitionBehind;
    std::string Answers;  // to the size prompt
    bool Refused;         // the first answer is out of range
  };
  const Case cases[] = {
      {"zero, then the smallest size offered", true, "0\r0.5\r", true},
      {"a size the grid once rounded to nothing", true, "0.2\r0.7\r", true},
      {"zero with free space behind", false, "0\r0.5\r", true},
  };
  const Volume first{63, 20 * kCyl - 63, 16, "FIRST"};
  const Volume behind{60 * kCyl, 20 * kCyl, 16, "BEHIND"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string image = dir.File("empty-extended.img");
    MakeSparseImage(image, kDiskBytes);
    std::vector<CylPartition> parts = {{'p', 0, 19, 0x06, true}, {'e', 20, 59}};
    std::vector<Volume> volumes = {first};
    if (c.PartitionBehind) {
      parts.push_back({'p', 60, 79, 0x06});
      volumes.push_back(behind);
    }
    FdiskClassic(image, 16, 63, parts);
    for (const Volume& v : volumes) MakeVolume(image, v);
    const std::vector<Manifest> before = Manifests(image, volumes);
    const std::string outsideBefore = SectorsDigest(image, 60 * kCyl, kDiskBytes / 512 - 60 * kCyl);
    const std::string betweenBefore = SectorsDigest(image, 1, 20 * kCyl - 1);

    const PipeResult run = RunWithInput({image}, "2\rS\n" + c.Answers + "R\r \nX\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(run.Out.find("Valid range: 0.5 - 19.7 (MB)"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("Size not in range") != std::string::npos, c.Refused) << run.Out;
    EXPECT_NE(run.Out.find("New Size will be 0.5 MB"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;

    const std::vector<DumpEntry> dump = SfdiskDump(image);
    const DumpEntry* ext = EntryNumbered(dump, 2);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->start, 59u * kCyl);
    EXPECT_EQ(ext->size, kCyl);
    ExpectAllIntact(image, volumes, before);
    EXPECT_EQ(SectorsDigest(image, 60 * kCyl, kDiskBytes / 512 - 60 * kCyl), outsideBefore)
        << "a sector behind the extended partition was written";
    EXPECT_EQ(SectorsDigest(image, 1, 20 * kCyl - 1), betweenBefore);
  }
}

// Three logical partitions, the second one's EPBR without its signature. The chain is cut there: a table
// error without IPE; with IPE the rest of the extended partition is listed as occupied and the extended
// partition cannot shrink across the partitions behind the cut, while what does not reach it still works.
TEST(DataSafety, EpbrWithoutItsSignatureCutsTheChain) {
  TempDir dir;
  const std::string image = dir.File("cut-chain.img");
  MakeSparseImage(image, kDiskBytes);
  FdiskClassic(image, 16, 63,
               {{'p', 0, 19, 0x06, true}, {'e', 20, 109}, {'l', 20, 39, 0x06}, {'l', 40, 59, 0x06},
                {'l', 60, 79, 0x06}});
  const std::vector<Volume> volumes = {{63, 20 * kCyl - 63, 16, "FIRST"},
                                       {20 * kCyl + 63, 20 * kCyl - 63, 16, "LOGIC5"},
                                       {40 * kCyl + 63, 20 * kCyl - 63, 16, "LOGIC6"},
                                       {60 * kCyl + 63, 20 * kCyl - 63, 16, "LOGIC7"}};
  for (const Volume& v : volumes) MakeVolume(image, v);
  const std::vector<Manifest> before = Manifests(image, volumes);
  const std::vector<DumpEntry> table = SfdiskDump(image);
  const uint64_t signature = uint64_t{40} * kCyl * 512 + 510;
  WriteBytes(image, signature, {0, 0});
  const std::string damaged = FileDigest(image);

  PipeResult run = RunWithInput({image}, "X\n");
  EXPECT_NE(run.Err.find("ERROR #100"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Enter a partition number"), std::string::npos) << "a damaged table was offered";
  EXPECT_EQ(FileDigest(image), damaged);

  // With IPE: the held rest is listed, and the extended partition may not shrink across it.
  run = RunWithInput({image, "/IPE"}, "2\rR\n14.8\rC\rX\n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Out.find(" 4 -     #:                 Unknown                  34.5       34.5        0.0"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("Free Space               34.5"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Valid range: 44.3 - 54.2 (MB)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Size not in range"), std::string::npos) << run.Out;
  EXPECT_EQ(FileDigest(image), damaged);
  // Growing it reaches nothing behind the cut.
  run = RunWithInput({image, "/IPE"}, "2\rR\n54.2\rR\r \nX\n");
  EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;

  // The signature put back, every partition is where it was and every volume whole.
  WriteBytes(image, signature, {0x55, 0xAA});
  std::vector<DumpEntry> expected = table;
  for (DumpEntry& e : expected) {
    if (e.number == 2) e.size = 130 * kCyl - e.start;  // to the disk's end
  }
  const std::vector<DumpEntry> after = SfdiskDump(image);
  ASSERT_EQ(after.size(), expected.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].number, expected[i].number);
    EXPECT_EQ(after[i].start, expected[i].start) << after[i].number;
    EXPECT_EQ(after[i].size, expected[i].size) << after[i].number;
  }
  ExpectAllIntact(image, volumes, before);
}

// The smallest size the resize dialogue of partition row offers, in megabytes as shown.
std::string SmallestOffered(const std::string& image, const char* row) {
  const PipeResult run = RunWithInput({image}, std::string(row) + "\rR\nC\rX\n");
  const std::string marker = "Valid range: ";
  const size_t at = run.Out.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << run.Out;
    return "";
  }
  return run.Out.substr(at + marker.size(), run.Out.find(" - ", at) - at - marker.size());
}

// A FAT volume whose boot sector lost its signature: other systems still read it, so it lists, moves and
// resizes as the FAT volume it is, with every file kept.
TEST(DataSafety, FatVolumeWithoutItsBootSignatureKeepsItsFiles) {
  struct Case {
    const char* Name;
    bool Move;  // else the smallest size offered
  };
  for (const Case& c : {Case{"moved toward the end", true}, Case{"shrunk", false}}) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string image = dir.File("no-signature.img");
    MakeSparseImage(image, kDiskBytes);
    FdiskClassic(image, 16, 63, {{'p', 0, 19, 0x06, true}});
    const Volume v{63, 20 * kCyl - 63, 16, "NOSIG"};
    MakeVolume(image, v);
    for (int i = 0; i < 12; ++i) {
      PutFile(image, v.Start, "DOCS/PART" + std::to_string(i) + ".TXT", std::string(9000 + i, static_cast<char>('a' + i)));
    }
    WriteBytes(image, uint64_t{v.Start} * 512 + 510, {0, 0});
    const Manifest before = ReadManifest(image, v.Start);

    const PipeResult list = RunWithInput({image}, "X\n");
    EXPECT_EQ(list.Out.find("Unformatted"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find(" 1 - C:NOSIG                FAT "), std::string::npos) << list.Out;

    Volume after = v;
    if (c.Move) {
      // Ten cylinders (4.921875 MB) to the right.
      const PipeResult run = RunWithInput({image}, "1\rM\nR\r4.921875\rM\r \nX\n");
      EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;
      after.Start += 10 * kCyl;
    } else {
      const std::string smallest = SmallestOffered(image, "1");
      const PipeResult run = RunWithInput({image}, "1\rR\n" + smallest + "\rR\r \nX\n");
      EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;
    }
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].start, after.Start);
    after.Size = static_cast<uint32_t>(dump[0].size);
    if (!c.Move) {
      EXPECT_LT(after.Size, v.Size);
    }
    ExpectAllIntact(image, {after}, {before});
  }
}

// A bad cluster where the grown FAT would go keeps a FAT volume from growing at all. The resize dialogue
// still shows the free space after it and, asked for more, says why instead of "Size not in range".
TEST(DataSafety, GrowthBlockedByABadClusterSaysWhy) {
  TempDir dir;
  const std::string image = dir.File("blocked.img");
  MakeSparseImage(image, kDiskBytes);
  FdiskClassic(image, 16, 63, {{'p', 0, 19, 0x06, true}});
  const Volume v{63, 20 * kCyl - 63, 16, "BLOCKED"};
  MkfsFat(image, v.Start, v.Size, v.Bits, v.Label);
  const FatDisk fat{image, v.Start, v.Size};
  SetRawFat(fat, ReadRawLayout(fat), 2, 0xFFF7);  // before any file takes it
  PutFile(image, v.Start, "README.TXT", "blocked\r\n");
  MakeDir(image, v.Start, "DOCS");
  PutFile(image, v.Start, "DOCS/Long file name.txt", std::string(7000, 'b'));
  const Manifest before = ReadManifest(image, v.Start);
  const std::string digest = FileDigest(image);

  const PipeResult run = RunWithInput({image}, "1\rR\n40\rC\rX\n");
  EXPECT_EQ(run.ExitCode, 0);
  // 110 free cylinders after it.
  EXPECT_NE(run.Out.find("Current partition size: 9.9 MB Free Space After: 54.2 MB\nValid range: "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find(" - 9.9 (MB)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("A bad sector was detected in the current or new FS area - Enter a new size or 'C': "),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("Size not in range"), std::string::npos) << run.Out;
  EXPECT_EQ(FileDigest(image), digest);
  ExpectAllIntact(image, {v}, {before});
}

// A FAT grow cut off inside its marked window, as a crash leaves it: the first writes of a real run, up to
// a few after the partition took the in-progress type (cut), and the run uninterrupted.
struct CutResize {
  Volume original;
  uint32_t grownSize;
  std::string cut, uninterrupted;
  std::vector<Manifest> before;
};

void CutResizeInsideItsMarkedWindow(const TempDir& dir, CutResize* r) {
  r->original = {63, 20 * kCyl - 63, 16, "FIRST"};
  r->grownSize = 40 * kCyl - 63;
  r->uninterrupted = dir.File("uninterrupted.img");
  MakeSparseImage(r->uninterrupted, kDiskBytes);
  FdiskClassic(r->uninterrupted, 16, 63, {{'p', 0, 19, 0x06, true}});
  MakeVolume(r->uninterrupted, r->original);
  MakeDir(r->uninterrupted, r->original.Start, "DOCS/DEEPER");
  PutFile(r->uninterrupted, r->original.Start, "DOCS/DEEPER/DATA.BIN", std::string(70000, 'd'));
  r->before = Manifests(r->uninterrupted, {r->original});
  r->cut = dir.File("cut.img");
  CopyImage(r->uninterrupted, r->cut);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    ResetUi();
    EngineSession engine({r->uninterrupted});
    ASSERT_EQ(engine.openCode(), 0);
    ASSERT_EQ(enResize(engine.listed(0, 1), r->grownSize), 0);
    writes = recorder.landed();
  }
  size_t applied = 0;
  auto applyNext = [&] {
    ApplyWrite(r->cut, writes[applied], writes[applied].count);
    ++applied;
  };
  while (applied < writes.size() && ReadBytes(r->cut, 446 + 4, 1)[0] != 0x3C) applyNext();
  ASSERT_LT(applied + 2, writes.size());
  applyNext();
  applyNext();
  ASSERT_EQ(ReadBytes(r->cut, 446 + 4, 1)[0], 0x3C) << "the crash point lies inside the marked window";
}

// kvsorvt asks at start whether to finish the resize: Yes leaves the grown volume with every file, No
// leaves the disk as it was and says that the resize is offered again at the next start.
TEST(DataSafety, ResizeCutOffInsideItsMarkedWindowIsFinishedOnYes) {
  TempDir dir;
  CutResize r;
  CutResizeInsideItsMarkedWindow(dir, &r);
  if (HasFatalFailure()) return;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    const std::string image = dir.File(yes ? "yes.img" : "no.img");
    CopyImage(r.cut, image);
    const std::string digestBefore = SectorsDigest(image, 0, kDiskBytes / 512);
    const PipeResult run = RunWithInput({image}, std::string(yes ? "Y" : "N") + "\r1\rX\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    // The question and what follows name the disk as well as the partition.
    EXPECT_NE(run.Out.find("A resize was cut off before it was finished: Partition starting at 63 on " + image + "."),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("Finish the resize now? (Y/N)"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("The interrupted resize of Partition starting at 63 on " + image + " is finished.") !=
                  std::string::npos,
              yes)
        << run.Out;
    EXPECT_EQ(run.Out.find("The interrupted resize of Partition starting at 63 on " + image +
                           " was left as it is; finishing it will be offered again at the next start.") != std::string::npos,
              !yes)
        << run.Out;
    if (!yes) {
      EXPECT_EQ(SectorsDigest(image, 0, kDiskBytes / 512), digestBefore) << "No wrote to the disk";
      continue;
    }
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].start, 63u);
    EXPECT_EQ(dump[0].size, r.grownSize);
    EXPECT_EQ(dump[0].type, 0x04);  // below 65,536 sectors
    ExpectAllIntact(image, {{63, r.grownSize, 16, "FIRST"}}, r.before);
    EXPECT_EQ(SectorsDigest(image, 0, kDiskBytes / 512), SectorsDigest(r.uninterrupted, 0, kDiskBytes / 512))
        << "finishing gives another disk than the uninterrupted resize";
  }
}

// Two disks, each with the same resize cut off (copies of one disk): each question, and the outcome after it,
// names its own disk. The first is finished, the second left as it is.
TEST(DataSafety, EachInterruptedChangeIsAskedAboutWithItsDisk) {
  TempDir dir;
  CutResize r;
  CutResizeInsideItsMarkedWindow(dir, &r);
  if (HasFatalFailure()) return;
  const std::vector<std::string> images = {dir.File("first.img"), dir.File("second.img")};
  for (const std::string& image : images) CopyImage(r.cut, image);
  const std::string secondBefore = FileDigest(images[1]);
  const PipeResult run = RunWithInput(images, "Y\rN\r1\r1\rX\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Out;
  // In order: the first disk's question and outcome, then the second's.
  const std::string said[] = {
      "A resize was cut off before it was finished: Partition starting at 63 on " + images[0] + ".\n",
      "\nThe interrupted resize of Partition starting at 63 on " + images[0] + " is finished.\n",
      "A resize was cut off before it was finished: Partition starting at 63 on " + images[1] + ".\n",
      "\nThe interrupted resize of Partition starting at 63 on " + images[1] +
          " was left as it is; finishing it will be offered again at the next start.\n",
  };
  size_t at = 0;
  for (const std::string& text : said) {
    at = run.Out.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << run.Out;
  }
  const std::vector<DumpEntry> dump = SfdiskDump(images[0]);
  ASSERT_EQ(dump.size(), 1u);
  EXPECT_EQ(dump[0].size, r.grownSize);
  ExpectAllIntact(images[0], {{63, r.grownSize, 16, "FIRST"}}, r.before);
  EXPECT_EQ(FileDigest(images[1]), secondBefore) << "No wrote to the second disk";
}

// The same cut resize with a byte of its record changed: the record's checksum fails, so there is nothing
// to go by. kvsorvt says once, at start, that an interrupted change was found that cannot be finished, why,
// and that the partition is left as it is; it asks nothing and writes nothing.
TEST(DataSafety, AnInterruptedChangeWhoseRecordIsDamagedIsNamedAtStart) {
  TempDir dir;
  CutResize r;
  CutResizeInsideItsMarkedWindow(dir, &r);
  if (HasFatalFailure()) return;
  const std::string image = dir.File("damaged.img");
  CopyImage(r.cut, image);
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  ASSERT_EQ(dump.size(), 1u);
  const uint64_t record = (uint64_t{dump[0].start} + dump[0].size - 1) * 512;
  ASSERT_EQ(GetLe32(ReadBytes(image, record, 4).data(), 0), 0x2A201A4Cu) << "no record at the entry's end";
  WriteBytes(image, record + 0x14, {static_cast<uint8_t>(ReadBytes(image, record + 0x14, 1)[0] ^ 1)});
  const std::string digest = SectorsDigest(image, 0, kDiskBytes / 512);

  const PipeResult run = RunWithInput({image}, "1\rX\n");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  const std::string said = "an interrupted change of Partition starting at 63 was found that cannot be finished: its "
                           "record is damaged; the partition is left as it is and nothing was written";
  const size_t at = run.Err.find(said);
  EXPECT_NE(at, std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(said, at + 1), std::string::npos) << "said more than once: " << run.Err;
  EXPECT_EQ(run.Out.find("(Y/N)"), std::string::npos) << run.Out;
  EXPECT_EQ(SectorsDigest(image, 0, kDiskBytes / 512), digest) << "kvsorvt wrote to the disk";
}

// The same cut resize, its record rewritten (checksum and all) while kvsorvt asks, into one whose final size
// does not fit the partition: after the Yes nothing is written, and kvsorvt says at once that the resize was
// not finished and why.
TEST(DataSafety, AFinishWhoseRecordChangesWhileAskedSaysWhyItWasNotFinished) {
  TempDir dir;
  CutResize r;
  CutResizeInsideItsMarkedWindow(dir, &r);
  if (HasFatalFailure()) return;
  const std::string image = dir.File("changed.img");
  CopyImage(r.cut, image);
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  ASSERT_EQ(dump.size(), 1u);
  const uint64_t record = (uint64_t{dump[0].start} + dump[0].size - 1) * 512;

  TerminalRun run({image});
  ASSERT_TRUE(run.WaitFor("Finish the resize now? (Y/N)")) << run.Screen();
  std::vector<uint8_t> sector = ReadBytes(image, record, 512);
  ASSERT_EQ(GetLe32(sector.data(), 0), 0x2A201A4Cu) << "no record at the entry's end";
  PutLe32(sector.data(), 0x014, 4);  // the final size
  PutLe32(sector.data(), 0x1FC, FinishChecksum(sector.data(), 0x1FC));
  WriteBytes(image, record, sector);
  const std::string digest = SectorsDigest(image, 0, kDiskBytes / 512);
  run.Type("Y\r");
  EXPECT_TRUE(run.WaitFor("The interrupted resize of Partition starting at 63 on " + image +
                          " was not finished: its record does not fit the partition; nothing was written."))
      << run.Screen();
  run.Type("1\rX\n");
  EXPECT_EQ(run.WaitExit(), 0) << run.Screen();
  EXPECT_EQ(SectorsDigest(image, 0, kDiskBytes / 512), digest) << "kvsorvt wrote to the disk after the record changed";
}

// A conversion cut off while it laid down the clusters it moved off the top of a FAT volume whose last
// cluster held a file: the entry is marked at the cylinder end below the volume's end. kvsorvt says what
// was started and what finishing does: Yes leaves the FAT volume at its own size and type, clean, with
// every file (nothing of the conversion done), No leaves the disk as it was.
TEST(DataSafety, AConversionCutOffWhileItPreparedTheVolumeIsFinishedOnYes) {
  TempDir dir;
  const FatDisk disk = MakeFatDiskFilledToItsEnd(dir.File("original.img"), 13, "TOPFULL");
  MtoolsScript files(disk, dir);
  files.Put("::/README.TXT", PatternContent("readme", 700));
  files.Command("mmd", "::/TOP");
  files.Run();
  PutFileInLastCluster(disk, "::/TOP/Tail file with a long name.dat", PatternContent("tail", 300), dir);
  const Manifest before = ReadManifest(disk.image, disk.start);
  const std::string cut = dir.File("cut.img");
  CopyImage(disk.image, cut);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    ResetUi();
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), 0);
    pi* p = nullptr;
    for (pi* q : engine.all(0)) p = q->FsKind == kKindFat ? q : p;
    ASSERT_NE(p, nullptr);
    ConvertOptions options{7, 2};
    ASSERT_EQ(enConvert(p, &options), 0);
    writes = recorder.landed();
  }
  // Up to the write that marks the entry, and one more.
  size_t applied = 0;
  while (applied < writes.size() && ReadBytes(cut, 446 + 4, 1)[0] != 0x3C) {
    ApplyWrite(cut, writes[applied], writes[applied].count);
    ++applied;
  }
  ASSERT_LT(applied, writes.size());
  ApplyWrite(cut, writes[applied], writes[applied].count);
  ASSERT_EQ(ReadBytes(cut, 446 + 4, 1)[0], 0x3C) << "the crash point lies inside the vacating's window";
  ASSERT_LT(EntryNumbered(SfdiskDump(cut), 1)->size, disk.count) << "the entry should be marked smaller";

  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    const std::string image = dir.File(yes ? "yes.img" : "no.img");
    CopyImage(cut, image);
    const std::string digestBefore = FileDigest(image);
    const PipeResult run = RunWithInput({image}, std::string(yes ? "Y" : "N") + "\r1\rX\n", 60000);
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_NE(run.Out.find("--- Interrupted conversion ---"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("A conversion was cut off while it prepared the volume: Partition starting at 1008 on " +
                           image + ".\n"
                           "Finishing completes that preparation: the volume stays FAT with every file,\n"
                           "and nothing else of the conversion is done.\n"
                           "Finish the preparation now? (Y/N)"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Out.find("The conversion's preparation of Partition starting at 1008 on " + image +
                           " is completed: the volume stays FAT with every file.\n"
                           "Nothing else of the conversion was done.") != std::string::npos,
              yes)
        << run.Out;
    if (!yes) {
      EXPECT_EQ(FileDigest(image), digestBefore) << "No wrote to the disk";
      continue;
    }
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].start, disk.start);
    EXPECT_EQ(dump[0].size, disk.count);
    EXPECT_EQ(dump[0].type, 0x06);
    ExpectTableVerifies(image);
    ExpectVolumeIntact(image, disk.start, disk.count, before);
  }
}

// A partition marked over its neighbour, with a move record whose checksum is right: P1's entry widened
// over the whole of P2, which the record names as P1's new place. With /IPE the disk is listed, and kvsorvt
// says at start why the move is not finished, asks nothing and writes nothing; P2 keeps every file.
TEST(DataSafety, AMoveRecordOverTheNeighbourIsRefusedAtStart) {
  const Volume first{63, 20 * kCyl - 63, 16, "FIRST"}, second{20 * kCyl, 20 * kCyl, 16, "SECOND"};
  TempDir dir;
  const std::string image = dir.File("disk.img");
  MakeSparseImage(image, kDiskBytes);
  FdiskClassic(image, 16, 63, {{'p', 0, 19, 0x06}, {'p', 20, 39, 0x06}});
  MakeVolume(image, first);
  MakeVolume(image, second);
  const std::vector<Manifest> before = Manifests(image, {second});
  FinishRecord r;
  r.Operation = kFinishMove;
  r.PartitionStart = first.Start;
  r.PartitionSects = second.Start + 63 + first.Size - first.Start;
  r.FinalSects = r.OldVolumeSects = r.NewVolumeSects = first.Size;
  r.OldType = r.FinalType = 0x06;
  r.FinalFsKind = kKindFat;
  r.OldStart = first.Start;
  r.NewStart = second.Start + 63;
  r.Progress = first.Size;
  r.MoveFlags = kMoveRecordPatchHidden | kMoveRecordUnchecked;
  std::vector<uint8_t> record(512);
  EncodeFinishRecord(r, record.data());
  const uint64_t top = uint64_t{r.PartitionStart} + r.PartitionSects - 1;
  WriteBytes(image, top * 512, record);
  WriteBytes(image, (top - 1) * 512, record);
  WriteRawTable(image, 0, {RawPart(0x3C, r.PartitionStart, r.PartitionSects), RawPart(0x06, second.Start, second.Size)},
                {16, 63});
  const std::string digest = SectorsDigest(image, 0, kDiskBytes / 512);

  const PipeResult run = RunWithInput({image, "/IPE"}, "X\n");
  EXPECT_NE(run.Err.find("an interrupted move of Partition starting at 63 was found that cannot be finished: the "
                         "move reaches over the partition at sector 20160; the partition is left as it is and "
                         "nothing was written"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("Partitions overlap"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("(Y/N)"), std::string::npos) << run.Out;
  EXPECT_EQ(SectorsDigest(image, 0, kDiskBytes / 512), digest) << "the refused finish wrote to the disk";
  // (The table overlaps by construction: the volume alone is checked.)
  ExpectVolumeIntact(image, second.Start, second.Size, before[0]);
}

}  // namespace
