// usorvd at start on disks whose move a crash cut off, on the headless display with the engine on the
// BIOS-rules layer and its data file beside the real executable (interrupted_change_cases.h).
#include <gtest/gtest.h>

#include "tests/bios/usorvd_setup.h"
#include "tests/gui_engine/interrupted_change_cases.h"

namespace sorvane::usorvd {
namespace {

TEST(UsorvdAtStart, YesFinishesAnInterruptedMove) { gui::testing::ExpectYesFinishesTheMove(Usorvd()); }
TEST(UsorvdAtStart, NoLeavesAnInterruptedMoveForTheNextStart) {
  gui::testing::ExpectNoLeavesTheMoveForTheNextStart(Usorvd());
}
TEST(UsorvdAtStart, EachQuestionNamesItsDisk) { gui::testing::ExpectEachQuestionNamesItsDisk(Usorvd()); }
TEST(UsorvdAtStart, AFinishThatFailsSaysWhyBeforeTheError) {
  gui::testing::ExpectAFinishThatFailsSaysWhyBeforeTheError(Usorvd());
}
TEST(UsorvdAtStart, ARefusedMoveIsNamedInAWrappedNotice) {
  gui::testing::ExpectARefusedMoveIsNamedInAWrappedNotice(Usorvd());
}

}  // namespace
}  // namespace sorvane::usorvd
