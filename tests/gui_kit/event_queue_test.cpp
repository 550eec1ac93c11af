// The event queue, its timers and the pumps that keep windows alive while an operation runs.
#include <gtest/gtest.h>

#include "gui/kit/modal.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::CountedWindow;
using testing::KitTest;
using testing::NamedWindow;

Event Numbered(int type) {
  Event e;
  e.type = type;
  return e;
}

TEST(EventQueue, PutsBehindOrBeforeTheQueuedEventsAndAnswersEmptyWithoutWaiting) {
  KitTest kit;
  EXPECT_TRUE(kit.events.Put(Numbered(1)));
  EXPECT_TRUE(kit.events.Put(Numbered(2)));
  EXPECT_TRUE(kit.events.Put(Numbered(3), true));
  std::vector<int> got;
  Event e;
  while (kit.events.Get(&e, false) == EventManager::kGot) got.push_back(e.type);
  EXPECT_EQ(got, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(kit.events.Get(&e, false), EventManager::kEmpty);
  // Waiting with nothing scripted and no timer can never bring an event: answered, not hung.
  EXPECT_EQ(kit.events.Get(&e, true), EventManager::kNoInput);
}

TEST(EventQueue, AFullQueueDropsWhatIsPutAndKeepsWhatItHolds) {
  HeadlessDisplay display;
  EventManager events(display, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(events.Put(Numbered(i)));
  EXPECT_FALSE(events.Put(Numbered(4)));
  EXPECT_FALSE(events.Put(Numbered(5), true));
  Event e;
  ASSERT_EQ(events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(events.Count(), 2u);
}

TEST(EventQueue, DisplayInputIsQueuedBehindWhatIsAlreadyThere) {
  KitTest kit;
  kit.events.Put(Numbered(7));
  kit.display.Script(CharEvent('a'));
  Event e;
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, 7);
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, kEventKey);
  EXPECT_EQ(e.ch, 'a');
}

TEST(EventQueue, TimersTickTheirTargetOnTheClockAndStopWithIt) {
  int destroyed = 0;  // outlives the windows the kit destroys at the end
  KitTest kit;
  auto window = std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed);
  const Handle<Object> target = window->Self();
  const int timer = kit.events.StartTimer(target, kEventTimer, 1200, 1200);
  Event e;
  EXPECT_EQ(kit.events.Get(&e, false), EventManager::kEmpty);
  kit.display.Time().Advance(1199);
  EXPECT_EQ(kit.events.Get(&e, false), EventManager::kEmpty);
  kit.display.Time().Advance(1);
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, kEventTimer);
  EXPECT_TRUE(e.target.Refers(window.get()));
  // Waiting moves the headless clock to the next tick.
  const int64_t before = kit.display.Time().NowMs();
  ASSERT_EQ(kit.events.Get(&e, true), EventManager::kGot);
  EXPECT_EQ(kit.display.Time().NowMs() - before, 1200);
  kit.events.StopTimer(timer);
  EXPECT_FALSE(kit.events.TimerRunning(timer));
  kit.display.Time().Advance(5000);
  EXPECT_EQ(kit.events.Get(&e, false), EventManager::kEmpty);

  // A timer whose target is gone never ticks again.
  const int orphan = kit.events.StartTimer(target, kEventTimer, 10, 10);
  window.reset();
  kit.display.Time().Advance(100);
  EXPECT_EQ(kit.events.Get(&e, false), EventManager::kEmpty);
  EXPECT_FALSE(kit.events.TimerRunning(orphan));
}

// The count sits in a base that is destroyed after the kit, whose windows count into it as they go.
struct DestroyCount {
  int destroyed = 0;
};

// A window that records every event it is handed, in order.
struct PumpFixture : DestroyCount, KitTest {
  PumpFixture() {
    auto window = std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed);
    log = window.get();
    windows.Add(std::move(window));
    log->seen.clear();
  }
  CountedWindow* log;
};

constexpr int kMarker = 17502;

TEST(EventPump, TheMarkerPumpStopsAtItsMarkerAndLeavesLaterEventsQueued) {
  PumpFixture kit;
  kit.events.Put(Numbered(501));
  kit.events.Put(Numbered(502));
  const int polls = PumpUntilMarker(kit.windows, kMarker, 100);
  kit.events.Put(Numbered(503));
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(kit.log->seen, (std::vector<int>{501, 502, kMarker}));
  EXPECT_EQ(kit.events.Count(), 1u);
}

