// Which commands a partition offers, against a hand-made engine's bits and limits.
#include <gtest/gtest.h>

#include "frontend/command_offer.h"
#include "tests/support/fake_engine.h"

namespace {

// The six offer bits of a CommandOffer gathered into one value, so that a whole case is compared
// with the defaulted == in a single EXPECT_EQ.
struct Offered {
  bool Check, Info, Resize, Move, Convert, Extended;
  bool operator==(const Offered&) const = default;
};

// gtest prints an Offered with this when a case's comparison fails, showing every bit instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Offered& o) {
  return os << "check " << o.Check << " info " << o.Info << " resize " << o.Resize << " move " << o.Move
            << " convert " << o.Convert << " extended " << o.Extended;
}

TEST(CommandOffer, BitsAndLimitsDecide) {
  // The five operation bits a volume can carry; none of them makes a partition offer Extended,
  // which comes from the kind alone in these cases.
  constexpr uint8_t kAll = kOpCheck | kOpInfo | kOpResize | kOpMove | kOpConvert;
  struct Case {
    const char* Name;
    uint8_t Kind;
    uint8_t Ops;
    uint8_t Flags;
    // The code the fake answers for the resize limits: a nonzero one, 2013 in "failing limits",
    // takes Resize away even though the limits given would allow it.
    int ResizeResult;
    // In "smallest is largest", equal limits of 945 offer no Resize, while 100 to 200 do.
    ResizeLimits Resize;
    MoveLimits Move;
    Offered Expected;
  } cases[] = {
      {"everything", kKindFat, kAll, 0, 0, {100, 200}, {0, 945, 1008}, {true, true, true, true, true, false}},
      {"no bits", kKindFat, 0, 0, 0, {100, 200}, {1008, 945, 1008}, {false, false, false, false, false, false}},
      {"smallest is largest", kKindFat, kAll, 0, 0, {945, 945}, {0, 945, 1008}, {true, true, false, true, true, false}},
      {"failing limits", kKindFat, kAll, 0, 2013, {100, 200}, {0, 945, 1008}, {true, true, false, true, true, false}},
      {"no room either side", kKindFat, kAll, 0, 0, {100, 200}, {0, 945, 0}, {true, true, true, false, true, false}},
      {"room before only", kKindFat, kOpMove, 0, 0, {100, 200}, {1008, 945, 0}, {false, false, false, true, false, false}},
      {"check failed", kKindFat, kOpCheck, 0, 0, {100, 200}, {0, 945, 1008}, {true, false, false, false, false, false}},
      {"extended: both boundaries", kKindExtended, kOpResize | kOpMove, 0, 0, {1008, 5000}, {2016, 4032, 0},
       {false, false, true, true, false, true}},
      {"extended without room before or after", kKindExtended, kOpResize | kOpMove, 0, 0, {1008, 5000}, {0, 4032, 0},
       {false, false, true, false, false, true}},
      // A check that fails after the scan leaves the bits the sound volume had: the volume offers what the
      // scan gives a volume that fails, only Check.
      {"check failed after the scan", kKindFat, kAll, kPiCheckFailed, 0, {100, 200}, {0, 945, 1008},
       {true, false, false, false, false, false}},
      {"check failed, read only", kKindFat, kOpInfo, kPiCheckFailed, 0, {100, 200}, {0, 945, 1008},
       {false, false, false, false, false, false}},
  };
  // The fake is reset before each case, so no disk, partition or limits from the case before carry
  // over into this one.
  for (const Case& c : cases) {
    ResetFake();
    DiskInfo* d = Fake().AddDisk(100, 16, 63);
    pi* p = Fake().AddPi(d, c.Kind, 63, 945, c.Flags, '#', "", c.Ops);
    Fake().ResizeLimitsResult = c.ResizeResult;
    Fake().Resize = c.Resize;
    Fake().Move = c.Move;
    const CommandOffer o = OfferedCommands(p);
    EXPECT_EQ((Offered{o.Check, o.Info, o.Resize, o.Move, o.Convert, o.Extended}), c.Expected) << c.Name;
  }
  // A null partition must offer nothing and must not be dereferenced.
  const CommandOffer none = OfferedCommands(nullptr);
  EXPECT_FALSE(none.Check || none.Info || none.Resize || none.Move || none.Convert || none.Extended);
}

}  // namespace
