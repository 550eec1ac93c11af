// The check command against the hand-made engine: the walk's counts in the check's window, the results in
// its place and closed by OK or Esc, an engine error shown with no window left behind, and a Cancel during
// the walk.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/check_windows.h"
#include "gui/kit/button.h"
#include "gui/kit/prompt.h"
#include "gui/progress_windows.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

class CheckCommandTest : public GuiTest {
 protected:
  ~CheckCommandTest() override { CurrentOperation() = Operation{}; }
  static bool Shows(kit::Window& window, const std::string& text) {
    for (const auto& child : window.Children()) {
      if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get()); prompt && prompt->Text() == text) return true;
    }
    return false;
  }
};

TEST_F(CheckCommandTest, CountsThenResultsInPlaceOfTheProgressWindow) {
  AddClassicDisk();
  bool countsShown = false;
  Fake().Check = [&](pi* p) {
    const uint32_t counts[2] = {1234, 5678901};
    EXPECT_EQ(ShowCheckCounts(counts, kProgressChanged), 0);
    kit::Window* progress = windows.Find("W_CHECKING_PROGRESS");
    countsShown = progress && progress->Find<kit::Prompt>("P_FILE_CHECKED_VAL")->Text() == "5,678,901";
    EXPECT_TRUE(progress->AdvancedFlags() & kit::kAdvancedNoClose);
    FatCheckResult result{};
    result.BytesInFiles = 5000000000ull;
    result.Files = 12;
    result.ClustersTotal = 65535;
    OpenFatCheckResults(result, p);
    return 0;
  };
  OpenMainWindow();
  Click(ButtonNamed("CHECK_BUTN"));
  EXPECT_TRUE(countsShown);
  EXPECT_EQ(windows.Find("W_CHECKING_PROGRESS"), nullptr);
  kit::Window* results = windows.Find("W_FAT_CHECK");
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(Shows(*results, "5,000,000,000"));
  EXPECT_TRUE(Shows(*results, "65,535"));
  EXPECT_TRUE(Shows(*results, "C:BIGFAT (FAT)"));
  Key(kit::Key::Enter);
  EXPECT_EQ(windows.Count(), 1u);
  EXPECT_TRUE(errors.reports.empty());
}

// Either results window starts at its OK; Enter presses it, and so does Esc.
TEST_F(CheckCommandTest, EitherResultsWindowClosesWithEnterOrEsc) {
  AddClassicDisk();
  OpenMainWindow();
  struct Case {
    const char* window;
    const char* ok;
    std::function<void(pi*)> open;
  };
  const Case cases[] = {
      {"W_FAT_CHECK", "B_FAT_CHECK_OK", [](pi* p) { OpenFatCheckResults(FatCheckResult{}, p); }},
      {"W_HPFS_CHECK", "B_HPFS_CHECK_OK", [](pi* p) { OpenHpfsCheckResults(HpfsCheckResult{}, p); }},
  };
  for (const Case& c : cases) {
    for (kit::Key key : {kit::Key::Enter, kit::Key::Esc}) {
      SCOPED_TRACE(std::string(c.window) + (key == kit::Key::Esc ? ", Esc" : ", Enter"));
      Fake().Check = [&c](pi* p) {
        c.open(p);
        return 0;
      };
      Click(ButtonNamed("CHECK_BUTN"));
      kit::Window* results = windows.Find(c.window);
      ASSERT_NE(results, nullptr);
      ASSERT_EQ(windows.Front(), results);
      EXPECT_EQ(results->Current(), results->FindObject(c.ok));
      Key(key);
      EXPECT_EQ(windows.Find(c.window), nullptr);
      EXPECT_EQ(windows.Front(), &Main());
      if (kit::Window* left = windows.Find(c.window)) windows.Destroy(*left);  // the next case starts clean
    }
  }
}

TEST_F(CheckCommandTest, AnErrorOrACancelLeavesNoWindowBehind) {
  AddClassicDisk();
  OpenMainWindow();
  Fake().Check = [](pi*) {
    const uint32_t counts[2] = {1, 1};
    (void)ShowCheckCounts(counts, kProgressChanged);  // the fake check goes on whatever the window answers
    return 2013;
  };
  Click(ButtonNamed("CHECK_BUTN"));
  Drain();
  EXPECT_EQ(windows.Count(), 1u);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].rfind("Error #2013 ", 0), 0u);

  // Cancel pressed during the walk: the next report answers 7, which the engine hands back; no message.
  Fake().Check = [this](pi*) {
    const uint32_t counts[2] = {1, 1};
    EXPECT_EQ(ShowCheckCounts(counts, kProgressChanged), 0);
    windows.Find("W_CHECKING_PROGRESS")->Find<kit::Button>("B_CHECKING_CANCEL")->Select(kit::kLogicalSelect);
    return ShowCheckCounts(counts, kProgressChanged);
  };
  Click(ButtonNamed("CHECK_BUTN"));
  Drain();
  EXPECT_EQ(windows.Count(), 1u);
  EXPECT_EQ(errors.reports.size(), 1u);
}

}  // namespace
}  // namespace sorvane::gui::testing