TEST(EventPump, EventsPutWhileThePumpRunsWaitBehindTheMarker) {
  PumpFixture kit;
  // A handler that queues another event each time it runs must not keep the pump going for ever.
  kit.events.Put(Numbered(601));
  int handled = 0;
  struct Requeue : Window {
    using Window::Window;
    EventManager* events = nullptr;
    int* handled = nullptr;
    int HandleEvent(const Event& e) override {
      if (e.type == 601) {
        ++*handled;
        Event again;
        again.type = 601;
        events->Put(again);
      }
      return Window::HandleEvent(e);
    }
  };
  auto requeue = std::make_unique<Requeue>(Cells(0, 0, 5, 5));
  requeue->events = &kit.events;
  requeue->handled = &handled;
  kit.windows.Add(std::move(requeue));
  EXPECT_EQ(PumpUntilMarker(kit.windows, kMarker, 100), 2);
  EXPECT_EQ(handled, 1);
}

TEST(EventPump, WithoutItsMarkerThePumpStopsAfterItsPolls) {
  PumpFixture kit;
  EXPECT_EQ(PumpPolls(kit.windows, 100, kMarker), 100);
  EXPECT_TRUE(kit.log->seen.empty());
  // With a full queue the marker cannot be put: the pump dispatches its 100 polls and stops.
  int destroyed = 0;  // outlives the windows the window manager destroys at the end
  HeadlessDisplay display;
  EventManager events(display, 100);
  WindowManager windows(display, events);
  auto window = std::make_unique<CountedWindow>(Cells(0, 0, 10, 5), &destroyed);
  CountedWindow* log = window.get();
  windows.Add(std::move(window));
  log->seen.clear();
  for (int i = 0; i < 100; ++i) events.Put(Numbered(700));
  EXPECT_EQ(PumpUntilMarker(windows, kMarker, 100), 100);
  EXPECT_EQ(log->seen.size(), 100u);
  EXPECT_EQ(events.Count(), 0u);
}

TEST(EventPump, OnePollDispatchesAtMostOneEvent) {
  PumpFixture kit;
  kit.events.Put(Numbered(801));
  kit.events.Put(Numbered(802));
  EXPECT_TRUE(PumpOnce(kit.windows));
  EXPECT_EQ(kit.log->seen, (std::vector<int>{801}));
  EXPECT_TRUE(PumpOnce(kit.windows));
  EXPECT_FALSE(PumpOnce(kit.windows));
}

// The pumps keep windows alive inside a handler; an exit event is never theirs: it stays in front of the
// queue for the loop it ends, with the events behind it, and no marker is queued behind it.
TEST(EventPump, ThePumpsLeaveAnExitQueuedForTheLoopItEnds) {
  PumpFixture kit;
  kit.events.Put(Numbered(901));
  kit.events.RequestExit();
  kit.events.Put(Numbered(902));
  EXPECT_EQ(PumpUntilMarker(kit.windows, kMarker, 100), 1);
  EXPECT_FALSE(PumpOnce(kit.windows));
  EXPECT_EQ(PumpPolls(kit.windows, 100, kMarker), 1);
  EXPECT_TRUE(kit.log->seen.empty());
  EXPECT_FALSE(kit.events.Holds(kMarker));
  Event e;
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, kEventExit);
  EXPECT_EQ(kit.events.Count(), 2u);
}

// An exit asked from outside the windows goes in front even of a full queue, once, and from then on no
// message window waits for an answer.
TEST(EventQueue, AnExitRequestedFromOutsideComesFirstAndEndsEveryMessageWindow) {
  KitTest kit;
  kit.windows.Add(NamedWindow("MAIN"));
  for (int i = 0; i < 100; ++i) kit.events.Put(Numbered(1100));
  kit.events.RequestExit();
  kit.events.RequestExit();
  EXPECT_TRUE(kit.events.ExitRequested());
  EXPECT_EQ(kit.events.Count(), 100u);
  bool shown = false;
  kit.display.SetIdle([&] {
    shown = shown || kit.windows.Find("MESSAGE_WIN") != nullptr;
    return false;
  });
  EXPECT_EQ(RunMessageWindow(kit.windows, "Q", "?", kMessageYes | kMessageNo, kMessageYes), kAnswerNo);
  EXPECT_FALSE(shown);
  Event e;
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, kEventExit);
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, 1100);
}

}  // namespace
}  // namespace sorvane::kit
