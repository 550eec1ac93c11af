// The Convert dialog against the hand-made engine: the long-name choice in the options, the in-use loop
// answered from inside the modal question, and the engine's answers before and after its first report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/api/result_codes.h"
#include "frontend/selection.h"
#include "gui/kit/button.h"
#include "gui/progress_windows.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

class ConvertDialogTest : public GuiTest {
 protected:
  ConvertDialogTest() {
    AddClassicDisk();
    CurrentPartition = 1;
    OpenMainWindow();
  }
  ~ConvertDialogTest() override { CurrentOperation() = Operation{}; }
  kit::Window* Dialog() { return windows.Find("CONVERT_HPFS_WIN"); }
  kit::Window& Open() {
    Click(ButtonNamed("CONVERT_BUTN"));
    EXPECT_NE(Dialog(), nullptr) << windows.Describe();
    return *Dialog();
  }
  void Press(const char* id) { Click(*Dialog()->FindObject(id)); }
  void AnswerBoxes(int oks) {
    display.SetIdle([this, oks, n = 0]() mutable {
      display.Script(kit::KeyEvent(n++ < oks ? kit::Key::Enter : kit::Key::Esc));
      return true;
    });
  }
  int Count(const std::string& prefix) {
    return static_cast<int>(std::count_if(Fake().Calls.begin(), Fake().Calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
};

TEST_F(ConvertDialogTest, InUseTwiceThenFreeRunsWithTheChosenNames) {
  Open();
  Fake().LockAnswers = {37, 37, 0};
  AnswerBoxes(2);
  Fake().ConvertOp = [this](pi*, ConvertOptions*) {
    // the fake conversion goes on whatever the window answers
    (void)ShowProgress({100, {100, 100, 100, 100}}, kProgressChanged);
    EXPECT_EQ(Dialog(), nullptr);
    return 0;
  };
  Press("B_CONVERT_OK");
  EXPECT_EQ(Count("enTestLock"), 3);
  EXPECT_EQ(Fake().Calls.back(), "enConvert 7 2");  // OS/2 names, the first choice
  ASSERT_NE(windows.Find("W_CONVERTING"), nullptr);
  Key(kit::Key::Enter);
  EXPECT_EQ(windows.Count(), 1u);

  Open();
  Press("B_CONVERT_WIN40");
  Press("B_CONVERT_OK");
  EXPECT_EQ(Fake().Calls.back(), "enConvert 7 1");
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(ConvertDialogTest, RefusalsAndEarlyAnswersLeaveTheDialogAsTheyShould) {
  Open();
  // Cancel at the question while still in use: nothing shown, the dialog stays.
  Fake().LockAnswers = {37, 37};
  AnswerBoxes(0);
  Press("B_CONVERT_OK");
  EXPECT_EQ(Count("enConvert"), 0);
  EXPECT_TRUE(errors.reports.empty());
  ASSERT_NE(Dialog(), nullptr);
  // The engine's own question answered No before any report: nothing shown, the dialog stays.
  Fake().ConvertOp = [](pi*, ConvertOptions*) { return kCancelled; };
  Press("B_CONVERT_OK");
  EXPECT_EQ(Count("enConvert"), 1);
  EXPECT_TRUE(errors.reports.empty());
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(windows.Front(), Dialog());
  // A failure before the first report: its message, and no window of the conversion remains.
  Fake().ConvertOp = [](pi*, ConvertOptions*) { return 2013; };
  Press("B_CONVERT_OK");
  Drain();
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].rfind("Error #2013 ", 0), 0u);
  EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
  // Esc is the dialog's Cancel.
  Open();
  Key(kit::Key::Esc);
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(ConvertDialogTest, OnlyFatVolumesOpenTheDialog) {
  Fake().Pis[0]->FsKind = kKindHpfs;
  Click(ButtonNamed("CONVERT_BUTN"));
  EXPECT_EQ(Dialog(), nullptr);
}

}  // namespace
}  // namespace sorvane::gui::testing
