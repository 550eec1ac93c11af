// The real flopwrite writing plain, compressed and raw images onto diskette image files, byte for byte,
// and every way it refuses or stops, with its messages and exit codes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "fixtures.h"
#include "image_encoder.h"
#include "test_header.h"
#include "tests/support/wait_until.h"

namespace flopwrite_test {
namespace {

constexpr std::size_t kSector = 512;
const std::string kPrompt = "Press \"Y\" to continue, any other key to cancel.";

std::string Hex8(uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08X", v);
  return s;
}

// The diskette as flopwrite's format leaves it: the data, then the format byte up to the diskette's end.
std::vector<uint8_t> Formatted(std::vector<uint8_t> data, std::size_t sectors) {
  data.resize(sectors * kSector, 0xF6);
  return data;
}

class ProgramTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir_.Path(name), bytes);
    return dir_.Path(name);
  }
  std::vector<uint8_t> Read(const std::string& name) { return ReadFile(dir_.Path(name)); }

  TempDir dir_;
};

TEST_F(ProgramTest, WritesTheFiveRawSizesByteExact) {
  struct Size {
    int kilobytes;
    std::size_t randomBytes;
  };
  for (const Size& s : std::vector<Size>{{360, 100000}, {720, 250000}, {1200, 500000}, {1440, 600000},
                                         {2880, 1200000}}) {
    const std::vector<DisketteFile> files = SampleFiles(s.randomBytes);
    const std::vector<uint8_t> raw = MakeDiskette(dir_, s.kilobytes, files);
    const std::string image = Write("raw.img", raw);
    // A target that is not there yet is a diskette that needs formatting.
    std::filesystem::remove(dir_.Path("target.img"));
    ProcessResult run = RunFlopwrite({image, dir_.Path("target.img"), "/Y", "/Q"});
    EXPECT_EQ(run.exitCode, 0) << s.kilobytes << run.output;
    EXPECT_TRUE(Read("target.img") == raw) << s.kilobytes;
    ExpectDisketteHolds(dir_, dir_.Path("target.img"), files);

    // Over a formatted diskette of the same format, without formatting.
    const std::vector<uint8_t> other = MakeDiskette(dir_, s.kilobytes, {{"OLD.TXT", {'o', 'l', 'd'}}});
    Write("target.img", other);
    run = RunFlopwrite({image, dir_.Path("target.img"), "/Y", "/Q"});
    EXPECT_EQ(run.exitCode, 0) << s.kilobytes << run.output;
    EXPECT_TRUE(Read("target.img") == raw) << s.kilobytes;
  }
}

TEST_F(ProgramTest, ShowsProgressAndEndsWithTheBell) {
  const std::vector<uint8_t> raw = MakeDiskette(dir_, 360, {});
  const std::vector<uint8_t> target = MakeDiskette(dir_, 360, {});
  Write("target.img", target);
  const ProcessResult run = RunFlopwrite({Write("raw.img", raw), dir_.Path("target.img"), "/Y"});
  std::string expected =
      "\r\n\tDrive " + dir_.Path("target.img") +
      "\t\t360K \r\n\r\nThis diskette is about to be overwritten.\r\n"
      "Be sure it contains no data that you want to keep!\r\nAlso check to be sure the diskette presently\r\n"
      "installed in the drive is the correct type.\r\n\r\nPress \"Y\" to continue, any other key to cancel.\r\n";
  for (int track = 1; track <= 80; ++track) {
    const int percent = track * 9 * 100 / 720;
    char line[32];
    std::snprintf(line, sizeof line, "\t%3d percent written\r", percent);
    expected += line;
  }
  expected += "\r\n\r\nDisk created successfully\a\r\n";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, expected);
}

