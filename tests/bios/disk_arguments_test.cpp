// Every kind of disk argument the text programs refuse, on kvsorvt and on kvsorvt-bios: each refusal names
// the argument and what is wrong with it on a line of its own before the result code's message, and the two
// programs word it the same wherever their rules agree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/disk_image.h"

namespace {

// The standard error stream of the program run on the arguments with nothing to read.
std::string Refusals(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& prefix = "") {
  // The prefix goes before timeout, so a prefix such as setpriv runs timeout, and timeout runs the
  // program under the changed identity. The 30-second limit stops a run that hangs, and each
  // argument is quoted for the shell.
  std::string command = prefix + "timeout 30 " + Quote(program);
  for (const std::string& a : arguments) command += " " + Quote(a);
  int status = 0;
  // Shell redirections apply left to right. 2>&1 first points the error stream at the captured
  // output, then >/dev/null throws away the program's own output, so only the error stream comes
  // back. The input is /dev/null, so any prompt reads end of input at once. The exit status is
  // ignored because only the text is compared.
  return RunShell("{ " + command + " </dev/null 2>&1 >/dev/null; }", &status);
}

// A result code's message sits between blank lines and is indented by two spaces. For example,
// Message(43, "Unknown unit") gives "\n\n  ERROR #43: Unknown unit\n\n". Expected outputs are the
// refusal lines followed by this text, so nothing else may appear on the error stream.
std::string Message(int code, const std::string& text) {
  return "\n\n  ERROR #" + std::to_string(code) + ": " + text + "\n\n";
}

// These result messages are shared by several cases below.
const std::string kNoDisk = Message(950, "Unable to detect any disk drives");
const std::string kUnknownUnit = Message(43, "Unknown unit");
const std::string kInaccessible = Message(40, "A hard disk is present but can't be accessed");

// host and bios each hold the whole expected error stream. An empty string means that program
// printed nothing, because it accepted the argument.
struct Case {
  const char* what;
  std::vector<std::string> arguments;
  std::string host;  // what kvsorvt says
  std::string bios;  // what kvsorvt-bios says
  std::string prefix = "";  // run the programs under this command
};

TEST(DiskArguments, EveryRefusalNamesTheArgumentAndWhy) {
  TempDir dir;
  const std::string missing = dir.File("missing.img"), directory = dir.File("directory"), fifo = dir.File("fifo"),
                    loop = dir.File("loop"), dangling = dir.File("dangling"), empty = dir.File("empty.img"),
                    small = dir.File("small.img"), oneCylinder = dir.File("one-cylinder.img"),
                    good = dir.File("good.img"), huge = dir.File("huge.img"),
                    unreadable = dir.File("unreadable.img"), backing = dir.File("backing.img");
  // Each of these paths is something other than a disk image file.
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The relative target "loop" resolves to the link itself, so opening it fails with too many
  // levels of symbolic links.
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  ASSERT_EQ(symlink("nowhere.img", dangling.c_str()), 0);
  MakeSparseImage(empty, 0);
  MakeSparseImage(small, 100 * 512);
  // 16 heads times 63 sectors is 1008 sectors, exactly one cylinder at the 16/63 geometry that the
  // one-cylinder case names.
  MakeSparseImage(oneCylinder, 16 * 63 * 512);
  MakeSparseImage(good, 10 << 20);
  // 0x100000000 sectors is one more than a 32-bit count holds, which is the 4294967296 that
  // tooLarge quotes.
  MakeSparseImage(huge, 0x100000000ull * 512);
  MakeSparseImage(unreadable, 10 << 20);
  MakeSparseImage(backing, 10 << 20);
  // With mode 0 only a process without the superuser's rights is refused, which is why the
  // unreadable case runs under asNobody.
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);

  const std::string notAFile = ": not a disk image file or a block device\n";
  const std::string imagesOnly = ": not used: the BIOS rules work on disk image files only\n";
  const std::string tooSmall = ": not used: smaller than one cylinder\n";
  const std::string leftOut = ": not used: a disk named before it is left out\n";
  const std::string tooLarge = ": has 4294967296 sectors; at most 4294967295 are supported\n";
  const std::string badGeometry = ": geometry must be HEADS/SECTORS with 1-255 heads and 1-63 sectors\n";
  // The superuser reads every file: the unreadable one is opened as nobody.
  const std::string asNobody =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The directory is opened to everyone, so for nobody the Permission denied comes from the file's
  // own mode and not from the directory above it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Digests are taken of the images that the cases hand to the programs, so the end of the test
  // can show that nothing was written to them.
  const std::string goodBefore = FileDigest(good), smallBefore = FileDigest(small);

