// The resize, move and conversion dialogues against the hand-made engine: the values they offer, what
// they make of a typed value, their answers, and what reaches the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console_capture.h"
#include "engine/api/notices.h"
#include "engine/api/ui_callbacks.h"
#include "frontend/selection.h"
#include "tests/support/fake_engine.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"

namespace {

constexpr uint32_t kCyl = 16 * 63;
const std::string kRule(74, '_');

std::string Framed(const std::string& line) { return "\n" + kRule + "\n\n" + line + kRule + "\n\n"; }
std::string Title(const std::string& title) { return Framed("  --- " + title + " ---\n"); }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Changed() {
  return std::any_of(Fake().Calls.begin(), Fake().Calls.end(), [](const std::string& call) {
    return call.starts_with("enResize") || call.starts_with("enMove") || call.starts_with("enConvert");
  });
}

class Dialogues : public ::testing::Test {
 public:
  void SetUp() override {
    ResetFake();
    disk = Fake().AddDisk(1024, 16, 63);
    CurrentDisk = 1;
    CurrentPartition = 1;
    OpKind = 0;
    ProgressPhase = 0;
    EraseCount = 0;
  }

  // A FAT primary at sector 63 of size sectors, with resize limits of 100.0 to 500.0 MB.
  pi* ResizablePartition(uint32_t size) {
    pi* p = Fake().AddPi(disk, kKindFat, 63, size, 0, 'C', "DATA", 0xF8);
    Fake().Resize = {204800, 1024000};
    return p;
  }

  // A FAT primary with room on both sides of it: 50 cylinders and 500 sectors before, 20 cylinders and
  // 300 sectors after.
  pi* MovablePartition() {
    Fake().AddPi(disk, kKindFree, 63, 100800);
    pi* p = Fake().AddPi(disk, kKindFat, 63 + 100 * kCyl, 100 * kCyl, 0, 'C', "DATA", 0xF8);
    Fake().AddPi(disk, kKindFree, 63 + 200 * kCyl, 824 * kCyl - 63);
    CurrentPartition = 2;
    Fake().Move = {50 * kCyl + 500, 100 * kCyl, 20 * kCyl + 300};
    return p;
  }

  // The extended partition over cylinders 40-109 whose start may go 10 cylinders left or 20 right.
  pi* ExtendedPartition() {
    pi* p = Fake().AddPi(disk, kKindExtended, 40 * kCyl, 70 * kCyl, 0, '#', "", 0x28);
    Fake().Move = {10 * kCyl, 70 * kCyl, 20 * kCyl};
    return p;
  }

  // Runs a dialogue on scripted keys; keeps the screen and the messages.
  int Run(const std::function<int()>& dialogue, const std::string& keys) {
    ConsoleCapture console(keys);
    int rc = dialogue();
    screen = console.Screen();
    messages = console.Messages();
    return rc;
  }