TEST_F(ProgramTest, WritesPlainAndCompressedImagesWithTheirHeader) {
  const std::vector<DisketteFile> files = SampleFiles(600000);
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 1440, files);
  TestHeader header = HeaderOf(diskette);
  const std::string plain = Write("plain.dsk", ImageFileBytes(header, "Work diskette\r\nsecond line", diskette));
  TestHeader packed = header;
  packed.signature = 0x5AAA;
  packed.dataOffset = 0;  // 512
  const std::vector<uint8_t> compressed = Compress(diskette);
  ASSERT_LT(compressed.size(), diskette.size());
  const std::string compressedImage = Write("packed.dsk", ImageFileBytes(packed, "Packed", compressed));

  for (const std::string& image : {plain, compressedImage}) {
    Write("target.img", {});  // empty: formatted first
    const ProcessResult run = RunFlopwrite({image, dir_.Path("target.img"), "/Y", "/Q"});
    EXPECT_EQ(run.exitCode, 0) << image << run.output;
    EXPECT_TRUE(run.output.starts_with(image == plain ? "Work diskette\r\nsecond line" : "Packed")) << run.output;
    EXPECT_TRUE(Read("target.img") == diskette) << image;
    ExpectDisketteHolds(dir_, dir_.Path("target.img"), files);
  }
}

TEST_F(ProgramTest, SkipsDescriptionAndChecksumUnderE) {
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 720, SampleFiles(200000));
  TestHeader header = HeaderOf(diskette);
  header.checksum ^= 0x5555;
  header.descriptionOffset = 7;  // nonsense, and not read
  header.dataOffset = 40;
  const std::string image = Write("e.dsk", ImageFileBytes(header, "", diskette));
  Write("target.img", MakeDiskette(dir_, 720, {}));
  const ProcessResult run = RunFlopwrite({image, dir_.Path("target.img"), "/E", "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Read("target.img") == diskette);
}

// An image cut short of the format it records is unreadable: nothing is written, whether the part it
// lacks would change its checksum or not (zeros do not), plain or compressed.
TEST_F(ProgramTest, RefusesAnImageShorterThanItsFormat) {
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 1440, SampleFiles(20000));
  TestHeader header = HeaderOf(diskette);
  std::vector<uint8_t> cut = diskette;
  while (cut.size() > kSector && std::all_of(cut.end() - kSector, cut.end(), [](uint8_t b) { return b == 0; })) {
    cut.resize(cut.size() - kSector);
  }
  ASSERT_LT(cut.size(), diskette.size()) << "the diskette ends in data";
  ASSERT_EQ(WordSum(cut), header.checksum);
  TestHeader packed = header;
  packed.signature = 0x5AAA;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> oneShort = diskette;
  oneShort.resize(diskette.size() - kSector);
  for (const Case& c : std::vector<Case>{{"zeros cut off", ImageFileBytes(header, "", cut)},
                                         {"one sector short", ImageFileBytes(header, "", oneShort)},
                                         {"zeros cut off, compressed", ImageFileBytes(packed, "", Compress(cut))}}) {
    const std::vector<uint8_t> before = MakeDiskette(dir_, 1440, {{"OLD.TXT", {'o'}}});
    Write("target.img", before);
    const ProcessResult run = RunFlopwrite({Write("cut.dsk", c.file), dir_.Path("target.img"), "/Y", "/Q"});
    EXPECT_EQ(run.exitCode, 30) << c.what << run.output;
    EXPECT_TRUE(run.output.ends_with("\r\nError while reading the file\r\n" + dir_.Path("cut.dsk") +
                                     ": holds fewer sectors than its header records\r\n"))
        << c.what << run.output;
    EXPECT_TRUE(Read("target.img") == before) << c.what;
  }
}

TEST_F(ProgramTest, FormatsTheRestOfTheDiskette) {
  // An image of the first 100 sectors of a 1.44M diskette, taken as it is under /E.
  std::vector<uint8_t> diskette = MakeDiskette(dir_, 1440, SampleFiles(20000));
  TestHeader header = HeaderOf(diskette);
  diskette.resize(100 * kSector);
  header.dataOffset = 40;
  const std::string image = Write("short.dsk", ImageFileBytes(header, "", diskette));

  struct Target {
    const char* what;
    std::vector<uint8_t> before;
    std::vector<std::string> switches;
  };
  for (const Target& t : std::vector<Target>{
           {"empty target, /F", {}, {"/F"}},
           {"empty target", {}, {}},
           {"target of another format, /F", MakeDiskette(dir_, 720, {}), {"/F"}},
           {"longer file of junk, /F", RandomBytes(3000000, 9), {"/F"}},
       }) {
    Write("target.img", t.before);
    std::vector<std::string> args{image, dir_.Path("target.img"), "/E", "/Y", "/Q"};
    args.insert(args.end(), t.switches.begin(), t.switches.end());
    const ProcessResult run = RunFlopwrite(args);
    EXPECT_EQ(run.exitCode, 0) << t.what << run.output;
    EXPECT_TRUE(Read("target.img") == Formatted(diskette, 2880)) << t.what;
    EXPECT_TRUE(run.output.ends_with("\t100 percent written\r\r\n\r\nDisk created successfully\a\r\n")) << t.what;
  }
}

