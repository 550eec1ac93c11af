// Reading files by path through the volume reader: names, case, drive prefixes, depth, cluster
// boundaries, and chains that end or break early.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_volume.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"

namespace {

// Every test here expects this volume to read as FAT12 with 512-byte clusters.
BuiltVolume RichFat12(const std::string& image) { return BuildRichVolume(image, {"Fat12", 12, 0x01, 4, 1}); }

// Tests that damage or extend the image work on Copy(dir), leaving volume_->disk as it was built
// for the tests that follow.
class FatVolumeReader : public SharedVolumeTest<RichFat12> {
 protected:
  // A path missing from the manifest throws, so a mistyped expectation fails the test instead of
  // comparing against nothing.
  static const PlacedFile& File(const std::string& path) {
    for (const PlacedFile& f : volume_->files) {
      if (f.path == path) return f;
    }
    throw std::runtime_error("no such file in the manifest: " + path);
  }
};

// Reads in steps of chunk bytes, with the last step cut to what remains: a 1030-byte file read
// with a chunk of 1000 takes 1000 bytes, then 30. It stops at the first failure and returns what
// it read up to then, with rc holding that failure. A zero-length file never enters the loop and
// gives an empty string with kOk.
std::string ReadAll(FatVolume& v, FatFile& f, uint32_t chunk, int* rc) {
  std::string out;
  std::vector<char> buffer(chunk);
  *rc = kOk;
  while (out.size() < f.FileLength()) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, f.FileLength() - out.size()));
    *rc = v.Read(f, buffer.data(), n);
    if (*rc != kOk) break;
    out.append(buffer.data(), n);
  }
  return out;
}

TEST_F(FatVolumeReader, FindsFilesWhateverTheCaseOrDriveOrDepth) {
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume v(FatPartition());
  ASSERT_EQ(v.GetStatus(), kOk);
  EXPECT_EQ(v.GetBytesPerCluster(), 512);
  EXPECT_EQ(v.Parms.FatType, 12);

  std::string deep = "\\DEEP";
  // Builds \DEEP\D01 through \D39, with a leading zero below 10, so LEAF.TXT lies 40 directories
  // down.
  for (int level = 1; level < 40; ++level) deep += "\\D" + std::string(level < 10 ? "0" : "") + std::to_string(level);
  const struct {
    const char* path;
    std::string manifest;
  } found[] = {
      {"C:\\DOCS\\NOTES.TXT", "::/DOCS/NOTES.TXT"},
      {"c:\\docs\\notes.txt", "::/DOCS/NOTES.TXT"},
      {"\\README.TXT", "::/README.TXT"},
      {"\\LONGFI~1.TXT", "::/Long File Name Document.txt"},
      {"\\HIDDEN.SYSTEM", "::/HIDDEN.SYS"},  // the extension is cut to three characters
      {"\\frag\\d.bin", "::/FRAG/D.BIN"},     // fragmented
      {"\\EXACT.BIN", "::/EXACT.BIN"},        // ends on a cluster boundary
      {"\\ZERO.TXT", "::/ZERO.TXT"},
  };
  for (const auto& f : found) {
    SCOPED_TRACE(f.path);
    std::unique_ptr<FatFile> file;
    ASSERT_EQ(v.OpenFileByPath(f.path, &file), kOk);
    ASSERT_TRUE(file);
    int rc;
    // A 1000-byte chunk is larger than a 512-byte cluster, so every read spans a cluster boundary.
    EXPECT_EQ(ReadAll(v, *file, 1000, &rc), File(f.manifest).content);
    EXPECT_EQ(rc, kOk);
  }
  std::unique_ptr<FatFile> leaf;
  ASSERT_EQ(v.OpenFileByPath((deep + "\\LEAF.TXT").c_str(), &leaf), kOk);
  std::string manifestPath = "::";
  // Turns the engine's path into the manifest's form, for example \DEEP\D01 into ::/DEEP/D01.
  for (char c : deep) manifestPath += c == '\\' ? '/' : c;
  int rc;
  // Seven does not divide 512, so chunks break across clusters at varying offsets.
  EXPECT_EQ(ReadAll(v, *leaf, 7, &rc), File(manifestPath + "/LEAF.TXT").content);
  EXPECT_EQ(rc, kOk);
}

TEST_F(FatVolumeReader, MissesWhatIsNoFileOfThatName) {
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume v(FatPartition());
  ASSERT_EQ(v.GetStatus(), kOk);
  const char* missing[] = {
      "\\RICHVOL",            // the volume label
      "\\RICHVOL\\X",         // nor a directory to look into
      "\\README.TXT\\X",      // a file is no directory
      "\\READMEXX.TXT",       // eight characters at most: READMEXX, not README
      "\\MANYFILES\\F001.TXT",  // MANYFILE, not MANY
      "\\MANY\\F999.TXT",     // not in a directory of several clusters
      "\\\xE5IN.BIN",         // a deleted entry
      "\\DOCS\\",             // an empty name
  };
  for (const char* path : missing) {
    std::unique_ptr<FatFile> file;
    EXPECT_EQ(v.OpenFileByPath(path, &file), kFileNotFound) << path;
    // A failed open leaves the output pointer empty.
    EXPECT_FALSE(file);
  }
}

