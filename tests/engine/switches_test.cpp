// Switches are found whole, after a slash or a hyphen, in any case; every other argument is a disk.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/switches.h"

namespace {

// storage owns the strings and argv points into them. A stored vector only stays valid while this
// Args object lives, so each test keeps one alive across its FindSwitch calls.
struct Args {
  explicit Args(std::vector<std::string> list) : storage(std::move(list)) {
    for (auto& s : storage) argv.push_back(s.data());
    StoreEngineArguments(2, nullptr, static_cast<int>(argv.size()), argv.data());
  }
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

TEST(Switches, FindSwitchTable) {
  struct Case {
    std::vector<std::string> args;
    bool found;
  };
  // A name is found after a slash or a hyphen, in any case, when it is the whole argument. Without
  // a prefix, with an extra letter, with a letter missing, or with no arguments, it is not found,
  // yet the call still answers kOk.
  const Case cases[] = {
      {{"prog", "/NRB"}, true},        {{"prog", "-nrb"}, true},      {{"prog", "/nRb", "x.img"}, true},
      {{"prog", "NRB"}, false},        {{"prog", "/NRBX"}, false},    {{"prog", "/NR"}, false},
      {{"prog"}, false},               {{"prog", "disk.img"}, false},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    const char* found = nullptr;
    EXPECT_EQ(FindSwitch("NRB", &found, 0), kOk);
    EXPECT_EQ(found != nullptr, c.found) << c.args.back();
  }
}

TEST(Switches, ValueSwitchAndItsMissingValue) {
  Args a({"prog", "/LOG", "file"});
  const char* found = nullptr;
  EXPECT_EQ(FindSwitch("LOG", &found, 1), kOk);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "file");
  Args b({"prog", "/LOG"});
  EXPECT_EQ(FindSwitch("LOG", &found, 1), kBadArgument);
}

TEST(Switches, WithoutAVectorNothingIsSearched) {
  StoreEngineArguments(1, "prog", 0, nullptr);
  const char* found = nullptr;
  // Without an argument vector nothing is searched. FindSwitch answers 1 here and 0 below, and
  // found stays null.
  EXPECT_EQ(FindSwitch("NRB", &found, 0), 1);
  StoreEngineArguments(0, nullptr, 0, nullptr);
  EXPECT_EQ(FindSwitch("NRB", &found, 0), 0);
  EXPECT_EQ(found, nullptr);
}

TEST(Switches, DisksAreTheArgumentsThatAreNotSwitches) {
  Args a({"prog", "/IPE", "/tmp/a.img", "-nrb", "-x.img", "b.img:16/63"});
  // "-x.img" is kept as a disk even though it starts with a hyphen, while "-nrb" and "/IPE" are
  // dropped.
  EXPECT_EQ(DiskArguments(), (std::vector<std::string>{"/tmp/a.img", "-x.img", "b.img:16/63"}));
}

}  // namespace
