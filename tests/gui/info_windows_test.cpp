// The information command: the texts of single values, the two windows opened from the button with the
// engine's figures, More and the closes (OK, Esc) destroying each window exactly once, and an engine error.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/commands.h"
#include "gui/info_windows.h"
#include "gui/kit/prompt.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

// The dates fix the DateStamp fields: year counted from 1980 (29 gives 1999, 130 gives 2100),
// month from zero (11 gives 12), then the day; all zero reads "Never".
TEST(InfoTexts, TypesStatusWordsAndFullYearDates) {
  EXPECT_EQ(FatTypeText(0x01), "12-bit FAT");
  EXPECT_EQ(FatTypeText(0x04), "16-bit FAT, less than 32 MBytes");
  EXPECT_EQ(FatTypeText(0x06), "16-bit FAT, more than 32 MBytes");
  EXPECT_EQ(HpfsVersionText(2), "HPFS <= 4 GBytes");
  EXPECT_EQ(HpfsVersionText(3), "HPFS > 4 GBytes");
  EXPECT_EQ(HpfsVersionText(5), "HPFS Type 5");
  // 0x09 has only the Active and HotFixes bits; 0x1F has all five, joined by commas with no
  // spaces; 0 gives an empty text.
  EXPECT_EQ(HpfsStatusText(0x09), "Active,HotFixes");
  EXPECT_EQ(HpfsStatusText(0x1F), "Active,Dirty,Corrupt,HotFixes,Not active");
  EXPECT_EQ(HpfsStatusText(0), "");
  struct Case {
    DateStamp date;
    const char* text;
  } dates[] = {{{0, 0, 0, 0, 0, 0, 0}, "Never"},
               {{29, 11, 31, 0, 0, 0, 0}, "12/31/1999"},
               {{54, 2, 14, 0, 0, 0, 0}, "03/14/2024"},
               {{130, 0, 1, 0, 0, 0, 0}, "01/01/2100"}};
  for (const Case& c : dates) EXPECT_EQ(DateText(c.date), c.text);
}

class InfoCommandTest : public GuiTest {
 protected:
  // Looks only at the window's direct Prompt children and needs an exact match of the whole text.
  bool Shows(kit::Window& window, const std::string& text) {
    for (const auto& child : window.Children()) {
      if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get()); prompt && prompt->Text() == text) return true;
    }
    return false;
  }
  // Read by the fake's lambda at each click, so values set before the click reach the window.
  FatInfo info{};
};

TEST_F(InfoCommandTest, MoreShowsTheContinuationAndEveryPathDestroysBothWindowsOnce) {
  AddClassicDisk();
  info.FirstSect = 63;
  info.LastSect = 20159;
  // The largest 32-bit count, to show it complete with thousands separators.
  info.TotalSects = 4294967295u;
  info.SectsPerCluster = 4;
  info.UsedClusters = 10;
  info.TotalClusters = 5000;
  info.NumFats = 2;
  info.SectsPerFat = 20;
  info.SysType = 0x04;
  Fake().Info = [this](pi* p) {
    OpenFatInfo(info, p);
    return 0;
  };
  OpenMainWindow();
  // OK is current in either window, and Esc presses it too.
  const std::pair<bool, kit::Key> closes[] = {{false, kit::Key::Enter}, {false, kit::Key::Esc}, {true, kit::Key::Esc}};
  for (const auto& [more, key] : closes) {
    SCOPED_TRACE(std::string(more ? "through More" : "at once") + (key == kit::Key::Esc ? ", Esc" : ", Enter"));
    // Taken anew for each case, so the two destroyed dialogs are counted per close.
    const int destroyedBefore = OwningDialogsDestroyed();
    Click(ButtonNamed("INFO_BUTN"));
    kit::Window* first = windows.Find("W_FAT_INFO");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windows.Front(), first);
    EXPECT_TRUE(Shows(*first, "4,294,967,295"));
    EXPECT_TRUE(Shows(*first, "16-bit FAT, less than 32 MBytes"));
    EXPECT_TRUE(Shows(*first, "C:BIGFAT (FAT)"));
    // 10 used clusters of 4 sectors each.
    EXPECT_TRUE(Shows(*first, "0.1"));  // 40 sectors of used clusters
    if (more) {
      Click(*first->FindObject("B_INFO_FAT_MORE"));
      kit::Window* continuation = windows.Find("W_FAT_INFO_ADV");
      ASSERT_NE(continuation, nullptr);
      EXPECT_EQ(windows.Find("W_FAT_INFO"), nullptr);  // off the screen, owned by the continuation
      EXPECT_TRUE(Shows(*continuation, "20"));
      EXPECT_TRUE(Shows(*continuation, " in each of "));
      EXPECT_EQ(OwningDialogsDestroyed(), destroyedBefore);
    }
    Key(key);
    EXPECT_EQ(windows.Count(), 1u);
    EXPECT_EQ(windows.Front(), &Main());
    // Two owning dialogs destroyed whether or not More was pressed.
    EXPECT_EQ(OwningDialogsDestroyed(), destroyedBefore + 2);
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(InfoCommandTest, AnEngineErrorIsShownAndNoWindowOpens) {
  AddClassicDisk();
  // A nonzero answer from the engine; the fixture formats it as "Error #43 " plus the message
  // text.
  Fake().Info = [](pi*) { return 43; };
  OpenMainWindow();
  Click(ButtonNamed("INFO_BUTN"));
  EXPECT_EQ(windows.Count(), 1u);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].rfind("Error #43 ", 0), 0u);
}

}  // namespace
}  // namespace sorvane::gui::testing
