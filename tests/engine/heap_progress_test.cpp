// The engine heap's accounting and pointer checks, and the progress arithmetic with its cancel rule.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/progress.h"
#include "tests/support/engine_session.h"
#include "tests/support/scripted_ui.h"

namespace {

TEST(Heap, BlocksAreCountedAndCheckedOnFree) {
  ASSERT_EQ(LibOpenMem(), kOk);
  EXPECT_LE(kvQueryCoreAvail(), kHeapCap);
  uint64_t before = kvQueryCoreAvail();
  void* block = nullptr;
  ASSERT_EQ(kvGetMemory(1, &block), kOk);
  // Asking for one byte takes 32 from the available count, so the accounting is not by the bytes
  // asked for.
  EXPECT_EQ(before - kvQueryCoreAvail(), 32u);
  void* copy = block;
  EXPECT_EQ(kvFreeMemory(&block), kOk);
  // A successful free clears the caller's pointer and gives the full 32 back.
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(kvQueryCoreAvail(), before);
  // a second free of the same block, a small number and a foreign pointer are refused
  DiagnosticCapture log;
  EXPECT_EQ(kvFreeMemory(&copy), kBadPointer);
  // A refused free leaves the caller's pointer as it was, unlike a refused allocation below.
  EXPECT_NE(copy, nullptr);
  void* four = reinterpret_cast<void*>(4);
  EXPECT_EQ(kvFreeMemory(&four), kBadPointer);
  EXPECT_NE(log.text().find("kvFreeMemory error: Bad pointer: 0x4\n"), std::string::npos);
  int local = 0;
  void* foreign = &local;
  EXPECT_EQ(kvFreeMemory(&foreign), kBadPointer);
  void* null = nullptr;
  // Freeing a null pointer is accepted as a no-op.
  EXPECT_EQ(kvFreeMemory(&null), kOk);
  // more than the budget is refused with the caller's pointer cleared
  void* huge = &local;
  EXPECT_EQ(kvGetMemory(0xFFFFFFF0u, &huge), kNoMemory);
  EXPECT_EQ(huge, nullptr);
  EXPECT_EQ(LibCloseMem(), kOk);
}

class Progress : public ::testing::Test {
 protected:
  // Clears the scripted UI before each test, so progress.back() and the record count see only this
  // test's calls.
  void SetUp() override { ResetUi(); }
};

TEST_F(Progress, WeightsMustAddUpTo100) {
  // These weights add up to 99 and are refused; the next four add up to exactly 100.
  EXPECT_EQ(SetProgressWeights(25, 25, 25, 24), kBadArgument);
  EXPECT_EQ(SetProgressWeights(5, 45, 45, 5), kOk);
  // A phase whose start (60) is above its end (20) is refused.
  EXPECT_EQ(StartProgressPhase(1, 60, 20), kBadArgument);
}

TEST_F(Progress, PhaseArithmetic) {
  ASSERT_EQ(SetProgressWeights(10, 70, 10, 10), kOk);
  ASSERT_EQ(StartProgressPhase(2, 0, 100), kOk);
  ASSERT_EQ(ReportProgress(50, 3), kOk);
  ProgressRecord r = TheUi().progress.back();
  // Phase 1 is complete and gives 10; half of phase 2 gives 70 × 50 / 100 = 35; the total is 45.
  EXPECT_EQ(r.Overall, 45);
  EXPECT_EQ(r.Phase[0], 100);
  EXPECT_EQ(r.Phase[1], 50);
  EXPECT_EQ(r.Phase[2], 0);
  ASSERT_EQ(StartProgressPhase(2, 20, 60), kOk);
  EXPECT_EQ(ReportProgress(50, 3), kOk);
  // Within the range 20–60, a report of 50 maps to 20 + 50 × (60 − 20) / 100 = 40.
  EXPECT_EQ(TheUi().progress.back().Phase[1], 40);
  EXPECT_EQ(ReportProgress(250, 3), kOk);
  // A report past 100 is clamped to the top of the phase's range.
  EXPECT_EQ(TheUi().progress.back().Phase[1], 60);
}

TEST_F(Progress, CountsNeverShowMoreThan100AndPhase4WaitsForTheLastStep) {
  ASSERT_EQ(SetProgressWeights(25, 25, 25, 25), kOk);
  ASSERT_EQ(StartProgressPhase(4, 0, 100), kOk);
  ProgressCounts counts{500, 700, 10};
  EXPECT_EQ(ReportProgressCounts(&counts, 3), kOk);
  EXPECT_EQ(TheUi().progress.back().Phase[3], 99);
  // Until the last-step flag is passed, both the phase and the overall value stop at 99.
  EXPECT_EQ(TheUi().progress.back().Overall, 99);
  EXPECT_EQ(ReportProgressCounts(&counts, 3 | kProgressLastStep), kOk);
  EXPECT_EQ(TheUi().progress.back().Phase[3], 100);
  EXPECT_EQ(TheUi().progress.back().Overall, 100);
  // a total of 0 is no division by zero
  ProgressCounts none{0, 0, 0};
  ASSERT_EQ(StartProgressPhase(1, 0, 100), kOk);
  EXPECT_EQ(ReportProgressCounts(&none, 3), kOk);
  EXPECT_EQ(StartProgressPhase(0, 0, 100), kOk);
  // After counts have been reported, a plain percentage report is refused, even once a new phase
  // has started.
  EXPECT_EQ(ReportProgress(10, 3), kProgressInCountingMode);
}

TEST_F(Progress, CancelCountsOnlyWhereItWasAllowed) {
  TheUi().cancelAtProgressCall = 1;
  ASSERT_EQ(StartProgressPhase(1, 0, 100), kOk);
  EXPECT_EQ(ReportProgress(10, 2), kOk);
  // The scripted cancel is returned only for flags 3, not for flags 2. PollCancel still reports it
  // afterwards.
  EXPECT_EQ(ReportProgress(10, 3), kCancelled);
  EXPECT_EQ(PollCancel(), kCancelled);
}

TEST_F(Progress, SweepMakes21Calls) {
  EXPECT_EQ(SweepProgress(), kOk);
  ASSERT_EQ(TheUi().progress.size(), 21u);
  std::vector<int> overall;
  for (const ProgressRecord& r : TheUi().progress) overall.push_back(r.Overall);
  // The sweep makes 21 reports whose overall value rises in steps of 5.
  EXPECT_EQ(overall, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90,
                                       95, 100}));
}

}  // namespace
