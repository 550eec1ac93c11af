// The program frame against the hand-made engine: prompts, menu letters, dispatch, start and end.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "frontend/selection.h"
#include "tests/support/fake_engine.h"
#include "text/console.h"
#include "text/program.h"
#include "text/program_state.h"

namespace {

// Counts occurrences of part in text; each search resumes one character past the last hit, so
// overlapping hits count, e.g. "aa" in "aaa" gives 2.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ProgramFlow : public ::testing::Test {
 protected:
  // Both the fake engine and the program's selection globals are reset so no disk, partition or
  // disk count carries over from another test; tests read CurrentDisk and CurrentPartition after
  // Run.
  void SetUp() override {
    ResetFake();
    CurrentDisk = CurrentPartition = DiskCount = 0;
  }
  // Clears any break hook so none reaches the next test.
  void TearDown() override { SetBreakHook(nullptr); }

  // One disk with a FAT primary, an extended partition, a logical FAT and free space after it.
  DiskInfo* SampleDisk() {
    // The layout is contiguous: FAT 63+60417 ends at 60480 where the extended starts; its EPBR
    // takes 63 sectors, so the logical starts at 60543 and ends at 60543+30177 = 90720, the
    // extended's end (60480+30240); the free space then runs 90720+110880 = 201600 = 200*16*63,
    // the disk's end.
    DiskInfo* d = Fake().AddDisk(200, 16, 63);
    fat = Fake().AddPi(d, kKindFat, 63, 60417, kPiActive, 'C', "SYSTEM", 0xF8);
    ext = Fake().AddPi(d, kKindExtended, 60480, 30240, 0, '#', "", 0x28);
    Fake().AddPi(d, kKindEpbr, 60480, 63, kPiLogical);
    Fake().AddPi(d, kKindFat, 60543, 30177, kPiLogical, 'D', "LOGIC", 0xF8);
    Fake().AddPi(d, kKindFree, 90720, 110880);
    return d;
  }

  // Runs the program on the scripted input; answers the screen text.
  std::string Run(const std::string& input) {
    // Input is fed from the script; the screen text and the error messages are captured apart, and
    // messages keeps the latter for the test to check.
    ConsoleCapture console(input);
    // Writable arrays because argv holds char*; argv[argc] is null as for main, and
    // FailingOpenShowsItsCodeAndNeverCloses checks these two strings reach the engine's open.
    char program[] = "kvsorvt";
    char image[] = "disk.img";
    char* argv[] = {program, image, nullptr};
    // EXPECT rather than ASSERT so the screen is still returned for the caller's checks.
    EXPECT_EQ(RunProgram(2, argv), 0);
    messages = console.Messages();
    return console.Screen();
  }

  // Pointers to the records SampleDisk creates; null until it is called.
  pi* fat = nullptr;
  pi* ext = nullptr;
  std::string messages;
};

// No disk was added after ResetFake, so the run stops with #950 before any prompt, yet the engine
// is still closed once.
TEST_F(ProgramFlow, NoDiskEndsTheProgramWithNoDiskFound) {
  std::string screen = Run("1\r1\r\n\n");
  EXPECT_EQ(messages, "\n\n  ERROR #950: Unable to detect any disk drives\n\n");
  EXPECT_EQ(Count(messages, "ERROR #0"), 0);
  EXPECT_EQ(screen.find("Enter a"), std::string::npos);
  EXPECT_EQ(Fake().CloseCalls, 1);
}

TEST_F(ProgramFlow, FailingOpenShowsItsCodeAndNeverCloses) {
  // A nonzero open result is shown as its error and the program ends without closing.
  Fake().OpenResult = 40;
  Run("");
  EXPECT_EQ(messages, "\n\n  ERROR #40: A hard disk is present but can't be accessed\n\n");
  EXPECT_EQ(Fake().CloseCalls, 0);
  EXPECT_EQ(Fake().OpenArguments, (std::vector<std::string>{"kvsorvt", "disk.img"}));
}

