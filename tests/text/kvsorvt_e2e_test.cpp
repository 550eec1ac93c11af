// kvsorvt itself on disk images: through a pseudo-terminal for keys, and with piped input for the end
// of input. The partition table it prints is compared with what sfdisk and mtools read from the image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint32_t kSampleCyl = 16 * 63;
constexpr uint32_t kSampleCylinders = 200;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A sector count as the lists show it: megabytes rounded up to the next tenth, grouped by thousands.
std::string ExpectedMb(uint64_t sectors) {
  uint64_t tenths = (sectors * 10 + 2047) / 2048;
  std::string whole = std::to_string(tenths / 10);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ",");
  return whole + "." + std::to_string(tenths % 10);
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

struct Row {
  bool Logical;
  char Letter;
  std::string Label;
  std::string Kind;
  std::string Size;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << (r.Logical ? "logical " : "") << r.Letter << ":" << r.Label << " " << r.Kind << " " << r.Size;
}

// The numbered rows of the partition prompt: " 1 - C:LABEL   FAT   29.6 ...".
std::vector<Row> NumberedRows(const std::string& screen) {
  std::vector<Row> rows;
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 53 || line.compare(2, 3, " - ") != 0 || !isdigit(static_cast<unsigned char>(line[1]))) continue;
    std::string r = line.substr(5);
    Row row;
    row.Logical = r.compare(0, 4, "    ") == 0;
    size_t colon = row.Logical ? 5 : 1;
    row.Letter = r[colon - 1];
    row.Label = Trim(r.substr(colon + 1, 22 - colon - 1));
    row.Kind = Trim(r.substr(23, 18));
    row.Size = Trim(r.substr(42, 10));
    rows.push_back(row);
  }
  return rows;
}

std::string VolumeLabel(const std::string& image, uint64_t start) {
  std::string out = RunShell("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + Quote(MtoolsImage(image, start)) + " ::");
  const std::string prefix = "Volume label is ";
  size_t at = out.find(prefix);
  return at == std::string::npos ? "" : Trim(out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size()));
}

class Kvsorvt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    sample = dir->File("sample.img");
    RunShell("bash " + Quote(SAMPLE_IMAGE_SCRIPT) + " " + Quote(sample));
    second = dir->File("second.img");
    BuildClassicDisk(second, false);
  }
  static void TearDownTestSuite() { dir.reset(); }

  static std::unique_ptr<TempDir> dir;
  static std::string sample;
  static std::string second;
};
std::unique_ptr<TempDir> Kvsorvt::dir;
std::string Kvsorvt::sample;
std::string Kvsorvt::second;

