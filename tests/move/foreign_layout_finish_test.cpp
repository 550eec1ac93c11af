// Moves on a disk another tool laid out: sfdisk in sectors (partitions on 2,048-sector boundaries, its own
// extended boot records, nothing on the cylinder grid, so the disk lists only with /IPE), FAT16 volumes made
// by mkfs.fat and files put there by mtools. Every crash point of a move of a primary partition, of a
// logical one and of the extended partition's start that leaves a partition marked finishes; every state,
// cut or finished, is judged by the outside readers: sfdisk -V, fsck.fat -n on each volume, and each file
// read back by mtools.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

constexpr uint32_t kVolumeStarts[] = {2048, 102048, 170000};

struct ForeignDisk {
  std::string image;
  std::map<uint32_t, std::string> files;  // a volume's first sector before the moves -> its file's digest
};

ForeignDisk MakeDisk(TempDir& dir) {
  ForeignDisk d{dir.File("foreign.img"), {}};
  MakeSparseImage(d.image, uint64_t{200} << 20);
  RunShell("printf 'label: dos\\nstart=2048, size=40960, type=6\\nstart=100000, size=200000, type=5\\n"
           "start=102048, size=60000, type=6\\nstart=170000, size=60000, type=6\\n' | sfdisk -q " + Quote(d.image));
  for (const uint32_t start : kVolumeStarts) {
    const uint32_t sects = start == 2048 ? 40960 : 60000;
    RunShell("mkfs.fat -F 16 --offset " + std::to_string(start) + " " + Quote(d.image) + " " +
             std::to_string(sects / 2) + " >/dev/null");
    const std::string file = dir.File("f" + std::to_string(start) + ".bin");
    RunShell("head -c 300000 /dev/urandom > " + Quote(file));
    RunShell("MTOOLS_SKIP_CHECK=1 mmd -i " + Quote(MtoolsImage(d.image, start)) + " ::/DIR");
    RunShell("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(MtoolsImage(d.image, start)) + " " + Quote(file) + " ::/DIR/F.BIN");
    d.files[start] = RunShell("sha256sum < " + Quote(file));
  }
  return d;
}

// The outside readers' verdict on the disk: sfdisk finds the table sound, and each of its three FAT
// volumes, wherever it lies now, is clean and holds one of the files as it was put there.
void ExpectSound(const std::string& image, const ForeignDisk& d, TempDir& dir, const std::string& what) {
  SCOPED_TRACE(what);
  int status = 0;
  const std::string verdict = RunShell("sfdisk -V " + Quote(image) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << verdict;
  std::vector<DumpEntry> volumes;
  for (const DumpEntry& e : SfdiskDump(image)) {
    if (e.type != 0x05) volumes.push_back(e);
  }
  ASSERT_EQ(volumes.size(), 3u);
  const std::string part = dir.File("part.img");
  for (const DumpEntry& e : volumes) {
    RunShell("dd if=" + Quote(image) + " of=" + Quote(part) + " bs=512 skip=" + std::to_string(e.start) +
             " count=" + std::to_string(e.size) + " status=none");
    const std::string fsck = RunShell("fsck.fat -n " + Quote(part) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "the volume at " << e.start << ": " << fsck;
    const std::string read =
        RunShell("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(MtoolsImage(image, e.start)) + " ::/DIR/F.BIN | sha256sum");
    bool known = false;
    for (const auto& [start, digest] : d.files) known = known || digest == read;
    EXPECT_TRUE(known) << "the file of the volume at " << e.start << " differs";
  }
}

struct ForeignMove {
  const char* name;
  uint32_t from, to;
  bool extended;
};

TEST(ForeignLayoutFinish, EveryCrashPointOfEachMoveFinishesSound) {
  TempDir dir;
  const ForeignDisk d = MakeDisk(dir);
  const std::string original = dir.File("original.img");
  CopyImage(d.image, original);
  ExpectSound(original, d, dir, "as made");
  for (const ForeignMove m : {ForeignMove{"primary toward the end", 2048, 50000, false},
                              ForeignMove{"logical toward the start", 170000, 163000, false},
                              ForeignMove{"extended start toward the start", 100000, 90000, true}}) {
    SCOPED_TRACE(m.name);
    CopyImage(original, d.image);
    std::vector<RecordedWrite> writes;
    {
      WriteRecorder recorder;
      ResetUi();
      EngineSession engine({d.image, "/IPE"});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = nullptr;
      for (pi* q : engine.all(0)) {
        if (q->StartSect == m.from && q->FsKind == (m.extended ? kKindExtended : kKindFat)) p = q;
      }
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(enMove(p, m.to), kOk);
      writes = recorder.landed();
    }
    ExpectSound(d.image, d, dir, "moved");
    size_t marked = 0;
    const std::string finished = dir.File("finished.img");
    ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
      const std::string at = "after " + std::to_string(point.writesApplied) + " of " + std::to_string(writes.size());
      const int rc = FinishInterruptedOnCopy(image, finished, {"/IPE"});
      if (rc == -1) {
        ExpectSound(image, d, dir, at);
        return;
      }
      ++marked;
      EXPECT_EQ(rc, kOk) << at << ": the interrupted move was not finished";
      if (rc == kOk) ExpectSound(finished, d, dir, at + ", finished");
    });
    std::printf("[ foreign  ] %s: %zu writes, %zu crash points marked and finished\n", m.name, writes.size(), marked);
    EXPECT_GT(marked, 1u);
  }
}

}  // namespace