// 65537 and 4294967297 are 2^16+1 and 2^32+1 and 65538 is 2^16+2, so a number cut to 16 or 32 bits
// would turn into 1 or 2; they must be refused like the plainly bad entries.
TEST_F(ProgramFlow, DriveNumbersAreCheckedWhole) {
  // Every one of these is refused; the end of input then gives up the prompt.
  for (const char* typed : {"65537", "65538", "0", "3", "1x", "-1", "", " ", "4294967297"}) {
    ResetFake();
    SampleDisk();
    DiskInfo* second = Fake().AddDisk(100, 16, 63);
    Fake().AddPi(second, kKindFat, 63, 100737, 0, 'E', "ONLY", 0xC0);
    // Each entry is followed by Enter; after the one refusal the input ends, so exactly one
    // Invalid Entry line and no menu appear.
    std::string screen = Run(std::string(typed) + "\r");
    EXPECT_EQ(Count(screen, "Invalid Entry - Enter a drive number (1-2): "), 1) << typed;
    EXPECT_EQ(Count(screen, "Currently Selected"), 0) << typed;
    EXPECT_EQ(Fake().CloseCalls, 1);
  }
}

TEST_F(ProgramFlow, TwoDisksListedThenChosen) {
  SampleDisk();
  DiskInfo* second = Fake().AddDisk(100, 255, 63);
  Fake().AddPi(second, kKindHpfs, 63, 1606437, 0, 'E', "ONLY", 0xE8);
  std::string screen = Run("2\r");
  EXPECT_NE(screen.find("\n\nDrive  1 -   100 MB   C:, D:\n"
                        "Drive  2 -   800 MB   E:\n"
                        "\nEnter a physical drive number (1-2): 2\n\n"),
            std::string::npos)
      << screen;
  // Disk 2 has one entry: no partition prompt, straight to the menu; the end of input then exits.
  EXPECT_NE(screen.find("Drive 2, Partition 1\n"), std::string::npos);
  // Drive numbers are 1-based as typed.
  EXPECT_EQ(CurrentDisk, 2);
}

TEST_F(ProgramFlow, PartitionListAndChoice) {
  SampleDisk();
  // 9 is outside 1-4 and refused; 3 picks the logical D:. The EPBR record is not listed, so five
  // records give four rows, and the logical row is indented.
  std::string screen = Run("9\r3\r");
  const std::string expected =
      "\n\nDrive  1 -   100 MB   C:, D:\n\n"
      "     Volume                 Type                  Size MB    Used MB    Free MB\n"
      "     ---------------------- ------------------ ---------- ---------- ----------\n"
      " 1 - C:SYSTEM               FAT                      29.6       29.6        0.0\n"
      " 2 - #:                     Extended                 14.8       14.8        0.0\n"
      " 3 -     D:LOGIC            FAT                      14.8       14.8        0.0\n"
      " 4 - #:                     Free Space               54.2        0.0       54.2\n"
      "\nEnter a partition number for drive 1 (1-4): 9"
      "\n\nInvalid Entry - Enter a partition number for drive 1 (1-4): 3\n";
  EXPECT_NE(screen.find(expected), std::string::npos) << screen;
  EXPECT_EQ(CurrentPartition, 3);
}

TEST_F(ProgramFlow, MenuOfTheSelectedPartition) {
  SampleDisk();
  // Move limits with room, so the M line is offered in the expected menu.
  Fake().Move = {0, 60417, 1008};
  std::string screen = Run("1\r");
  const std::string expected =
      "\n\n\n" + std::string(74, '_') + "\n\n" +
      "                           Currently Selected\n"
      "Drive 1, Partition 1\n\n"
      "Volume                 Type                  Size MB    Used MB    Free MB\n"
      "---------------------- ------------------ ---------- ---------- ----------\n"
      "C:SYSTEM               FAT                      29.6       29.6        0.0\n" +
      std::string(74, '_') + "\n\n" +
      "C - Check Selected Partition\n"
      "I - Information on Selected Partition\n"
      "R - Resize Selected Partition\n"
      "M - Move Selected Partition\n"
      "V - Convert Selected Partition\n"
      "D - Select a new Drive\n"
      "P - Select a new Partition\n"
      "A - Information About Sorvane\n"
      "\n"
      "X - Exit Sorvane\n"
      "\nEnter a selection: ";
  EXPECT_NE(screen.find(expected), std::string::npos) << screen;
  // One disk with an answered partition prompt leads straight to the menu, where the end of input
  // acts as X.
  EXPECT_EQ(Fake().CloseCalls, 1);  // the end of input at the menu is X
}