TEST_F(ProgramTest, AdaptsA12MImageToA144MDiskette) {
  const std::vector<DisketteFile> files = SampleFiles(300000);
  const std::vector<uint8_t> image = MakeDiskette(dir_, 1200, files);
  const std::vector<uint8_t> before = MakeDiskette(dir_, 1440, {{"OLD.TXT", {'o'}}});
  Write("target.img", before);
  const ProcessResult run = RunFlopwrite({Write("raw.img", image), dir_.Path("target.img"), "/C", "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The image's sectors with the 1.44M geometry in the boot sector, the old diskette after them.
  std::vector<uint8_t> expected = image;
  expected[21] = 0xF0;
  expected[24] = 18, expected[25] = 0;
  expected[26] = 2, expected[27] = 0;
  expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(image.size()), before.end());
  EXPECT_TRUE(Read("target.img") == expected);
  ExpectDisketteHolds(dir_, dir_.Path("target.img"), files);

  // Without /C the 1.2M image does not fit the 1.44M diskette.
  Write("target.img", before);
  const ProcessResult refused = RunFlopwrite({dir_.Path("raw.img"), dir_.Path("target.img"), "/Y", "/Q"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output,
            "\r\nTarget disk is wrong format\r\nExpecting 2 side(s) - 80 tracks - 15 sectors per track\r\n");
  EXPECT_TRUE(Read("target.img") == before);
}

TEST_F(ProgramTest, ChecksumMismatchEndsWithBothValues) {
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 720, SampleFiles(50000));
  TestHeader header = HeaderOf(diskette);
  const uint32_t right = header.checksum;
  header.checksum = right + 0x10001;
  Write("target.img", MakeDiskette(dir_, 720, {}));
  const ProcessResult run =
      RunFlopwrite({Write("bad.dsk", ImageFileBytes(header, "", diskette)), dir_.Path("target.img"), "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.ends_with("\t100 percent written\r\r\n\r\nData error - checksum does not compare\r\n"
                                   "Expecting:  " + Hex8(right + 0x10001) + "\r\nCalculated: " + Hex8(right) + "\r\n"))
      << run.output;
}

TEST_F(ProgramTest, AsksBeforeOverwriting) {
  const std::vector<uint8_t> raw = MakeDiskette(dir_, 360, SampleFiles(30000));
  const std::vector<uint8_t> before = MakeDiskette(dir_, 360, {});
  const std::string image = Write("raw.img", raw);
  struct Answer {
    const char* what;
    char key;
    int exitCode;
    bool written;
  };
  for (const Answer& a : std::vector<Answer>{{"n", 'n', 31, false},
                                             {"Y", 'Y', 0, true},
                                             {"y", 'y', 0, true},
                                             {"Ctrl-C", '\x03', 128 + SIGINT, false}}) {
    Write("target.img", before);
    const ProcessResult run = RunFlopwriteOnTerminal({image, dir_.Path("target.img")}, kPrompt, a.key);
    EXPECT_EQ(run.exitCode, a.exitCode) << a.what << run.output;
    EXPECT_TRUE(Read("target.img") == (a.written ? raw : before)) << a.what;
    EXPECT_EQ(run.output.find("Disk created successfully") != std::string::npos, a.written) << a.what;
  }
  // No terminal to answer from: not Y.
  Write("target.img", before);
  const ProcessResult run = RunFlopwrite({image, dir_.Path("target.img")});
  EXPECT_EQ(run.exitCode, 31);
  EXPECT_TRUE(run.output.ends_with(kPrompt + "\r\n"));
  EXPECT_TRUE(Read("target.img") == before);
}

TEST_F(ProgramTest, RefusesTargetsItMayNotWrite) {
  const std::vector<uint8_t> raw = MakeDiskette(dir_, 720, SampleFiles(30000));
  const std::vector<uint8_t> before = MakeDiskette(dir_, 720, {});
  const std::string image = Write("raw.img", raw);
  const std::string target = dir_.Path("target.img");

  // Write-protected: a file nobody may write.
  Write("target.img", before);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  ProcessResult run = RunFlopwrite({image, target, "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 19);
  EXPECT_EQ(run.output, "\r\nAccess denied or the target disk is write protected\r\n");
  run = RunFlopwrite({image, target, "/Y", "/Q", "/F"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "\r\nCannot format target disk\r\n");
  EXPECT_TRUE(Read("target.img") == before);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);

  // In use: another program holds a lock on the file, as a mounted diskette would.
  const int holder = open(target.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  run = RunFlopwrite({image, target, "/Y", "/Q"});
  close(holder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "\r\nDisk error\r\n" + target +
                            ": in use (mounted, mapped by a loop device or held by another program)\r\n");
  EXPECT_TRUE(Read("target.img") == before);

  // Formatted for another size.
  Write("target.img", MakeDiskette(dir_, 1440, {}));
  run = RunFlopwrite({image, target, "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "\r\nTarget disk is wrong format\r\nExpecting 2 side(s) - 80 tracks -  9 sectors per track\r\n");
}

// A path that names a FIFO, a directory or a character device, as the image or as the target, is refused
// at once: nothing waits for a writer or reader on the other side of a FIFO. The run is bounded by timeout,
// which answers 124 when it had to stop a program that hung waiting. Every refusal of the image or the
// target names it and says what is wrong with it, after the message; nothing is written or made.
TEST_F(ProgramTest, RefusesWhatIsNeitherAFileNorADiskette) {
  const std::vector<uint8_t> raw = MakeDiskette(dir_, 720, SampleFiles(30000));
  const std::string image = Write("raw.img", raw);
  const std::vector<uint8_t> before = MakeDiskette(dir_, 720, {});
  const std::string target = Write("target.img", before);
  const std::string fifo = dir_.Path("fifo"), directory = dir_.Path("directory"), loop = dir_.Path("loop"),
                    dangling = dir_.Path("dangling"), missing = dir_.Path("missing.img"),
                    inMissing = dir_.Path("none/target.img"), unreadable = Write("unreadable.img", raw),
                    empty = Write("empty.img", {}), huge = dir_.Path("huge.img"), held = Write("held.img", raw);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  ASSERT_EQ(symlink("nowhere.img", dangling.c_str()), 0);
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  ASSERT_EQ(truncate(Write("huge.img", {}).c_str(), static_cast<off_t>(0x100000000ull * kSector)), 0);
  // The superuser reads every file: the unreadable one is opened as nobody.
  ASSERT_EQ(chmod(dir_.Path("").c_str(), 0755), 0);
  const std::vector<std::string> asNobody =
      geteuid() == 0 ? std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                     : std::vector<std::string>{};
  // Another program writes the image.
  const int holder = open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

  const std::string kOpenFailed = "\r\nError while opening the file\r\n";
  const std::string kInvalidDrive = "\r\nInvalid drive specified\r\n";
  const std::string notImage = ", not a diskette image file\r\n";
  const std::string notTarget = ", not a diskette drive or a diskette image file\r\n";
  struct Case {
    const char* what;
    std::string image, target, output;
    int exitCode = 1;
    std::vector<std::string> prefix = {};
  };
  std::vector<Case> cases = {
      {"a FIFO as the image", fifo, target, kOpenFailed + fifo + ": a FIFO" + notImage},
      {"a directory as the image", directory, target, kOpenFailed + directory + ": a directory" + notImage},
      {"a character device as the image", "/dev/null", target,
       kOpenFailed + "/dev/null: a character device" + notImage},
      {"a missing image", missing, target, kOpenFailed + missing + ": No such file or directory\r\n"},
      {"a symbolic link loop as the image", loop, target,
       kOpenFailed + loop + ": Too many levels of symbolic links\r\n"},
      {"a dangling symbolic link as the image", dangling, target,
       kOpenFailed + dangling + ": No such file or directory\r\n"},
      {"an unreadable image", unreadable, target, kOpenFailed + unreadable + ": Permission denied\r\n", 1, asNobody},
      {"an image another program writes", held, target, kOpenFailed + held + ": in use by another program\r\n"},
      {"an empty image", empty, target,
       "\r\nError while reading the file\r\n" + empty + ": 0 bytes, too short for a diskette image\r\n", 30},
      {"an image of 2^32 sectors", huge, target,
       "\r\nFile not compatible with flopwrite\r\n" + huge +
           ": 2199023255552 bytes without an image header, not the size of a raw diskette image\r\n"},
      {"a FIFO as the target", image, fifo, kInvalidDrive + fifo + ": a FIFO" + notTarget},
      {"a directory as the target", image, directory, kInvalidDrive + directory + ": a directory" + notTarget},
      {"a character device as the target", image, "/dev/null",
       kInvalidDrive + "/dev/null: a character device" + notTarget},
      {"a target in a missing directory", image, inMissing,
       kInvalidDrive + inMissing + ": No such file or directory\r\n"},
      {"a symbolic link loop as the target", image, loop,
       kInvalidDrive + loop + ": Too many levels of symbolic links\r\n"},
      {"a dangling symbolic link as the target", image, dangling,
       kInvalidDrive + dangling + ": a symbolic link to a missing file\r\n"},
      {"an unreadable target", image, unreadable, kInvalidDrive + unreadable + ": Permission denied\r\n", 1, asNobody},
  };
  // A block device that is not a diskette drive, where this machine can make one.
  const ProcessResult attached = RunProgram({"losetup", "-f", "--show", Write("backing.img", before)});
  const std::string device = attached.exitCode == 0 ? attached.output.substr(0, attached.output.find('\n')) : "";
  if (!device.empty()) {
    cases.push_back({"a block device that is no diskette drive as the target", image, device,
                     "\r\nCannot write to a fixed disk\r\n" + device +
                         ": a block device that is not a diskette drive\r\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = c.prefix;
    for (const std::string& a : {std::string("timeout"), std::to_string(kHungAfter.count()),
                                 std::string(FLOPWRITE_PATH), c.image, c.target, std::string("/Y"), std::string("/Q")}) {
      argv.push_back(a);
    }
    const ProcessResult run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
  }
  if (!device.empty()) RunProgram({"losetup", "-d", device});
  close(holder);
  EXPECT_TRUE(Read("target.img") == before);
  EXPECT_TRUE(Read("backing.img") == before);
  EXPECT_FALSE(FileExists(dir_.Path("nowhere.img")));
  EXPECT_FALSE(FileExists(inMissing));
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProgramTest, RefusesHeadersItCannotWrite) {
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 720, {});
  const TestHeader good = HeaderOf(diskette);
  struct Case {
    const char* what;
    std::function<void(TestHeader&)> change;
    std::vector<std::string> switches;
    int exitCode;
    std::string message;
  };
  const std::string notCompatible = "\r\nFile not compatible with flopwrite\r\n";
  const std::vector<Case> cases = {
      {"1,024-byte sectors", [](TestHeader& h) { h.bytesPerSector = 1024; }, {}, 1, notCompatible},
      {"no sectors per track", [](TestHeader& h) { h.sectorsPerTrack = 0; }, {}, 1, notCompatible},
      {"description inside the header", [](TestHeader& h) { h.descriptionOffset = 10; }, {}, 1, notCompatible},
      {"description after the data", [](TestHeader& h) { h.descriptionOffset = 600; }, {}, 1, notCompatible},
      {"data inside the header", [](TestHeader& h) { h.dataOffset = 20; }, {}, 1, notCompatible},
      {"no sectors per track, /E", [](TestHeader& h) { h.sectorsPerTrack = 0; }, {"/E"}, 1, notCompatible},
      {"odd sector size, /E", [](TestHeader& h) { h.bytesPerSector = 256; }, {"/E"}, 1, notCompatible},
      {"no such format", [](TestHeader& h) { h.highestCluster = 500; }, {}, 1, "\r\nUnsupported disk type\r\n"},
      {"lowest signature", [](TestHeader& h) { h.signature = 0x58AA; }, {}, 0, ""},
  };
  for (const Case& c : cases) {
    TestHeader h = good;
    c.change(h);
    std::vector<uint8_t> bytes = ImageFileBytes(h, "", diskette);
    Write("target.img", diskette);
    std::vector<std::string> args{Write("h.dsk", bytes), dir_.Path("target.img"), "/Y", "/Q"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ProcessResult run = RunFlopwrite(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << run.output;
    if (c.exitCode != 0) {
      EXPECT_EQ(run.output, c.message) << c.what;
    }
  }
  // A data offset past the end of the file.
  TestHeader h = good;
  h.dataOffset = 60000;
  std::vector<uint8_t> bytes = ImageFileBytes(good, "", {});
  bytes[38] = static_cast<uint8_t>(h.dataOffset), bytes[39] = static_cast<uint8_t>(h.dataOffset >> 8);
  const ProcessResult run = RunFlopwrite({Write("h.dsk", bytes), dir_.Path("target.img"), "/Y", "/Q"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, notCompatible);
}

TEST_F(ProgramTest, CorruptCompressedDataIsNeverASuccess) {
  std::vector<uint8_t> diskette = MakeDiskette(dir_, 720, SampleFiles(100000));
  TestHeader header = HeaderOf(diskette);
  header.signature = 0x5AAA;
  std::vector<int> codes = EncodeCodes(diskette);
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  };
  std::vector<int> made = codes;
  made.insert(made.begin() + 1000, 256 + 1001);  // the entry this very code makes
  std::vector<int> undefined = codes;
  undefined.insert(undefined.begin() + 10, 300);
  std::vector<uint8_t> truncated = PackCodes(codes);
  truncated.resize(truncated.size() * 2 / 3);
  for (const Case& c : std::vector<Case>{{"entry being made", PackCodes(made)},
                                         {"entry not made yet", PackCodes(undefined)},
                                         {"cut short", truncated}}) {
    std::filesystem::remove(dir_.Path("target.img"));
    ProcessResult run =
        RunFlopwrite({Write("c.dsk", ImageFileBytes(header, "", c.stream)), dir_.Path("target.img"), "/Y", "/Q"});
    EXPECT_EQ(run.exitCode, 30) << c.what << run.output;
    EXPECT_TRUE(run.output.ends_with("\r\nError while reading the file\r\n")) << c.what;
    EXPECT_FALSE(FileExists(dir_.Path("target.img"))) << c.what;  // made by this run: taken away again
  }
}

TEST_F(ProgramTest, CtrlCWhileWritingNeverEndsWithZero) {
  // The program fills a small pipe with its percentages and stops there, part way through the diskette;
  // Ctrl-C then comes while the diskette is half written.
  const std::vector<uint8_t> diskette = MakeDiskette(dir_, 1440, SampleFiles(600000));
  const std::size_t pipeBytes = SmallestPipeBytes();
  const std::size_t percentLine = std::string("\t 50 percent written\r").size();
  if (pipeBytes > 60000) GTEST_SKIP() << "pipes of " << pipeBytes << " bytes hold more than a description";
  const std::string description(pipeBytes - percentLine * 60, 'd');  // the pipe is full after 60 of 160 tracks
  TestHeader header = HeaderOf(diskette);
  header.dataOffset = static_cast<uint16_t>((40 + description.size() + 1 + 511) / 512 * 512);
  const std::string image = Write("big.dsk", ImageFileBytes(header, description, diskette));
  // A formatted diskette whose last sectors hold other bytes than the image's.
  std::vector<uint8_t> before = MakeDiskette(dir_, 1440, {});
  const std::vector<uint8_t> tail = RandomBytes(100 * kSector, 4);
  std::copy(tail.begin(), tail.end(), before.end() - static_cast<std::ptrdiff_t>(tail.size()));
  Write("target.img", before);

  const ProcessResult run = RunFlopwriteIntoFullPipe(
      {image, dir_.Path("target.img"), "/Y", "/Q"}, [](pid_t pid) { kill(pid, SIGINT); }, nullptr);
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.output;
  EXPECT_EQ(run.output.find("Disk created successfully"), std::string::npos);
  const std::vector<uint8_t> after = Read("target.img");
  ASSERT_EQ(after.size(), before.size());
  // Written at the start, not at the end.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 36 * kSector, diskette.begin()));
  EXPECT_TRUE(std::equal(after.end() - 36 * kSector, after.end(), before.end() - 36 * kSector));
}

}  // namespace
}  // namespace flopwrite_test
