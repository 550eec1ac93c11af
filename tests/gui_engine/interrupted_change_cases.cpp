/*
 * Shared test bodies, run by each program's own executable with its ProgramSetup. Each case builds
 * a cut-off move with MakeInterruptedMove and returns when that step recorded a failure.
 * RunProgram starts the harness, waits for the main window, and copies the list rows before Finish
 * ends the session, then takes the recorded messages. The cases then check the messages with
 * Joined, IsQuestion and Describe, check the rows, and check the disk through the sfdisk dump, a
 * digest and the volume verifier.
 */
#include "tests/gui_engine/interrupted_change_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/partition_list.h"
#include "tests/gui_engine/headless_kvsorv.h"
#include "tests/gui_engine/watched_disk.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/disk_image.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/interrupted_move.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

using M = InterruptedMove;
using sorvane::testing::WatchedDisk;

// Joins lines with single spaces: {"a", "b"} gives "a b". While the text so far is empty no space
// is added, so {"", "b"} gives "b".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

// Edges are inclusive, so a region equal to outer counts as within it.
bool Within(const kit::Region& inner, const kit::Region& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Two buttons (Yes and No) make a question; a notice has one.
bool IsQuestion(const ShownMessage& m) { return m.buttons.size() == 2; }

// Used only in failure output; each message becomes "[title: joined lines] ".
std::string Describe(const std::vector<ShownMessage>& messages) {
  std::string text;
  for (const ShownMessage& m : messages) text += "[" + m.title + ": " + Joined(m.lines) + "] ";
  return text;
}

// The kinds of the main window's rows ("FAT", "KV", "Free Space"), each with the free space before it.
std::vector<std::string> ListedRows() {
  std::vector<std::string> rows;
  PartitionList* list = FindPartitionList();
  if (!list) return rows;
  // Rows are numbered from 1 to RowCount inclusive; any number whose row is not found is skipped.
  for (int i = 1; i <= list->RowCount(); ++i) {
    if (auto* row = list->Find<ListRow>(RowIdentifier(i))) {
      // A row reads, for example, "FAT after 0".
      rows.push_back(std::string(row->Row().KindName) + " after " + std::to_string(row->Row().SpaceBefore));
    }
  }
  return rows;
}

struct Run {
  std::vector<ShownMessage> messages;
  std::vector<std::string> rows;  // the main window's list once it came
};

// options is taken by value, so setting its setup leaves the caller's copy untouched.
Run RunProgram(const std::vector<std::string>& images, const ProgramSetup& program, HeadlessOptions options) {
  options.setup = program;
  Run run;
  HeadlessKvsorv running(images, options);
  EXPECT_TRUE(running.Started());
  // EXPECT rather than ASSERT, so rows and messages are still gathered for the checks that follow.
  EXPECT_TRUE(running.WaitForMainWindow()) << Describe(running.messages);
  run.rows = ListedRows();
  running.Finish();
  run.messages = running.messages;
  return run;
}

// The marked entry still spans both places, and the volume at its old place is whole.
void ExpectLeftAsItWas(const M& move) {
  // The single entry must still carry the marked type, and the files must still check out at the
  // old start.
  const std::vector<DumpEntry> dump = SfdiskDump(move.image);
  ASSERT_EQ(dump.size(), 1u);
  EXPECT_EQ(dump[0].type, 0x3C);
  ExpectVolumeIntact(move.image, M::kOldStart, M::kSize, move.files);
}

}  // namespace

