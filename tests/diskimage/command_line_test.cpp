// flopwrite's command line, as one table run through the real program.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"

namespace flopwrite_test {
namespace {

// The whole output expected for every usage case, compared byte for byte with its CR LF line ends.
const std::string kUsage =
    "flopwrite 1.0 - writes a diskette image file back onto a diskette\r\n"
    "Part of Sorvane; free software without warranty.\r\n"
    "Syntax:\r\n"
    "        flopwrite [D:][path]filename.dsk d: [options]\r\n"
    "\r\n"
    "The file must contain an image of the diskette that you wish to create\r\n"
    "in the specified drive. The destination diskette is checked to ensure\r\n"
    "the same format as the diskette from which the file was originally created.\r\n"
    "The file must not be on the diskette in the destination drive.\r\n"
    "\r\n"
    "Options:\r\n"
    " /F The target diskette will be formatted to match the input image.\r\n"
    " /Y Bypasses the user input (y/n) prior to overwriting the target diskette.\r\n"
    " /Y/Q Omits the warning message before overwriting the target diskette.\r\n"
    " /S Silent Mode - Don't Beep after writing diskette.\r\n"
    " /C Used to write 3.5\" images to 5.25\" diskettes or vice versa.\r\n"
    "    See the documentation for usage and limitations.\r\n"
    "\r\n"
    "This program will work on DOS and OS/2 Operating Systems.\r\n";

const std::string kWarning = "This diskette is about to be overwritten.";
// The success line ends with a bell. /S leaves the bell out, which noBell checks.
const std::string kCreated = "\r\nDisk created successfully\a\r\n";

struct Case {
  const char* what;
  // The exit status the program must return.
  std::vector<std::string> args;  // IMG, SHORT, ODD, TARGET and DIR stand for files of the case
  int exitCode;
  std::string output;                       // the whole output, when not empty
  std::function<bool(const std::string&)> outputFits;  // else this
  // Whether target.img must exist after the run and equal the image byte for byte.
  bool targetWritten;
};

// A run succeeded when its output ends with the success line and shows the overwrite warning
// exactly when warned is true: /Y alone warns, /Y with /Q does not.
bool Succeeded(const std::string& out, bool warned) {
  const bool endsCreated = out.size() >= kCreated.size() && out.ends_with(kCreated);
  return endsCreated && (out.find(kWarning) != std::string::npos) == warned;
}

TEST(CommandLineTest, ArgumentsSwitchesAndFiles) {
  TempDir fixtures;
  // The 360 KB diskette holding one file, HELLO.TXT. It is written into each case's directory as
  // the image and compared with every target.
  const std::vector<uint8_t> raw = MakeDiskette(fixtures, 360, {{"HELLO.TXT", {'h', 'i'}}});
  const auto warned = [](const std::string& out) { return Succeeded(out, true); };
  const auto quiet = [](const std::string& out) { return Succeeded(out, false); };
  const auto noBell = [](const std::string& out) { return out.ends_with("\r\nDisk created successfully\r\n"); };

  // The cases cover usage for no files, rejected drives, switches and sources, and good runs
  // through separators and switch forms. With /Q but no /Y, the warning shows and the run ends
  // with 31 and writes no target.
  const std::vector<Case> cases = {
      {"nothing", {}, 0, kUsage, nullptr, false},
      {"question mark", {"?"}, 0, kUsage, nullptr, false},
      {"question mark before the files", {"?", "IMG", "TARGET"}, 0, kUsage, nullptr, false},
      {"image only", {"IMG"}, 1, kUsage, nullptr, false},
      {"switches only", {"/Y", "/Q"}, 0, kUsage, nullptr, false},
      {"drive letter without ':'", {"IMG", "b"}, 1, kUsage, nullptr, false},
      {"drive with more than switches behind it", {"IMG", "b:x"}, 1, kUsage, nullptr, false},
      {"a third file", {"IMG", "TARGET", "more.img"}, 1, kUsage, nullptr, false},
      {"two switches behind one '/'", {"IMG", "TARGET", "/YQ"}, 1, kUsage, nullptr, false},
      {"letters behind '/' that name nothing", {"IMG", "/nosuchfloppy"}, 1, kUsage, nullptr, false},
      {"letters behind '/' that name a directory", {"IMG", "/tmp", "/Y"}, 1,
       "\r\nInvalid drive specified\r\n/tmp: a directory, not a diskette drive or a diskette image file\r\n",
       nullptr, false},
      {"one letter that names a directory", {"IMG", "t", "/Y"}, 1,
       "\r\nInvalid drive specified\r\nt: a directory, not a diskette drive or a diskette image file\r\n",
       nullptr, false},
      {"comma between the files", {"IMG,TARGET", "/Y", "/Q"}, 0, "", quiet, true},
      {"commas after each argument", {"IMG,", "TARGET,/Y,/Q"}, 0, "", quiet, true},
      {"comma inside an existing image's name", {"COMMA", "TARGET", "/Y", "/Q"}, 0, "", quiet, true},
      {"unknown switch", {"IMG", "TARGET", "/X"}, 1, "\r\nInvalid switch\r\n", nullptr, false},
      {"unknown switch first", {"/z", "IMG", "TARGET"}, 1, "\r\nInvalid switch\r\n", nullptr, false},
      {"unknown switch behind a drive", {"IMG", "c:/Y/k"}, 1, "\r\nInvalid switch\r\n", nullptr, false},
      {"each switch its own '/'", {"IMG", "TARGET", "/Y", "/Q"}, 0, "", quiet, true},
      {"switches together", {"/y/q", "IMG", "TARGET"}, 0, "", quiet, true},
      {"separators inside switches", {"IMG", ",", "TARGET", "/= y", "/,Q"}, 0, "", quiet, true},
      {"Y alone still warns", {"IMG", "TARGET", "/Y"}, 0, "", warned, true},
      {"Q alone has no effect", {"IMG", "TARGET", "/Q"}, 31, "", [](const std::string& out) {
         return out.find(kWarning) != std::string::npos;
       }, false},
      {"silent", {"IMG", "TARGET", "/S", "/Y", "/Q"}, 0, "", noBell, true},
      {"target is the image", {"IMG", "IMG", "/Y"}, 1, "\r\nSource and target drives must be different\r\n",
       nullptr, false},
      {"missing image", {"missing.dsk", "TARGET", "/Y"}, 1,
       "\r\nError while opening the file\r\nmissing.dsk: No such file or directory\r\n", nullptr, false},
      {"image is a directory", {"DIR", "TARGET", "/Y"}, 1,
       "\r\nError while opening the file\r\nDIR: a directory, not a diskette image file\r\n", nullptr, false},
      {"short file", {"SHORT", "TARGET", "/Y"}, 30,
       "\r\nError while reading the file\r\nSHORT: 20 bytes, too short for a diskette image\r\n", nullptr, false},
      {"raw file of unknown size", {"ODD", "TARGET", "/Y"}, 1,
       "\r\nFile not compatible with flopwrite\r\n"
       "ODD: 100000 bytes without an image header, not the size of a raw diskette image\r\n",
       nullptr, false},
      {"no such drive", {"IMG", "C:", "/Y"}, 1,
       "\r\nInvalid drive specified\r\nC: not a diskette drive; the diskette drives are A: and B:\r\n", nullptr,
       false},
      {"target is a directory", {"IMG", "DIR", "/Y"}, 1,
       "\r\nInvalid drive specified\r\nDIR: a directory, not a diskette drive or a diskette image file\r\n",
       nullptr, false},
      {"target is a character device", {"IMG", "/dev/null", "/Y"}, 1,
       "\r\nInvalid drive specified\r\n/dev/null: a character device, not a diskette drive or a diskette image "
       "file\r\n",
       nullptr, false},
      {"target in a missing directory", {"IMG", "DIR/none/t.img", "/Y"}, 1,
       "\r\nInvalid drive specified\r\nDIR/none/t.img: No such file or directory\r\n", nullptr, false},
  };
  // A one-letter name is looked up in the current directory: the run's own, made for each case.
  const std::filesystem::path startedIn = std::filesystem::current_path();
  // Each case gets a fresh directory, so no case sees a target or a changed file left by another.
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.Path("image.dsk"), raw);
    WriteFile(dir.Path("image,copy.dsk"), raw);
    // Twenty bytes of 'A', which the short-file case expects to be reported as 20 bytes.
    WriteFile(dir.Path("short.dsk"), std::vector<uint8_t>(20, 0x41));
    // 100000 random bytes with no image header, a size that matches no raw diskette.
    WriteFile(dir.Path("odd.dsk"), RandomBytes(100000, 1));
    std::filesystem::create_directory(dir.Path("dir"));
    // A directory named t, so that the one-letter target "t" resolves to it in the case's current
    // directory.
    std::filesystem::create_directory(dir.Path("t"));
    // Replaces each placeholder with its file's full path, so "IMG,TARGET" becomes
    // "<dir>/image.dsk,<dir>/target.img". The search resumes after the inserted path, so a path
    // that itself contains a placeholder's letters is not replaced again and the loop ends.
    const auto inDir = [&dir](std::string text) {
      for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
               {"IMG", "image.dsk"}, {"SHORT", "short.dsk"}, {"ODD", "odd.dsk"}, {"TARGET", "target.img"},
               {"DIR", "dir"}, {"COMMA", "image,copy.dsk"}}) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
          text.replace(at, name.size(), dir.Path(file));
          at += dir.Path(file).size();
        }
      }
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inDir(a));
    // The run's current directory is the case's own while flopwrite runs. It is restored before
    // any check, so the next case starts from the original directory.
    std::filesystem::current_path(dir.Path(""));
    const ProcessResult run = RunFlopwrite(args);
    std::filesystem::current_path(startedIn);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
    if (c.outputFits) {
      EXPECT_TRUE(c.outputFits(run.output)) << c.what << "\n" << run.output;
    } else {
      // The expected text goes through the same replacement, because error messages name files by
      // the full paths the program was given.
      EXPECT_EQ(run.output, inDir(c.output)) << c.what;
    }
    // A failed run leaves no target behind; a good one leaves the image's diskette.
    EXPECT_EQ(FileExists(dir.Path("target.img")), c.targetWritten) << c.what;
    if (c.targetWritten) {
      EXPECT_TRUE(ReadFile(dir.Path("target.img")) == raw) << c.what;
    }
    // No case may change the source image, not even the one that names it as the target.
    EXPECT_TRUE(ReadFile(dir.Path("image.dsk")) == raw) << c.what;
  }
}

}  // namespace
}  // namespace flopwrite_test