// Each case builds one partition with an operations mask and engine limits, and compares only the
// optional letter lines: equal resize limits or a failing limits call drop R, a move range with
// nothing before and after drops M, and an extended partition gets split R/S resize lines.
TEST_F(ProgramFlow, MenuLettersFollowWhatThePartitionAllows) {
  struct Case {
    const char* Name;
    bool Extended;
    uint8_t Ops;
    int ResizeResult;
    ResizeLimits Resize;
    MoveLimits Move;
    std::string Lines;
  } cases[] = {
      {"nothing allowed", false, 0, 0, {1, 2}, {1, 1, 1}, ""},
      {"check only", false, 0x40, 0, {1, 2}, {1, 1, 1}, "C - Check Selected Partition\n"},
      {"resize limits equal", false, 0x08, 0, {5, 5}, {0, 0, 0}, ""},
      {"resize limits fail", false, 0x08, 1, {1, 2}, {0, 0, 0}, ""},
      {"no room to move", false, 0x20, 0, {1, 2}, {0, 9, 0}, ""},
      {"room before", false, 0x20, 0, {1, 2}, {5, 9, 0}, "M - Move Selected Partition\n"},
      {"extended", true, 0x28, 0, {1, 2}, {0, 9, 5},
       "R - Resize > (Resize Right Boundary)\nS - < Resize (Resize Left Boundary)\n"},
  };
  for (const Case& c : cases) {
    ResetFake();
    DiskInfo* d = Fake().AddDisk(200, 16, 63);
    Fake().AddPi(d, c.Extended ? kKindExtended : kKindFat, 63, 60417, 0, 'C', "", c.Ops);
    Fake().ResizeLimitsResult = c.ResizeResult;
    Fake().Resize = c.Resize;
    Fake().Move = c.Move;
    // One disk with one partition needs no prompt, so empty input reaches the menu and ends there.
    std::string screen = Run("");
    const std::string head = std::string(74, '_') + "\n\n";
    // rfind because the 74-underscore rule appears above and below the box; the last one directly
    // precedes the letters.
    size_t from = screen.rfind(head);
    size_t to = screen.find("D - Select a new Drive\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(screen.substr(from + head.size(), to - from - head.size()), c.Lines) << c.Name;
  }
}

TEST_F(ProgramFlow, MenuAnswers) {
  SampleDisk();
  // Lower-case c runs the check; two letters and a letter not offered are refused; an empty line
  // shows the menu again; x exits.
  std::string screen = Run("1\rc\ncc\nS\n\nx\n");
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enCheck"}));
  EXPECT_EQ(Count(screen, "\nInvalid Entry - Enter a selection: "), 2);
  EXPECT_EQ(Count(screen, "Currently Selected"), 3);
  EXPECT_EQ(Fake().CloseCalls, 1);
}

TEST_F(ProgramFlow, CheckAndInformationResults) {
  SampleDisk();
  // Nonzero results are shown as numbered errors.
  Fake().Check = [](pi*) { return 2001; };
  Fake().Info = [](pi*) { return 2013; };
  Run("1\rC\n I\n X\n");
  EXPECT_EQ(messages,
            "\n\n  ERROR #2001: FAT copies are not identical\n\n"
            "\n\n  ERROR #2013: A component of FAT geometry is bad\n\n");
  ResetFake();
  SampleDisk();
  Fake().Check = [](pi*) { return 7; };  // broken off with Ctrl-C: no message
  Run("1\rC\n");
  EXPECT_EQ(messages, "");
}

TEST_F(ProgramFlow, AnEndAskedForDuringAnOperationEndsTheProgramAtTheNextPrompt) {
  // The operation took the break as its cancel (7) or ended otherwise (2001); the keys typed after it are
  // never read: the message, if any, waits for no key and the menu ends the program.
  for (const int result : {7, 2001}) {
    ResetFake();
    SampleDisk();
    Fake().Check = [result](pi*) {
      Fake().EndRequested = true;
      return result;
    };
    bool infoRan = false;
    // infoRan is captured by reference; Run finishes inside this iteration, so the reference stays
    // valid.
    Fake().Info = [&infoRan](pi*) {
      infoRan = true;
      return 0;
    };
    const std::string screen = Run("1\rC\n I\n X\n");
    EXPECT_FALSE(infoRan) << result;
    // Menus: the first one and the one after the check, where the program ends.
    EXPECT_EQ(Count(screen, "Currently Selected"), 2) << result;
    EXPECT_TRUE(screen.ends_with("\nEnter a selection: ")) << result;
    EXPECT_EQ(Fake().CloseCalls, 1) << result;
    EXPECT_EQ(messages, result == 7 ? "" : "\n\n  ERROR #2001: FAT copies are not identical\n\n") << result;
  }
}

TEST_F(ProgramFlow, ChangingLettersOpenTheirDialogues) {
  SampleDisk();
  Fake().Move = {0, 60417, 1008};
  // Each dialogue is cancelled at its first prompt and leads back to the menu.
  std::string screen = Run("1\rR\nc\rM\nc\rV\nc\rX\n");
  EXPECT_NE(screen.find("  --- Resize Partition ---\n"), std::string::npos);
  EXPECT_NE(screen.find("\nResize operation cancelled!\n"), std::string::npos);
  EXPECT_NE(screen.find("  --- Move Partition ---\n"), std::string::npos);
  EXPECT_NE(screen.find("\nMove operation cancelled!\n"), std::string::npos);
  EXPECT_NE(screen.find(" --- Convert Partition ---\n"), std::string::npos);
  EXPECT_NE(screen.find("\nConversion operation cancelled!\n"), std::string::npos);
  EXPECT_EQ(Count(screen, "Currently Selected"), 4);
  EXPECT_EQ(messages, "");
  EXPECT_TRUE(Fake().Calls.empty());

  // A value that changes nothing shows its message, and the next menu is the selected partition's.
  ResetFake();
  SampleDisk();
  // With these limits, typing 29.6, the current size, changes nothing and gives #952.
  Fake().Resize = {945, 100737};
  // The space dismisses the #952 message's key wait before X.
  screen = Run("1\rR\n29.6\r X\n");
  EXPECT_EQ(messages, "\n\n  ERROR #952: Value entered is the same as the current value.\n"
                      "              No change made.\n\n");
  // The menu before and after the resize both show partition 1.
  EXPECT_EQ(Count(screen, "Drive 1, Partition 1\n"), 2);
}

TEST_F(ProgramFlow, ChangingOperationRunsAndTheSelectionFollowsThePartition) {
  SampleDisk();
  // The engine's move puts the logical partition behind the free space (its record is relinked).
  Fake().Move = {0, 30177, 2016};
  Fake().MoveOp = [](pi* moved, uint32_t start) {
    // FirstPi->Next->Next is the EPBR, since SampleDisk adds FAT, extended, EPBR in that order;
    // the relink gives EPBR, free, moved.
    pi* epbr = moved->Disk->FirstPi->Next->Next;
    pi* free = moved->Next;
    epbr->Next = free;
    moved->Next = nullptr;
    free->Next = moved;
    moved->StartSect = start;
    return 0;
  };
  // With one disk, 3 answers the partition prompt; M opens the move, 1 is the value, M confirms at
  // the (M/C) question.
  std::string screen = Run("3\rM\n1\rM\rX\n");
  // 62559 is the old start 60543 plus 2016.
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enTestLock", "enMove 62559"}));
  // After the relink the listed rows are C:, extended, free, D:, so the selection follows D: to
  // row 4.
  EXPECT_EQ(CurrentPartition, 4);
  EXPECT_NE(screen.find("Drive 1, Partition 4\n"), std::string::npos);
  EXPECT_EQ(messages, "");
}

TEST_F(ProgramFlow, EscapedPromptsKeepTheSelection) {
  SampleDisk();
  DiskInfo* second = Fake().AddDisk(100, 16, 63);
  Fake().AddPi(second, kKindFat, 63, 50337, 0, 'E', "", 0xC0);
  Fake().AddPi(second, kKindFree, 50400, 50400);
  // Disk 1, partition 3; P then Esc; D then Esc; then D, disk 2, Esc at its partition prompt (back to
  // the drive prompt), Esc there.
  std::string screen = Run("1\r3\rP\n\x1b" "D\n\x1b" "D\n2\r\x1b\x1b" "X\n");
  EXPECT_EQ(Count(screen, "Enter a partition number for drive 1 (1-4): "), 2);
  EXPECT_EQ(Count(screen, "(1-4):  3\n"), 1);
  EXPECT_EQ(Count(screen, "Enter a partition number for drive 2 (1-2): "), 1);
  // The first menu and one after each escape all keep drive 1, partition 3.
  EXPECT_EQ(Count(screen, "Drive 1, Partition 3\n"), 4);
  EXPECT_EQ(CurrentDisk, 1);
  EXPECT_EQ(CurrentPartition, 3);
}

TEST_F(ProgramFlow, EndOfInputAtEachPromptEndsTheProgram) {
  struct Case {
    const char* Name;
    std::string Input;
    const char* Reached = "";  // what the screen shows at the prompt that meets the end
  } cases[] = {
      {"drive prompt", ""},
      {"partition prompt", "1\r"},
      {"partition prompt after typing", "1\r2"},
      {"menu", "1\r1\r"},
      {"partition prompt of P", "1\r1\rP\n"},
      {"drive prompt of D", "1\r1\rD\n"},
      {"partition prompt of D", "1\r1\rD\n1\r"},
      {"size prompt of R", "1\r1\rR\n", "Enter a new partition size or 'C' to Cancel: \nResize operation cancelled!\n"},
      {"key wait of a message", "1\r1\rR\n29.6\r", "29.6\n\nPress Any Key to Continue\n"},
      {"confirmation of M", "1\r1\rM\n0.5\r", "(M/C): \nMove operation cancelled!\n"},
  };
  // Every case closes once; Reached shows that an end of input at a size prompt or M confirmation
  // counts as cancel and at a key wait counts as the key.
  for (const Case& c : cases) {
    ResetFake();
    SampleDisk();
    DiskInfo* second = Fake().AddDisk(100, 16, 63);
    Fake().AddPi(second, kKindFat, 63, 50337, 0, 'E', "", 0xC0);
    Fake().AddPi(second, kKindFree, 50400, 50400);
    Fake().Resize = {945, 100737};
    Fake().Move = {0, 60417, 1008};
    std::string screen = Run(c.Input);
    EXPECT_EQ(Fake().CloseCalls, 1) << c.Name;
    EXPECT_NE(screen.find(c.Reached), std::string::npos) << c.Name << "\n" << screen;
  }
}

// With one disk, Esc at the first partition prompt ends the program before any menu.
TEST_F(ProgramFlow, SingleDiskEndsOnEscapeAtStartButAsksAgainAfterD) {
  SampleDisk();
  std::string screen = Run("\x1b");
  EXPECT_EQ(Count(screen, "Currently Selected"), 0);
  EXPECT_EQ(Fake().CloseCalls, 1);

  ResetFake();
  SampleDisk();
  // After D the drive prompt is skipped; Esc twice re-asks the partition prompt, so it appears
  // four times, then 2 picks the extended.
  screen = Run("1\rD\n\x1b\x1b" "2\rX\n");
  EXPECT_EQ(Count(screen, "Enter a physical drive number"), 0);
  EXPECT_EQ(Count(screen, "Enter a partition number for drive 1 (1-4): "), 4);
  EXPECT_EQ(CurrentPartition, 2);

  // With one disk and the input ended the partition prompt is not asked for ever.
  ResetFake();
  SampleDisk();
  // The end of input there ends the program instead of re-asking as Esc does.
  screen = Run("1\rD\n");
  EXPECT_EQ(Count(screen, "Enter a partition number for drive 1 (1-4): "), 2);
  EXPECT_EQ(Fake().CloseCalls, 1);
}

TEST_F(ProgramFlow, ShutDown) {
  SampleDisk();
  // A close result of 33 leads to the reboot screen and a reboot call; 22 below is shown as an
  // error with no reboot.
  Fake().CloseResult = 33;
  Fake().RestartNotice = "Restart the machine so that the running system sees the new partition table of:\n"
                         "  disk.img\n";
  std::string screen = Run("1\rX\n");
  EXPECT_NE(screen.find("  --- Reboot Machine ---\n"), std::string::npos);
  // The key read after the prompt is not echoed: the notice starts a line of its own.
  EXPECT_TRUE(screen.ends_with("Press Any Key to Reboot \n" + Fake().RestartNotice)) << screen;
  EXPECT_EQ(Fake().RebootCalls, 1);
  EXPECT_EQ(messages, "");

  ResetFake();
  SampleDisk();
  Fake().CloseResult = 22;
  screen = Run("1\rX\n");
  EXPECT_EQ(messages, "\n\n  ERROR #22: The lib was closed without closing all opens\n\n");
  EXPECT_EQ(Fake().RebootCalls, 0);
}

TEST_F(ProgramFlow, AboutScreen) {
  SampleDisk();
  // The space dismisses the about screen, then X exits from the second menu.
  std::string screen = Run("1\rA\n X\n");
  EXPECT_NE(screen.find("  --- Information About Sorvane ---\n"), std::string::npos);
  EXPECT_EQ(Count(screen, "Currently Selected"), 2);
}

}  // namespace