void ExpectYesFinishesTheMove(const ProgramSetup& program) {
  TempDir dir;
  const M move = MakeInterruptedMove(dir);
  // HasFailure covers the whole test so far, so a failed build stops the case before it runs the
  // program on a partial disk.
  if (::testing::Test::HasFailure()) return;
  // The pointer the display showed at each of the finish's writes.
  std::vector<int> pointersAtWrites;
  // The wrapper stays in scope across RunProgram, so every device the program opens is wrapped;
  // reads are seen but not recorded. The cast holds because the harness always opens a
  // HeadlessDisplay.
  ScopedDeviceWrapper watched([&](int, std::unique_ptr<SectorDevice> device) -> std::unique_ptr<SectorDevice> {
    return std::make_unique<WatchedDisk>(std::move(device), [&](bool write, uint32_t, uint32_t, const uint8_t*) {
      if (write) pointersAtWrites.push_back(static_cast<kit::HeadlessDisplay*>(Gui().display)->Pointer());
    });
  });
  const Run run = RunProgram({move.image}, program, {});

  // The question, then the outcome notice after Yes.
  ASSERT_EQ(run.messages.size(), 2u) << Describe(run.messages);
  EXPECT_TRUE(IsQuestion(run.messages[0])) << Describe(run.messages);
  // The user is asked, and told the outcome, under the normal pointer; the finish runs under the busy one.
  for (const ShownMessage& m : run.messages) EXPECT_EQ(m.pointer, kit::kPointerNormal) << m.title;
  EXPECT_FALSE(pointersAtWrites.empty());
  for (const int pointer : pointersAtWrites) EXPECT_EQ(pointer, kit::kPointerWait);
  const std::string outcome = Joined(run.messages[1].lines);
  // Both checks are needed because "not finished" also contains "finished".
  EXPECT_NE(outcome.find("finished"), std::string::npos) << Describe(run.messages);
  EXPECT_EQ(outcome.find("not finished"), std::string::npos) << Describe(run.messages);
  // Where the volume was is free now, up to its new place.
  const std::string moved = "FAT after " + std::to_string(M::kNewStart - M::kOldStart);
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Free Space after 0", moved, "Free Space after 0"}));

  const std::vector<DumpEntry> dump = SfdiskDump(move.image);
  ASSERT_EQ(dump.size(), 1u);
  EXPECT_EQ(dump[0].start, M::kNewStart);
  EXPECT_EQ(dump[0].size, M::kSize);
  EXPECT_EQ(dump[0].type, 0x01);
  ExpectTableVerifies(move.image);
  ExpectVolumeIntact(move.image, M::kNewStart, M::kSize, move.files);
}

// The main window lists the partition still marked, and the disk is byte for byte as it was (before: its
// digest), the move left for the next start.
void ExpectListedMarkedAndUnchanged(const Run& run, const M& move, const std::string& before) {
  // Two rows, the first of the marked kind.
  ASSERT_EQ(run.rows.size(), 2u);
  EXPECT_EQ(run.rows[0].substr(0, 3), "KV ");
  EXPECT_EQ(FileDigest(move.image), before) << "the disk was written";
  ExpectLeftAsItWas(move);
}

void ExpectNoLeavesTheMoveForTheNextStart(const ProgramSetup& program) {
  TempDir dir;
  const M move = MakeInterruptedMove(dir);
  if (::testing::Test::HasFailure()) return;
  const std::string before = FileDigest(move.image);
  HeadlessOptions options;
  // Esc answers No to the question and dismisses the outcome notice, which stands alone.
  options.answer = kit::Key::Esc;
  const Run run = RunProgram({move.image}, program, options);

  ASSERT_EQ(run.messages.size(), 2u) << Describe(run.messages);
  EXPECT_TRUE(IsQuestion(run.messages[0])) << Describe(run.messages);
  EXPECT_NE(Joined(run.messages[1].lines).find("offered again"), std::string::npos) << Describe(run.messages);
  ExpectListedMarkedAndUnchanged(run, move, before);
}

