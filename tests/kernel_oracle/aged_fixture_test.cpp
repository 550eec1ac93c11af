// The "hpfs_aged" fixture: makes the kernel-aged volumes once per build tree (aged_volumes.h).
#include <gtest/gtest.h>

#include "tests/kernel_oracle/aged_volumes.h"

namespace sorvane::kernel_oracle {
namespace {

TEST(AgedHpfsVolumes, AreMadeAndPassTheStrictCheck) { EXPECT_EQ(MakeAgedVolumes(), ""); }

}  // namespace
}  // namespace sorvane::kernel_oracle