  // In the single-cylinder and single-head cases kvsorvt prints nothing; only the BIOS rules
  // refuse them. When a disk is refused, every disk named after it is left out, so {empty, good}
  // ends with no disk at all.
  std::vector<Case> cases = {
      {"missing file", {missing}, missing + ": No such file or directory\n" + kUnknownUnit,
       missing + ": No such file or directory\n" + kUnknownUnit},
      {"directory", {directory}, directory + notAFile + kUnknownUnit, directory + imagesOnly + kUnknownUnit},
      {"FIFO", {fifo}, fifo + notAFile + kUnknownUnit, fifo + imagesOnly + kUnknownUnit},
      {"null device", {"/dev/null"}, "/dev/null" + notAFile + kUnknownUnit, "/dev/null" + imagesOnly + kUnknownUnit},
      {"symbolic link loop", {loop}, loop + ": Too many levels of symbolic links\n" + Message(10040, ""),
       loop + ": Too many levels of symbolic links\n" + Message(10040, "")},
      {"dangling symbolic link", {dangling}, dangling + ": No such file or directory\n" + kUnknownUnit,
       dangling + ": No such file or directory\n" + kUnknownUnit},
      {"empty file", {empty}, empty + tooSmall + kNoDisk, empty + tooSmall + kNoDisk},
      {"smaller than one cylinder", {small}, small + tooSmall + kNoDisk, small + tooSmall + kNoDisk},
      {"smaller than one cylinder, a disk after it", {empty, good}, empty + tooSmall + good + leftOut + kNoDisk,
       empty + tooSmall + good + leftOut + kNoDisk},
      {"one cylinder", {oneCylinder + ":16/63"}, "",
       oneCylinder + ": not used: a single cylinder; the BIOS rules need two or more\n" + kNoDisk},
      {"one head", {good + ":1/63"}, "",
       good + ": not used: a single head; the BIOS rules need two or more\n" + kNoDisk},
      {"geometry out of range", {good + ":0/63"}, good + ":0/63" + badGeometry + Message(4, "Bad argument/parameter"),
       good + ":0/63" + badGeometry + Message(4, "Bad argument/parameter")},
      {"more than 2^32 - 1 sectors", {huge}, huge + tooLarge + Message(1, "Not supported"),
       huge + tooLarge + Message(1, "Not supported")},
      {"unreadable", {unreadable}, unreadable + ": Permission denied\n" + kInaccessible,
       unreadable + ": Permission denied\n" + kInaccessible, asNobody},
  };
  // A block device of 4096-byte sectors, where this machine can make one.
  int status = 0;
  // --show prints the device it attached. Without the rights to attach one, losetup fails, the
  // status is nonzero and the case is not added.
  const std::string device = RunShell("losetup -f --show -b 4096 " + Quote(backing) + " 2>/dev/null", &status);
  // The output is cut at the first newline to drop the newline that ends it.
  const std::string blockDevice = status == 0 ? device.substr(0, device.find('\n')) : "";
  if (!blockDevice.empty()) {
    // kvsorvt refuses the device for its sector size, while kvsorvt-bios refuses any block device
    // as not an image file.
    cases.push_back({"block device of 4096-byte sectors", {blockDevice},
                     blockDevice + ": has 4096-byte sectors; only 512-byte sectors are supported\n" +
                         Message(1, "Not supported"),
                     blockDevice + imagesOnly + kUnknownUnit});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT lets every case run, and lets the loop device be detached even
    // after a failure.
    EXPECT_EQ(Refusals(KVSORVT_HOST_PATH, c.arguments, c.prefix), c.host);
    EXPECT_EQ(Refusals(KVSORVT_PATH, c.arguments, c.prefix), c.bios);
  }
  if (!blockDevice.empty()) RunShell("losetup -d " + Quote(blockDevice));
  // Nothing was written.
  EXPECT_EQ(FileSize(empty), 0u);
  // small and good were both passed to the programs, so any write to them would change their
  // digests.
  EXPECT_EQ(FileDigest(small), smallBefore);
  EXPECT_EQ(FileDigest(good), goodBefore);
}

}  // namespace