  DiskInfo* disk = nullptr;
  std::string screen;
  std::string messages;
};

TEST_F(Dialogues, ResizeScreensFromStartToRun) {
  ResizablePartition(945 + 609 * kCyl);  // 300.3 MB, on the cylinder grid
  EXPECT_EQ(Run(RunResize, "400\rR\r"), 0);
  // 400 MB = 819,200 sectors, to the nearest grid size 945 + 812 cylinders.
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enTestLock", "enResize 819441"}));
  EXPECT_EQ(OpKind, kOpKindGrow);
  EXPECT_EQ(screen, Title("Resize Partition") +
                        "Current partition size: 300.3 MB Free Space After: 199.8 MB\n"
                        "Valid range: 100.0 - 500.0 (MB)\n\n"
                        "Enter a new partition size or 'C' to Cancel: 400\n" +
                        Framed("  --- Resize Confirmation ---\n") +
                        "New Size will be 400.2 MB\n"
                        "Free Space After will be 99.9 MB\n"
                        "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): R\n" +
                        Title("Resizing Progress") + "Resizing partition from  300.3 to 400.2\n\n");
  EXPECT_EQ(messages, "");
}

TEST_F(Dialogues, ResizeTakesOnlyValuesWithinTheShownLimits) {
  // Limits 100.0 to 500.0 MB. A value at a limit is taken and kept within it after the grid rounding
  // (500 MB lies half a cylinder or more below the next grid size; 100 MB rounds below the minimum).
  struct Case {
    const char* Typed;
    const char* Run;  // the engine call after R, or null when the value is refused
  } cases[] = {
      {"500", "enResize 1024000"}, {"100", "enResize 204800"}, {" 250.5 ", "enResize 513009"},
      {"500.04", nullptr}, {"99.95", nullptr},   {"abc", nullptr}, {"1e2", nullptr},
      {"-250", nullptr},   {"250 MB", nullptr},  {"", nullptr},    {"4294967296", nullptr},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    ResizablePartition(945 + 609 * kCyl);
    const int rc = Run(RunResize, std::string(c.Typed) + "\rR\r");
    if (c.Run) {
      EXPECT_EQ(rc, 0) << c.Typed;
      EXPECT_EQ(Fake().Calls.back(), c.Run) << c.Typed;
      EXPECT_EQ(Count(screen, "Size not in range"), 0) << c.Typed;
    } else {
      // Refused, then "R" is no number either; the end of input cancels.
      EXPECT_EQ(rc, 7) << c.Typed;
      EXPECT_FALSE(Changed()) << c.Typed;
      EXPECT_EQ(Count(screen, "Size not in range or Invalid entry - Enter a new size or 'C': "), 2) << c.Typed;
      EXPECT_TRUE(screen.ends_with("\nResize operation cancelled!\n")) << c.Typed;
    }
  }
}

TEST_F(Dialogues, LargestSizeStaysA32BitCount) {
  // A maximum of 2^32 - 1 sectors shows as 2097152.0 MB, which is 2^32 sectors: the typed size is kept
  // within the limits before the grid rounding, never cut to 32 bits.
  ResizablePartition(945 + 609 * kCyl);
  Fake().Resize = {945, UINT32_MAX};
  EXPECT_EQ(Run(RunResize, "2097152\rR\r"), 0);
  EXPECT_NE(screen.find("Valid range: 0.5 - 2097152.0 (MB)\n"), std::string::npos) << screen;
  EXPECT_EQ(Fake().Calls.back(), "enResize 4294966977");
}

TEST_F(Dialogues, ResizeThatChangesNothing) {
  struct Case {
    const char* Name;
    uint32_t Size;
    const char* Typed;
    int Code;
  } cases[] = {
      {"the current size typed", 945 + 609 * kCyl, "300.3", 952},
      {"the current size with more digits", 945 + 609 * kCyl, "300.30", 952},
      {"within half a cylinder", 945 + 609 * kCyl, "300.1", 953},
      // Off the grid: the nearest grid size lies beyond the current size, on the other side.
      {"a shrink the grid would turn into a grow", 945 + 608 * kCyl + 900, "300.1", 953},
      {"a grow the grid would turn into a shrink", 945 + 608 * kCyl + 100, "299.9", 953},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    ResizablePartition(c.Size);
    EXPECT_EQ(Run(RunResize, std::string(c.Typed) + "\r "), c.Code) << c.Name;
    EXPECT_FALSE(Changed()) << c.Name;
    EXPECT_EQ(Count(screen, "Resize Confirmation"), 0) << c.Name;
    EXPECT_EQ(messages.find("  ERROR #" + std::to_string(c.Code) + ": "), 2u) << c.Name << messages;
  }
}

TEST_F(Dialogues, ResizeConfirmationRepeatsItsPromptUntilROrC) {
  ResizablePartition(945 + 609 * kCyl);
  Run(RunResize, "250\rM\rx\r\rr\r");
  EXPECT_EQ(Count(screen, "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): "), 4);
  EXPECT_EQ(Fake().Calls.back(), "enResize 512001");
  EXPECT_EQ(OpKind, kOpKindShrink);
}

TEST_F(Dialogues, EveryPromptCancelsWithEscCOrTheEndOfInput) {
  struct Prompt {
    const char* Name;
    std::function<void(Dialogues*)> Setup;
    std::function<int()> Dialogue;
    std::string Before;  // the keys that lead to the prompt
    int InUse = 0;       // 37: the in-use screen comes before the engine call
    const char* Cancelled;
  } prompts[] = {
      {"resize: size", [](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunResize, "", 0,
       "\nResize operation cancelled!\n"},
      {"resize: confirmation", [](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunResize, "400\r",
       0, "\nResize operation cancelled!\n"},
      {"resize: in use", [](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunResize, "400\rR\r", 37,
       "\nResize operation cancelled!\n"},
      {"left boundary: size", [](Dialogues* t) { t->ExtendedPartition(); }, RunResizeLeft, "", 0,
       "\nResize operation cancelled!\n"},
      {"left boundary: confirmation", [](Dialogues* t) { t->ExtendedPartition(); }, RunResizeLeft, "30\r", 0,
       "\nResize operation cancelled!\n"},
      {"left boundary: in use", [](Dialogues* t) { t->ExtendedPartition(); }, RunResizeLeft, "30\rR\r", 37,
       "\nResize operation cancelled!\n"},
      {"move: direction", [](Dialogues* t) { t->MovablePartition(); }, RunMove, "", 0,
       "\nMove operation cancelled!\n"},
      {"move: amount", [](Dialogues* t) { t->MovablePartition(); }, RunMove, "L\r", 0,
       "\nMove operation cancelled!\n"},
      {"move: confirmation", [](Dialogues* t) { t->MovablePartition(); }, RunMove, "L\r10\r", 0,
       "\nMove operation cancelled!\n"},
      {"move: in use", [](Dialogues* t) { t->MovablePartition(); }, RunMove, "L\r10\rM\r", 37,
       "\nMove operation cancelled!\n"},
      {"convert: names", [](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunConvert, "", 0,
       "\nConversion operation cancelled!\n"},
      {"convert: in use", [](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunConvert, "O\r", 37,
       "\nConvert operation cancelled!\n"},
  };
  // Esc, a lower- or upper-case C (with text after it), Ctrl-C while typing, and the end of input.
  struct Cancel {
    const char* Name;
    std::string Keys;
    int Break = 0;
  } cancels[] = {{"Esc", "\x1b"}, {"c", "c\r"}, {"Cancel", "Cancel\r"}, {"end of input", ""}};
  for (const Prompt& p : prompts) {
    for (const Cancel& c : cancels) {
      ResetFake();
      SetUp();
      p.Setup(this);
      if (p.InUse) Fake().LockAnswers = {p.InUse, p.InUse};
      EXPECT_EQ(Run(p.Dialogue, p.Before + c.Keys), 7) << p.Name << " / " << c.Name;
      EXPECT_FALSE(Changed()) << p.Name << " / " << c.Name;
      EXPECT_TRUE(screen.ends_with(p.Cancelled)) << p.Name << " / " << c.Name << "\n" << screen;
      EXPECT_EQ(messages, "") << p.Name << " / " << c.Name;
      EXPECT_EQ(Count(screen, "Close Other Applications"), p.InUse ? 1 : 0) << p.Name << " / " << c.Name;
    }
  }
}

TEST_F(Dialogues, CtrlCWhileTypingCancels) {
  ResizablePartition(945 + 609 * kCyl);
  Fake().CancelAnswers = {0, 7};  // the break comes with the second key
  EXPECT_EQ(Run(RunResize, "40"), 7);
  EXPECT_TRUE(screen.ends_with("\nResize operation cancelled!\n")) << screen;
  EXPECT_FALSE(Changed());
}

TEST_F(Dialogues, InUseScreenUntilTheVolumeIsFree) {
  ResizablePartition(945 + 609 * kCyl);
  Fake().LockAnswers = {37, 37, 0};
  EXPECT_EQ(Run(RunResize, "400\rR\rx\rR\rr\r"), 0);
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enTestLock", "enTestLock", "enTestLock", "enResize 819441"}));
  const std::string inUse = Title("Close Other Applications") +
                            "  The selected partition contains files or\n"
                            "  programs that are in use.  Please close\n"
                            "  any other applications that might be using\n"
                            "  files on the partiton before continuing.\n"
                            "\nEnter 'R' to Resume resize, or 'C' to Cancel: ";
  EXPECT_NE(screen.find(inUse + "x\nInvalid entry - Enter 'R' to Resume or 'C' to Cancel: R\n" + inUse + "r\n" +
                        Title("Resizing Progress")),
            std::string::npos)
      << screen;
}

TEST_F(Dialogues, InUseCheckOutcomes) {
  struct Case {
    const char* Name;
    std::deque<int> Locks;
    std::string Answers;
    bool Runs;
    const char* Message;
  } cases[] = {
      {"free at once", {0}, "", true, ""},
      {"freed after one resume", {37, 0}, "R\r", true, ""},
      {"cancelled although freed meanwhile", {37, 0}, "C\r", false, ""},
      {"another lock failure", {44}, "", false, "\n\n  ERROR #44: "},
      {"another failure after a resume", {37, 44}, "R\r", false, "\n\n  ERROR #44: "},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    ResizablePartition(945 + 609 * kCyl);
    Fake().LockAnswers = c.Locks;
    const int rc = Run(RunResize, "400\rR\r" + c.Answers + " ");
    EXPECT_EQ(Changed(), c.Runs) << c.Name;
    EXPECT_EQ(rc, c.Runs ? 0 : 7) << c.Name;
    EXPECT_TRUE(messages.starts_with(c.Message)) << c.Name << messages;
    if (!c.Runs) {
      EXPECT_TRUE(screen.ends_with("\nResize operation cancelled!\n")) << c.Name;
    }
  }
}

TEST_F(Dialogues, InUsePromptNamesTheOperation) {
  struct Case {
    std::function<void(Dialogues*)> Setup;
    std::function<int()> Dialogue;
    std::string Keys;
    const char* Prompt;
    const char* Cancelled;
  } cases[] = {
      {[](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunResize, "250\rR\r",
       "\nEnter 'R' to Resume resize, or 'C' to Cancel: ", "\nResize operation cancelled!\n"},
      {[](Dialogues* t) { t->ExtendedPartition(); }, RunResizeLeft, "39.4\rR\r",
       "\nEnter 'R' to Resume resize, or 'C' to Cancel: ", "\nResize operation cancelled!\n"},
      {[](Dialogues* t) { t->MovablePartition(); }, RunMove, "R\r5\rM\r",
       "\nEnter 'R' to Resume move, or 'C' to Cancel (R/C): ", "\nMove operation cancelled!\n"},
      {[](Dialogues* t) { t->ResizablePartition(945 + 609 * kCyl); }, RunConvert, "M\r",
       "\nEnter 'R' to Resume conversion, or 'C' to Cancel: ", "\nConvert operation cancelled!\n"},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    c.Setup(this);
    Fake().LockAnswers = {37};
    EXPECT_EQ(Run(c.Dialogue, c.Keys), 7);
    EXPECT_TRUE(screen.ends_with(std::string(c.Prompt) + c.Cancelled)) << screen;
  }
}

TEST_F(Dialogues, LeftBoundaryResize) {
  // The extended partition over cylinders 40-109: its start may go to cylinder 30 or to cylinder 60.
  struct Case {
    const char* Typed;
    int Code;
    const char* Call;
  } cases[] = {
      {"39.4", 0, "enMove 30240"},      // the largest size: 80 cylinders, shown rounded up
      {"24.7", 0, "enMove 60480"},      // the smallest: 50 cylinders
      {"30", 0, "enMove 49392"},        // 61,440 sectors, the start to the nearest cylinder
      {"34.5", 952, nullptr},           // the current size as shown
      {"34.6", 953, nullptr},           // within half a cylinder
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    ExtendedPartition();
    EXPECT_EQ(Run(RunResizeLeft, std::string(c.Typed) + "\rR\r"), c.Code) << c.Typed;
    if (c.Call) {
      EXPECT_EQ(Fake().Calls.back(), c.Call) << c.Typed;
    } else {
      EXPECT_FALSE(Changed()) << c.Typed;
    }
  }
  ResetFake();
  SetUp();
  ExtendedPartition();
  Run(RunResizeLeft, "30\rR\r");
  EXPECT_EQ(screen, Title("Resize Partition Left Boundary") +
                        "Current partition size: 34.5 MB Free Space Before: 5.0 MB\n"
                        "Valid range: 24.7 - 39.4 (MB)\n\n"
                        "Enter a new partition size or 'C' to Cancel: 30\n" +
                        Framed("  --- Resize Confirmation ---\n") +
                        "New Size will be 30.1 MB\n"
                        "Free Space Before will be 9.4 MB\n"
                        "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): R\n" +
                        Title("Resizing Progress") + "Resizing partition from  34.5 to 30.1\n\n");
  EXPECT_EQ(OpKind, kOpKindShrink);
}

TEST_F(Dialogues, MoveScreensWithTheDirectionAsked) {
  MovablePartition();
  EXPECT_EQ(Run(RunMove, "x\rl\r10\rM\r"), 0);
  // 10 MB left of sector 100,863 is 80,383, to the nearest start of a cylinder (plus the 63 sectors).
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enTestLock", "enMove 80703"}));
  EXPECT_EQ(OpKind, kOpKindMove);
  EXPECT_EQ(screen, Title("Move Partition") +
                        "Free Space Before: 24.7 MB  Free Space After: 9.9 MB\n"
                        "\n NOTE: Because this partition has free space both before and\n"
                        "    after it, you may either move the partition LEFT into the free\n"
                        "    space before this partition, or RIGHT into the free space after\n"
                        "    this partition.\n"
                        "\nMove partition Left, Right, or Cancel operation? (L/R/C): x\n"
                        "\nInvalid Entry - Enter 'L' for Left, 'R' for Right, or 'C' for Cancel: l\n" +
                        Framed("  --- Move Partition Left ---\n") +
                        "Valid move range: 0.1 - 24.7 (MB)\n\n"
                        "Enter amount to move partition or 'C' to Cancel: 10\n" +
                        Framed("  --- Move Confirmation ---\n") +
                        "Free Space Before will be 14.8 MB\n"
                        "Free Space After will be 19.7 MB\n"
                        "\nPress 'M' to begin Move or 'C' to Cancel (M/C): M\n" + Title("Moving Progress"));
}

TEST_F(Dialogues, MoveAmounts) {
  // The partition at cylinder 100 (sector 100,863) may start from cylinder 50 up to cylinder 120.
  struct Case {
    const char* Keys;
    int Code;
    const char* Call;
  } cases[] = {
      {"R\r9.9\rM\r", 0, "enMove 121023"},  // the whole range: the farthest start
      {"L\r24.7\rM\r", 0, "enMove 50463"},
      {"R\r9.89\rM\r", 0, "enMove 121023"}, // past the farthest start before rounding: kept there
      {"R\r5\rM\r", 0, "enMove 110943"},
      {"L\r0.1\rM\r", 953, nullptr},        // less than half a cylinder
      {"L\r0.05\r\x1b", 7, nullptr},        // below the range
      {"R\r10\r\x1b", 7, nullptr},          // above it
      {"R\r-5\r\x1b", 7, nullptr},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    MovablePartition();
    EXPECT_EQ(Run(RunMove, c.Keys), c.Code) << c.Keys;
    if (c.Call) {
      EXPECT_EQ(Fake().Calls.back(), c.Call) << c.Keys;
    } else {
      EXPECT_FALSE(Changed()) << c.Keys;
    }
  }
}

TEST_F(Dialogues, MoveWithRoomOnOneSideOnlyAsksNoDirection) {
  struct Case {
    MoveLimits Limits;
    const char* Keys;
    const char* Range;
    const char* Call;
  } cases[] = {
      {{0, 100 * kCyl, 20 * kCyl}, "5\rM\r", "Valid move range: 0.1 - 9.9 (MB)\n", "enMove 110943"},
      {{50 * kCyl, 100 * kCyl, 0}, "5\rM\r", "Valid move range: 0.1 - 24.7 (MB)\n", "enMove 90783"},
      // Less than a cylinder on each side: both read 0.0 and only C is taken.
      {{kCyl - 1, 100 * kCyl, kCyl - 1}, "0.1\r0\rc\r", "Valid move range: 0.1 - 0.0 (MB)\n", nullptr},
  };
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    MovablePartition();
    Fake().Move = c.Limits;
    Run(RunMove, c.Keys);
    EXPECT_EQ(Count(screen, "NOTE"), 0) << c.Keys;
    EXPECT_NE(screen.find(c.Range), std::string::npos) << screen;
    if (c.Call) {
      EXPECT_EQ(Fake().Calls.back(), c.Call);
    } else {
      EXPECT_FALSE(Changed());
      EXPECT_NE(screen.find("Free Space Before: 0.0 MB  Free Space After: 0.0 MB\n"), std::string::npos);
      EXPECT_EQ(Count(screen, "Amount not in range or Invalid entry - Enter a new amount or 'C': "), 2);
    }
  }
}

TEST_F(Dialogues, MoveByATypedAmountNeverTurnsRound) {
  // An amount a little below the shown range may still be a few sectors more than the room to the
  // disk's start or to the last 32-bit sector; the move must go as far as it can the way it was asked.
  {
    // 5 cylinders of room before a partition at sector 5,103: the range shows 2.5 MB; 2.495 MB are
    // 5,109 sectors, six more than the start.
    Fake().AddPi(disk, kKindFat, 63 + 5 * kCyl, 10 * kCyl, 0, 'C', "", 0xF8);
    Fake().Move = {5 * kCyl, 10 * kCyl, 20 * kCyl};
    EXPECT_EQ(Run(RunMove, "L\r2.495\rM\r"), 0);
    EXPECT_EQ(Fake().Calls.back(), "enMove 63");
    EXPECT_NE(screen.find("Free Space Before will be 0.0 MB\n"), std::string::npos) << screen;
  }
  {
    // Room right up to 10 sectors below the last 32-bit sector: 2.49 MB past the start are 5,099
    // sectors, beyond 2^32 - 1.
    ResetFake();
    SetUp();
    const uint32_t start = 4294967285u - 5 * kCyl;
    Fake().AddPi(disk, kKindFat, start, 10, 0, 'C', "", 0xF8);
    Fake().Move = {5 * kCyl, 10, 5 * kCyl};
    EXPECT_EQ(Run(RunMove, "R\r2.49\rM\r"), 0);
    EXPECT_EQ(Fake().Calls.back(), "enMove 4294967285");
  }
  {
    // Limits that claim more room before than there are sectors: the lowest start is the grid's first.
    ResetFake();
    SetUp();
    Fake().AddPi(disk, kKindFat, 63 + 5 * kCyl, 10 * kCyl, 0, 'C', "", 0xF8);
    Fake().Move = {4000000000u, 10 * kCyl, 0};
    EXPECT_EQ(Run(RunMove, "1000000\r1\rM\r"), 0);
    EXPECT_EQ(Count(screen, "Valid move range: 0.1 - 2.5 (MB)\n"), 1) << screen;
    EXPECT_EQ(Fake().Calls.back(), "enMove 3087");
  }
}

TEST_F(Dialogues, ConversionChoices) {
  struct Case {
    const char* Keys;
    const char* Call;
  } cases[] = {{"O\r", "enConvert 7 2"}, {"m\r", "enConvert 7 1"}, {"x\ro\r", "enConvert 7 2"}};
  for (const Case& c : cases) {
    ResetFake();
    SetUp();
    ResizablePartition(945 + 609 * kCyl);
    EXPECT_EQ(Run(RunConvert, c.Keys), 0);
    EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"enTestLock", c.Call}));
    EXPECT_EQ(OpKind, kOpKindConvert);
  }
  EXPECT_EQ(screen, "\n" + kRule + "\n\n --- Convert Partition ---\n" + kRule + "\n\n" +
                        "Converting FAT to HPFS\n\n"
                        "Use OS/2 or Microsoft long file names, or Cancel operation (O/M/C): x\n"
                        "\nInvalid Entry - Enter 'O' for OS/2, 'M' for Microsoft, or 'C' for Cancel: o\n" +
                        Title("Converting Progress") + "Converting from FAT to HPFS\n\n");
}

TEST_F(Dialogues, EngineResultAndSelectionAfterTheRun) {
  // The engine moves the partition behind the free area that followed it and fails afterwards: the
  // message is shown and the selection follows the partition.
  pi* p = MovablePartition();
  ProgressPhase = 3;
  EraseCount = 9;
  int phase = -1, erase = -1;
  Fake().MoveOp = [&phase, &erase](pi* moved, uint32_t) {
    phase = ProgressPhase;
    erase = EraseCount;
    pi* before = moved->Disk->FirstPi;
    pi* after = moved->Next;
    before->Next = after;
    moved->Next = after->Next;
    after->Next = moved;
    return 2010;
  };
  EXPECT_EQ(Run(RunMove, "R\r5\rM\r "), 2010);
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(erase, 0);
  EXPECT_TRUE(messages.starts_with("\n\n  ERROR #2010: ")) << messages;
  EXPECT_EQ(CurrentPartition, 3);
  EXPECT_EQ(p->Next, nullptr);
}

// A move that showed its progress and then failed without a notice: its progress line is over once the
// message is shown, and a notice that comes later (a disk read again) follows as it is.
TEST_F(Dialogues, AFailedOperationLeavesNoProgressLineForALaterNotice) {
  MovablePartition();
  Fake().MoveOp = [](pi*, uint32_t) {
    ProgressRecord report{55, {100, 100, 40, 0}};
    (void)uiShowProgress(&report, 2);  // only the printed lines are under test
    return 2010;
  };
  ConsoleCapture console("R\r5\rM\r ", ConsoleCapture::Streams::Together);
  EXPECT_EQ(RunMove(), 2010);
  EXPECT_EQ(ProgressPhase, 0);
  const std::string before = console.Screen();
  EXPECT_NE(before.find("Entire Process: 55%\n\n  ERROR #2010: "), std::string::npos) << before;
  const std::string notice = "/tmp/b.img: not used: smaller than one cylinder";
  sorvane::Notify(sorvane::Notice::DiskProblem, notice);
  EXPECT_EQ(console.Screen(), before + notice + "\n");
}

TEST_F(Dialogues, SelectionThatCannotBeFoundEndsAtOnce) {
  ResizablePartition(945 + 609 * kCyl);
  CurrentPartition = 5;
  for (auto dialogue : {RunResize, RunResizeLeft, RunMove, RunConvert}) {
    EXPECT_NE(Run(dialogue, "400\rR\r"), 0);
    EXPECT_EQ(screen, "");
  }
  EXPECT_TRUE(Fake().Calls.empty());
}

TEST_F(Dialogues, FailingLimitsAreShown) {
  ResizablePartition(945 + 609 * kCyl);
  Fake().ResizeLimitsResult = 2013;
  EXPECT_EQ(Run(RunResize, " "), 2013);
  EXPECT_TRUE(messages.starts_with("\n\n  ERROR #2013: ")) << messages;
  EXPECT_EQ(Count(screen, "Resize Partition"), 0);
}

}  // namespace