TEST_F(FatVolumeReader, ReadsStopAtTheEndOfTheFile) {
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume v(FatPartition());
  std::unique_ptr<FatFile> file;
  ASSERT_EQ(v.OpenFileByPath("\\EXACT.BIN", &file), kOk);
  const std::string& content = File("::/EXACT.BIN").content;
  std::vector<char> buffer(content.size() + 1, 'x');
  // A read of exactly the file's length succeeds and leaves Pos at the end.
  ASSERT_EQ(v.Read(*file, buffer.data(), static_cast<uint32_t>(content.size())), kOk);
  EXPECT_EQ(std::string(buffer.data(), content.size()), content);
  EXPECT_EQ(file->Pos, content.size());
  buffer.assign(buffer.size(), 'x');
  // One byte past the end fails and writes nothing into the buffer.
  EXPECT_EQ(v.Read(*file, buffer.data(), 1), kInternalError);
  EXPECT_EQ(buffer[0], 'x');
  // Back to the middle, across the cluster boundary; past the end is a seek error.
  ASSERT_EQ(file->FileSeek(500), kOk);
  // Bytes 500 to 523 straddle the end of the first 512-byte cluster.
  ASSERT_EQ(file->FileRead(buffer.data(), 24), kOk);
  EXPECT_EQ(std::string(buffer.data(), 24), content.substr(500, 24));
  EXPECT_EQ(file->FileSeek(static_cast<uint32_t>(content.size()) + 1), kSeekError);
  EXPECT_EQ(v.Read(*file, buffer.data(), static_cast<uint32_t>(content.size()) + 1), kInternalError);
}

TEST_F(FatVolumeReader, BrokenChainsEndReadsAndSearches) {
  TempDir dir;
  FatDisk d = Copy(dir);
  const RawFatLayout l = ReadRawLayout(d);
  // Offset 26 of a directory entry holds the low 16 bits of its first cluster.
  const uint32_t exact = Raw16(d.image, FindRawEntry(d, l, "EXACT   BIN") + 26);
  const uint32_t fragmented = Raw16(d.image, FindRawEntry(d, l, "D       BIN") + 26);
  const uint32_t many = Raw16(d.image, FindRawEntry(d, l, "MANY       ") + 26);
  SetRawFat(d, l, exact, 0xFF7);               // marked bad after its first cluster
  SetRawFat(d, l, fragmented, l.clusters + 9);     // a link past the last cluster
  // The directory's second cluster is linked back to its first, so the chain loops over two
  // clusters.
  SetRawFat(d, l, GetRawFat(d, l, many), many);  // the directory's chain runs in a circle
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume v(FatPartition());
  ASSERT_EQ(v.GetStatus(), kOk);
  int rc;
  for (const char* path : {"\\EXACT.BIN", "\\FRAG\\D.BIN"}) {
    std::unique_ptr<FatFile> file;
    ASSERT_EQ(v.OpenFileByPath(path, &file), kOk) << path;
    ReadAll(v, *file, 4096, &rc);
    // Both broken file chains fail partway through with kSeekError rather than returning data.
    EXPECT_EQ(rc, kSeekError) << path;
  }
  std::unique_ptr<FatFile> file;
  // A search through the looping directory ends with kFileNotFound instead of running forever, and
  // an entry within the loop is still found.
  EXPECT_EQ(v.OpenFileByPath("\\MANY\\NOTTHERE.TXT", &file), kFileNotFound);
  EXPECT_EQ(v.OpenFileByPath("\\MANY\\F010.TXT", &file), kOk);
}

TEST_F(FatVolumeReader, ADirectoryThatFillsItsLastClusterEndsTheSearch) {
  TempDir dir;
  FatDisk d = Copy(dir);
  // "." and ".." and 14 files fill the one 512-byte cluster of FULL; no end mark follows them.
  MtoolsScript script(d, dir);
  script.Command("mmd", "::/FULL");
  for (int i = 0; i < 14; ++i) script.Put("::/FULL/F" + std::to_string(i) + ".TXT", "x");
  script.Run();
  const RawFatLayout l = ReadRawLayout(d);
  const uint32_t full = Raw16(d.image, FindRawEntry(d, l, "FULL       ") + 26);
  // On FAT12, any value from 0xFF8 up ends a chain, so FULL has exactly one cluster.
  ASSERT_GE(GetRawFat(d, l, full), 0xFF8u) << "one cluster";
  // Entry 15 is the last of the sixteen 32-byte entries in a 512-byte cluster.
  ASSERT_EQ(ReadBytes(d.image, l.ClusterOffset(full) + 15 * 32, 1)[0], 'F') << "the last entry is used";
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume v(FatPartition());
  std::unique_ptr<FatFile> file;
  EXPECT_EQ(v.OpenFileByPath("\\FULL\\F13.TXT", &file), kOk);
  EXPECT_EQ(v.OpenFileByPath("\\FULL\\MISSING.TXT", &file), kFileNotFound);
  // Repeating the failed search gives the same answer, so a search starts afresh each time and
  // does not resume from where the last one ended.
  EXPECT_EQ(v.OpenFileByPath("\\FULL\\MISSING.TXT", &file), kFileNotFound) << "and again from the start";
}

}  // namespace