TEST_F(Kvsorvt, PartitionRowsMatchTheImageAsSfdiskAndMtoolsReadIt) {
  PipeResult run = RunWithInput({sample}, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");

  // Every entry of the table, the free areas between them, and the drive letters in DOS order: the
  // first primary FAT partition, then the logical ones.
  std::vector<DumpEntry> dump = SfdiskDump(sample);
  ASSERT_EQ(dump.size(), 5u);
  std::sort(dump.begin(), dump.end(), [](const DumpEntry& a, const DumpEntry& b) { return a.start < b.start; });
  std::vector<Row> expected;
  uint64_t primaryEnd = 63;
  const DumpEntry* ext = nullptr;
  uint64_t logicalEnd = 0;
  char letter = 'C';
  bool primaryLettered = false;
  for (const DumpEntry& e : dump) {
    bool logical = e.number >= 5;
    if (logical) {
      uint64_t epbr = e.start - 63;
      if (epbr > logicalEnd) expected.push_back({true, '#', "", "Free Space", ExpectedMb(epbr - logicalEnd)});
      logicalEnd = e.start + e.size;
    } else {
      if (ext && ext->start + ext->size > logicalEnd) {
        expected.push_back({true, '#', "", "Free Space", ExpectedMb(ext->start + ext->size - logicalEnd)});
      }
      if (e.start > primaryEnd) expected.push_back({false, '#', "", "Free Space", ExpectedMb(e.start - primaryEnd)});
      primaryEnd = e.start + e.size;
    }
    if (e.type == 0x05) {
      ext = &e;
      logicalEnd = e.start;
      expected.push_back({false, '#', "", "Extended", ExpectedMb(e.size)});
      continue;
    }
    ASSERT_TRUE(e.type == 0x01 || e.type == 0x04 || e.type == 0x06) << int{e.type};
    char l = '#';
    if (logical || !primaryLettered) {
      l = letter++;
      primaryLettered = primaryLettered || !logical;
    }
    expected.push_back({logical, l, VolumeLabel(sample, e.start), "FAT", ExpectedMb(e.size)});
  }
  ASSERT_NE(ext, nullptr);
  if (ext->start + ext->size > logicalEnd) {
    expected.push_back({true, '#', "", "Free Space", ExpectedMb(ext->start + ext->size - logicalEnd)});
  }
  const uint64_t diskEnd = uint64_t{kSampleCylinders} * kSampleCyl;
  if (diskEnd > primaryEnd) expected.push_back({false, '#', "", "Free Space", ExpectedMb(diskEnd - primaryEnd)});
  ASSERT_EQ(expected.size(), 8u);

  EXPECT_EQ(NumberedRows(run.Out), expected) << run.Out;
  EXPECT_NE(run.Out.find("\n\nDrive  1 -   100 MB   C:, D:, E:\n\n"), std::string::npos) << run.Out;
  EXPECT_TRUE(run.Out.ends_with("\nEnter a partition number for drive 1 (1-8): ")) << run.Out;
}

TEST_F(Kvsorvt, DriveAndPartitionChoiceThroughTheTerminal) {
  TerminalRun run({sample, second});
  ASSERT_TRUE(run.WaitFor("Drive  1 -   100 MB   C:, E:, F:\nDrive  2 -    65 MB   D:, G:, H:\n"))
      << run.Screen();
  ASSERT_TRUE(run.WaitFor("\nEnter a physical drive number (1-2): "));
  // The whole line is the number: 65537 is not drive 1, trailing text is not a number.
  run.Type("65537\r");
  ASSERT_TRUE(run.WaitFor("65537\nInvalid Entry - Enter a drive number (1-2): "));
  run.Type("1x\r");
  ASSERT_TRUE(run.WaitFor("1x\nInvalid Entry - Enter a drive number (1-2): "));
  run.Type("1\r");
  ASSERT_TRUE(run.WaitFor("1\n\n"));
  ASSERT_TRUE(run.WaitFor("\nEnter a partition number for drive 1 (1-8): "));
  run.Type("65539\r");
  ASSERT_TRUE(run.WaitFor("\nInvalid Entry - Enter a partition number for drive 1 (1-8): "));
  // Backspace and an arrow key while typing.
  run.Type("9\x7f\x1b[A3\r");
  ASSERT_TRUE(run.WaitFor("9\b \b3\n"));
  ASSERT_TRUE(run.WaitFor("Drive 1, Partition 3\n\n"));
  // The extended partition: only the right-boundary resize of the changing commands (it is directly
  // followed by a logical partition and has no free space before it).
  const std::string menu =
      "Volume                 Type                  Size MB    Used MB    Free MB\n"
      "---------------------- ------------------ ---------- ---------- ----------\n"
      "#:                     Extended                 44.3 ";
  ASSERT_TRUE(run.WaitFor(menu)) << run.Screen();
  ASSERT_TRUE(run.WaitFor(std::string(74, '_') + "\n\n" +
                          "R - Resize > (Resize Right Boundary)\n"
                          "D - Select a new Drive\n"
                          "P - Select a new Partition\n"
                          "A - Information About Sorvane\n"
                          "\n"
                          "X - Exit Sorvane\n"
                          "\nEnter a selection: "))
      << run.Screen();
  run.Type("c\r");  // not offered here
  ASSERT_TRUE(run.WaitFor("\nInvalid Entry - Enter a selection: "));
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(Kvsorvt, MenuLettersOfAFatVolume) {
  const std::string before = FileDigest(sample);
  PipeResult run = RunWithInput({sample}, "1\rX\n");
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Out.find("C:SYSTEM               FAT                      29.6 "), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("C - Check Selected Partition\nI - Information on Selected Partition\n"), std::string::npos);
  EXPECT_NE(run.Out.find("V - Convert Selected Partition"), std::string::npos);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(FileDigest(sample), before);
}

TEST_F(Kvsorvt, EscapeAtEachPrompt) {
  {
    // One disk: Esc at the partition prompt ends the program.
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("\x1b");
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_EQ(Count(run.Screen(), "Currently Selected"), 0);
  }
  {
    // Two disks: Esc at the drive prompt ends the program.
    TerminalRun run({sample, second});
    ASSERT_TRUE(run.WaitFor("(1-2): "));
    run.Type("\x1b");
    EXPECT_EQ(run.WaitExit(), 0);
  }
  {
    // P then Esc keeps the partition; D then Esc keeps drive and partition; Esc at the partition
    // prompt after D leads back to the drive prompt.
    TerminalRun run({sample, second});
    ASSERT_TRUE(run.WaitFor("(1-2): "));
    run.Type("1\r");
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("4\r");
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("p\r");
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("\x1b");
    ASSERT_TRUE(run.WaitFor(" 4\n"));
    ASSERT_TRUE(run.WaitFor("Drive 1, Partition 4\n"));
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("d\r");
    ASSERT_TRUE(run.WaitFor("(1-2): "));
    run.Type("2\r");
    ASSERT_TRUE(run.WaitFor("Enter a partition number for drive 2 ("));
    run.Type("\x1b");
    ASSERT_TRUE(run.WaitFor("Enter a physical drive number (1-2): "));
    run.Type("\x1b");
    ASSERT_TRUE(run.WaitFor("Drive 1, Partition 4\n"));
    ASSERT_TRUE(run.WaitFor("E:LOGIC16"));
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("x\r");
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

TEST_F(Kvsorvt, EndOfInputAtEachPromptEndsTheProgram) {
  // The prompt that met the end of input gives up; a prompt inside the menu leads back to the menu,
  // where the end of input means X.
  const std::string menuEnd = "\nEnter a selection: ";
  struct Case {
    const char* Name;
    bool TwoDisks;
    std::string Input;
    std::string Prompt;
    std::string End;
  } cases[] = {
      {"drive prompt", true, "", "Enter a physical drive number (1-2): ", "Enter a physical drive number (1-2): "},
      {"drive prompt after typing", true, "12", "(1-2): 12", "(1-2): 12"},
      {"partition prompt", false, "", "drive 1 (1-8): ", "drive 1 (1-8): "},
      {"menu", false, "4\r", menuEnd, menuEnd},
      {"partition prompt of P", false, "4\rP\n", "drive 1 (1-8):  4\n", menuEnd},
      {"partition prompt of D, one disk", false, "4\rD\n", "drive 1 (1-8): \n\n\n", menuEnd},
      {"drive prompt of D", true, "1\r4\rD\n", "\n\nDrive  1 -", menuEnd},
      {"key wait of the About screen", false, "1\rA\n", "\nPress Any Key to Continue\n", menuEnd},
      {"size prompt of R", false, "3\rR\n", "Valid range: ", menuEnd},
      // The extended partition's current size: message 952.
      {"key wait of a message", false, "3\rR\n44.3\r", "\nPress Any Key to Continue\n", menuEnd},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {sample};
    if (c.TwoDisks) args.push_back(second);
    PipeResult run = RunWithInput(args, c.Input);
    EXPECT_EQ(run.ExitCode, 0) << c.Name;
    EXPECT_NE(run.Out.find(c.Prompt), std::string::npos) << c.Name;
    EXPECT_TRUE(run.Out.ends_with(c.End)) << c.Name << "\n" << run.Out.substr(run.Out.size() - 300);
    EXPECT_LE(Count(run.Out, "Currently Selected"), 2) << c.Name;
  }
}

TEST_F(Kvsorvt, EndOfInputAndHangUpOnTheTerminal) {
  {
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("2\r");
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("\x04");  // Ctrl-D on an empty line: the end of input, taken as X
    EXPECT_EQ(run.WaitExit(), 0);
  }
  {
    // Typed ahead before the menu asks: the Ctrl-D is still the end, not a byte that waits for a line end.
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("2\r\x04");
    EXPECT_EQ(run.WaitExit(), 0);
  }
  {
    // A whole menu choice typed ahead is read as the line.
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("2\rx\r");
    EXPECT_EQ(run.WaitExit(), 0);
  }
  {
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.HangUp();
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

TEST_F(Kvsorvt, CtrlCGivesUpThePrompt) {
  {
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("3\x03");
    EXPECT_EQ(run.WaitExit(), 0);  // given up like Esc: one disk, so the program ends
    EXPECT_EQ(Count(run.Screen(), "Currently Selected"), 0);
  }
  {
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    run.Type("1\r");
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("\x03");  // at the menu: the line is given up and the menu comes again
    ASSERT_TRUE(run.WaitFor("Currently Selected"));
    ASSERT_TRUE(run.WaitFor("Enter a selection: "));
    run.Type("x\r");
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

TEST_F(Kvsorvt, TerminationAndHangUpAtAPromptEndTheProgramAsExitDoes) {
  // As at the end of input: the prompt gives up, a dialogue is cancelled and the menu, shown once more,
  // ends the program.
  const std::string menu = "\nEnter a selection: ";
  struct Case {
    const char* Name;
    int Signal;
    std::string Keys;    // typed before the signal
    std::string Prompt;  // the prompt the signal finds waiting
    std::string End;     // the end of the screen
    int Menus;           // times the menu was shown
  } cases[] = {
      {"termination at the menu", SIGTERM, "1\r", menu, menu, 1},
      {"hang-up at the menu", SIGHUP, "1\r", menu, menu, 1},
      {"termination at the partition prompt", SIGTERM, "", "(1-8): ", "(1-8): ", 0},
      {"termination at a dialogue prompt", SIGTERM, "3\rR\r", "Enter a new partition size or 'C' to Cancel: ", menu, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TerminalRun run({sample});
    ASSERT_TRUE(run.WaitFor("(1-8): "));
    if (!c.Keys.empty()) {
      run.Type(c.Keys);
      ASSERT_TRUE(run.WaitFor(c.Prompt));
    }
    run.Signal(c.Signal);
    EXPECT_EQ(run.WaitExit(), 0);  // not killed by the signal: the program closed the engine and returned
    const std::string screen = run.Screen();
    EXPECT_TRUE(screen.ends_with(c.End)) << screen.substr(screen.size() > 300 ? screen.size() - 300 : 0);
    EXPECT_EQ(Count(screen, "Currently Selected"), c.Menus);
  }
}

TEST_F(Kvsorvt, InterruptAtTheMenuOnlyShowsItAgain) {
  TerminalRun run({sample});
  ASSERT_TRUE(run.WaitFor("(1-8): "));
  run.Type("1\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: "));
  run.Signal(SIGINT);
  ASSERT_TRUE(run.WaitFor("Currently Selected"));
  ASSERT_TRUE(run.WaitFor("Enter a selection: "));
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST_F(Kvsorvt, DisksLeftOutAreNamed) {
  // A disk smaller than one cylinder ends the chain of disks; it and the disk after it are left out, and
  // the message stream says so.
  const std::string tiny = dir->File("tiny.img");
  MakeSparseImage(tiny, 4096);
  PipeResult run = RunWithInput({sample, tiny, second}, "");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, tiny + ": not used: smaller than one cylinder\n" + second +
                         ": not used: a disk named before it is left out\n");
  EXPECT_EQ(Count(run.Out, "Drive  1 - "), 1) << run.Out;
  EXPECT_EQ(Count(run.Out, "Drive  2 - "), 0) << run.Out;
}

TEST_F(Kvsorvt, TheReadmesDiagnosticsRecipeKeepsEveryLine) {
  // What the engine logs when it opens and closes the sample disk, taken in this process.
  std::string expected;
  {
    DiagnosticCapture log;
    EngineSession engine({sample});
    ASSERT_EQ(engine.openCode(), 0);
    engine.close();
    expected = log.text();
  }
  ASSERT_GT(Count(expected, "\n"), 10);
  // The reader as the README starts it: "cat 0<>FIFO" keeps the FIFO open across the engine's opens and
  // closes of it.
  const std::string fifo = dir->File("kv");
  const std::string copied = dir->File("kv.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string reading = "exec cat 0<>" + Quote(fifo) + " >" + Quote(copied);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    execl("/bin/sh", "sh", "-c", reading.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The engine writes only while a reader has the FIFO open.
  EXPECT_TRUE(WaitUntil([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }));
  PipeResult run = RunWithInput({sample}, "", kHungAfterMs, {{"KVPIPE", fifo}});
  EXPECT_EQ(run.ExitCode, 0);
  // Until the reader has copied as much as was written (or a hung reader never does).
  std::string got;
  WaitUntil([&] {
    std::ifstream in(copied);
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return got.size() >= expected.size();
  });
  kill(reader, SIGTERM);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(got, expected);
}

TEST_F(Kvsorvt, ImageWithoutAnyCylinderEndsWithAMessage) {
  const std::string empty = dir->File("empty.img");
  MakeSparseImage(empty, 0);
  PipeResult run = RunWithInput({empty}, "");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Count(run.Err, "ERROR #"), 1) << run.Err;
  EXPECT_EQ(Count(run.Err, "ERROR #0:"), 0);
  EXPECT_EQ(Count(run.Out, "Enter a"), 0);
}

TEST_F(Kvsorvt, LabelWithADollarSign) {
  const std::string image = dir->File("dollar.img");
  MakeSparseImage(image, uint64_t{ClassicDisk::kTotal} * 512);
  FdiskClassic(image, ClassicDisk::kHeads, ClassicDisk::kSectors, {{'p', 0, 19, 0x06, true}});
  MkfsFat(image, 63, 20 * ClassicDisk::kCyl - 63, 16, "PAY$%sROLL");
  ASSERT_EQ(VolumeLabel(image, 63), "PAY$%sROLL");
  PipeResult run = RunWithInput({image}, "1\r");
  EXPECT_NE(run.Out.find("C:PAY$%sROLL           FAT "), std::string::npos) << run.Out;
}

}  // namespace
