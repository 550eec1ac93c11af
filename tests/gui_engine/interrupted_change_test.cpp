// kvsorv at start on a disk whose move a crash cut off (interrupted_change_cases.h).
#include <gtest/gtest.h>

#include "tests/gui_engine/interrupted_change_cases.h"

namespace sorvane::gui::testing {
namespace {

TEST(KvsorvAtStart, YesFinishesAnInterruptedMove) { ExpectYesFinishesTheMove({}); }
TEST(KvsorvAtStart, NoLeavesAnInterruptedMoveForTheNextStart) { ExpectNoLeavesTheMoveForTheNextStart({}); }
TEST(KvsorvAtStart, EachQuestionNamesItsDisk) { ExpectEachQuestionNamesItsDisk({}); }
TEST(KvsorvAtStart, AFinishThatFailsSaysWhyBeforeTheError) { ExpectAFinishThatFailsSaysWhyBeforeTheError({}); }
TEST(KvsorvAtStart, ARefusedMoveIsNamedInAWrappedNotice) { ExpectARefusedMoveIsNamedInAWrappedNotice({}); }

}  // namespace
}  // namespace sorvane::gui::testing