void ExpectEachQuestionNamesItsDisk(const ProgramSetup& program) {
  TempDir dir;
  const M move = MakeInterruptedMove(dir);
  if (::testing::Test::HasFailure()) return;
  // Two copies of the same cut disk under different paths, so each question can be matched to its
  // path.
  const std::vector<std::string> images = {dir.File("first.img"), dir.File("second.img")};
  for (const std::string& image : images) CopyImage(move.image, image);
  const Run run = RunProgram(images, program, {});

  // A question and its outcome for each disk, in image order: messages 2n and 2n + 1.
  ASSERT_EQ(run.messages.size(), 4u) << Describe(run.messages);
  for (size_t n = 0; n < images.size(); ++n) {
    SCOPED_TRACE(images[n]);
    const ShownMessage& question = run.messages[2 * n];
    EXPECT_TRUE(IsQuestion(question)) << Describe(run.messages);
    EXPECT_NE(Joined(question.lines).find("Partition starting at 63 on " + images[n] + "."), std::string::npos)
        << Describe(run.messages);
    EXPECT_EQ(Joined(run.messages[2 * n + 1].lines),
              "The interrupted move of Partition starting at 63 on " + images[n] + " is finished.")
        << Describe(run.messages);
    const std::vector<DumpEntry> dump = SfdiskDump(images[n]);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].start, M::kNewStart);
    ExpectVolumeIntact(images[n], M::kNewStart, M::kSize, move.files);
  }
}

void ExpectAFinishThatFailsSaysWhyBeforeTheError(const ProgramSetup& program) {
  TempDir dir;
  const M move = MakeInterruptedMove(dir);
  if (::testing::Test::HasFailure()) return;
  const std::string before = FileDigest(move.image);
  // The disk takes no write from the question on: the finish's first write fails.
  FaultyDisk disk;
  HeadlessOptions options;
  options.beforeAnswer = [&disk](const ShownMessage& m) {
    if (IsQuestion(m)) disk.plan().writeProtected = true;
  };
  const Run run = RunProgram({move.image}, program, options);

  // The order is checked: question, then the engine's "not finished", then the Error window.
  ASSERT_EQ(run.messages.size(), 3u) << Describe(run.messages);
  EXPECT_TRUE(IsQuestion(run.messages[0])) << Describe(run.messages);
  EXPECT_NE(Joined(run.messages[1].lines).find("not finished"), std::string::npos) << Describe(run.messages);
  EXPECT_EQ(run.messages[2].title, "Error") << Describe(run.messages);
  ExpectListedMarkedAndUnchanged(run, move, before);
}

void ExpectARefusedMoveIsNamedInAWrappedNotice(const ProgramSetup& program) {
  TempDir dir;
  const M move = MakeInterruptedMove(dir);
  if (::testing::Test::HasFailure()) return;
  // The digest is taken after the damage, so the last check compares against the damaged disk.
  DamageMoveRecord(move);
  const std::string before = FileDigest(move.image);
  // Both screen sizes run on the same image; the digest check after the loop covers both runs.
  for (const kit::Region screen : {kit::RegionOf(0, 0, 800, 600), kit::RegionOf(0, 0, 1024, 768)}) {
    SCOPED_TRACE(std::to_string(screen.Width()) + " x " + std::to_string(screen.Height()));
    HeadlessOptions options;
    options.screenWidth = screen.Width();
    options.screenHeight = screen.Height();
    const Run run = RunProgram({move.image}, program, options);

    ASSERT_FALSE(run.messages.empty());
    const ShownMessage& notice = run.messages[0];
    const std::string text = Joined(notice.lines);
    EXPECT_TRUE(text.starts_with(move.image + ": an interrupted ")) << text;
    EXPECT_NE(text.find(" of Partition starting at 63 was found that cannot be finished: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("; the partition is left as it is and nothing was written")) << text;
    // More than one line shows that the notice was wrapped.
    EXPECT_GT(notice.lines.size(), 1u) << "the notice was not wrapped";
    EXPECT_TRUE(Within(notice.window, screen));
    for (const kit::Region& line : notice.lineAreas) EXPECT_TRUE(Within(line, notice.window));
    ASSERT_EQ(notice.buttons.size(), 1u);
    EXPECT_TRUE(Within(notice.buttons[0], notice.window));
    // A damaged record must never lead to a question.
    for (const ShownMessage& m : run.messages) EXPECT_FALSE(IsQuestion(m)) << Describe(run.messages);
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].substr(0, 3), "KV ");
  }
  EXPECT_EQ(FileDigest(move.image), before) << "the refused finish wrote to the disk";
}

}  // namespace sorvane::gui::testing
