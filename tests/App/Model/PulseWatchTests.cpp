// The pulse watch's own readings: app switches from the desktop, the heartbeat on the
// continuous clock, the write before each minute, the longer passes while the machine saves
// power, and the last write when the application ends.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "App/ModelHarness.h"
#include "Foundation/StoreFile.h"
#include "Model/Day/DayModel.h"
#include "Model/PowerMode.h"
#include "Model/PulseWatch.h"
#include "Shell/QuarvenixApp.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace pulse_watch_tests {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

constexpr double kWall = 1'780'000'000;

std::vector<Pulse> ofKind(const std::vector<Pulse>& pulses, Pulse::Kind kind) {
  std::vector<Pulse> kept;
  for (const auto& pulse : pulses) {
    if (pulse.kind == kind) kept.push_back(pulse);
  }
  return kept;
}

class PulseWatchReadings : public ::testing::Test {
 protected:
  void TearDown() override {
    watch.stop();
    PowerMode::setOverride(std::nullopt);
    // Writes still on a worker end before the book's folder goes.
    ASSERT_TRUE(MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; }));
  }
  /// Runs GUI-thread work until `done`.
  static void until(const std::function<bool()>& done) { ASSERT_TRUE(MainQueue::runUntil(done, 10)); }
  /// Lets the pass whose minute callback is waiting go on, and waits for the next one.
  void nextPass() {
    const int before = passes;
    std::exchange(done, nullptr)();
    until([&] { return passes == before + 1; });
  }

  ::qx::test::TempDir folder;
  std::filesystem::path file = folder / "pulse-v1.jsonl";
  std::shared_ptr<PulseBook> book = std::make_shared<PulseBook>(file);
  ::qx::test::FakeClock continuous{1'000};
  ::qx::test::FakeClock wall{kWall};
  ActiveWindowWatch* desktop = nullptr;
  PulseWatch watch{book, 5ms,
                   [this] {
                     auto made = std::make_unique<ActiveWindowWatch>();
                     desktop = made.get();
                     return made;
                   }(),
                   continuous, wall};

  int passes = 0;
  /// How many readings the book held when each minute callback ran.
  std::vector<std::size_t> writtenAtMinute{};
  std::function<void()> done{};
  PulseWatch::Minute minute = [this](std::function<void()> finished) {
    ++passes;
    writtenAtMinute.push_back(book->since(0).size());
    done = std::move(finished);
  };
};

TEST_F(PulseWatchReadings, StartingTwiceKeepsOneObserverAndOneLoop) {
  int others = 0;
  watch.start(minute);
  watch.start([&](std::function<void()> finished) {
    ++others;
    finished();
  });
  EXPECT_EQ(desktop->observers(), 1U);
  until([&] { return passes == 1; });
  nextPass();
  EXPECT_EQ(others, 0);
  // One switch, one reading: a second observer would record it twice.
  desktop->windowActivated("firefox");
  EXPECT_EQ(watch.pending().size(), 1U);

  watch.stop();
  EXPECT_EQ(desktop->observers(), 0U);
  watch.start(minute);
  EXPECT_EQ(desktop->observers(), 1U);
}

TEST_F(PulseWatchReadings, TheHeartbeatComesAtOnceThenAfterFiveMinutesOfTheContinuousClock) {
  watch.start(minute);
  until([&] { return passes == 1; });
  // The first pass wrote its heartbeat before it called the minute callback.
  EXPECT_EQ(writtenAtMinute, std::vector<std::size_t>{1});
  EXPECT_EQ(book->since(0), (std::vector<Pulse>{Pulse{kWall, Pulse::Kind::alive, 1.0, std::nullopt}}));

  // The wall clock does not time it: a clock set forward brings no heartbeat.
  wall.advance(3'600);
  continuous.advance(299);
  nextPass();
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::alive).size(), 1U);

  // A pass that comes late (the machine slept) writes the heartbeat then.
  continuous.advance(51);
  nextPass();
  const auto beats = ofKind(book->since(0), Pulse::Kind::alive);
  ASSERT_EQ(beats.size(), 2U);
  EXPECT_EQ(beats[1].at, kWall + 3'600);

  // The next one is due five minutes after that pass, not five after the missed deadline.
  continuous.advance(260);
  nextPass();
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::alive).size(), 2U);
  continuous.advance(40);
  nextPass();
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::alive).size(), 3U);
  EXPECT_EQ(writtenAtMinute, (std::vector<std::size_t>{1, 1, 2, 2, 3}));
}

TEST_F(PulseWatchReadings, ASwitchReadsOneForATradingApplicationAndZeroOtherwise) {
  watch.start(minute);
  until([&] { return passes == 1; });
  struct Case {
    std::optional<std::string> windowClass;
    double value;
  };
  const std::vector<Case> cases{
      {"firefox", 1},         {"org.gnome.Nautilus", 0}, {"Google-chrome", 1}, {std::nullopt, 0},
      {"Brave-browser", 1},   {"konsole", 0},            {"Microsoft-edge", 1}, {"chromium", 1},
      {"TradingView", 1},     {"TelegramDesktop", 1},    {"discord", 1},       {"firefox-esr", 1},
      {"thunderbird", 0}, {"", 0},
  };
  std::vector<Pulse> expected;
  for (const auto& [windowClass, value] : cases) {
    wall.advance(1);
    desktop->windowActivated(windowClass);
    expected.push_back(Pulse{wall.now(), Pulse::Kind::appSwitch, value, std::nullopt});
  }
  // Another window of the application already active is no switch.
  desktop->windowActivated("");
  EXPECT_EQ(watch.pending(), expected);

  // The next pass writes them, in the order they came, before its minute callback.
  nextPass();
  EXPECT_TRUE(watch.pending().empty());
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::appSwitch), expected);
  EXPECT_EQ(writtenAtMinute.back(), expected.size() + 1);
}

TEST(PulseWatchWindowClass, TheClassIsTheSecondStringOfTheProperty) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases{
      {"Navigator\0firefox\0"sv, "firefox"},
      {"telegram-desktop\0TelegramDesktop\0"sv, "TelegramDesktop"},
      {"brave\0Brave-browser"sv, "Brave-browser"},  // no closing NUL
      {"xterm\0"sv, std::nullopt},
      {"xterm\0\0"sv, std::nullopt},
      {"xterm"sv, std::nullopt},
      {""sv, std::nullopt},
  };
  for (const auto& [property, windowClass] : cases) {
    EXPECT_EQ(windowClassName(property), windowClass) << property.size();
  }
}

TEST_F(PulseWatchReadings, AfterStopThePendingReadingsAreGoneAndSwitchesRecordNothing) {
  watch.start(minute);
  until([&] { return passes == 1; });
  desktop->windowActivated("firefox");
  watch.add({Pulse{kWall, Pulse::Kind::tabSwitch, 1, std::nullopt}});
  ASSERT_EQ(watch.pending().size(), 2U);

  watch.stop();
  EXPECT_TRUE(watch.pending().empty());
  desktop->windowActivated("discord");
  watch.add({Pulse{kWall, Pulse::Kind::tabSwitch, 1, std::nullopt}});
  EXPECT_TRUE(watch.pending().empty());
  // The waiting pass ends without a next one, and nothing more reaches the book.
  std::exchange(done, nullptr)();
  MainQueue::runUntil([] { return false; }, 0.05);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(book->since(0).size(), 1U);  // the first pass's heartbeat
}

TEST_F(PulseWatchReadings, PassesComeThreeTimesFurtherApartWhileTheMachineSavesPower) {
  PowerMode::setOverride(true);
  watch.start(minute);
  until([&] { return passes == 1; });
  EXPECT_FALSE(watch.nextPassIn().has_value());  // not set while the minute runs
  std::exchange(done, nullptr)();
  EXPECT_EQ(watch.nextPassIn(), std::chrono::milliseconds(15));
  until([&] { return passes == 2; });
  // Asked afresh on every pass.
  PowerMode::setOverride(false);
  std::exchange(done, nullptr)();
  EXPECT_EQ(watch.nextPassIn(), std::chrono::milliseconds(5));

  // The intervals of the application: a minute, three while saving power.
  for (const bool low : {false, true}) {
    PowerMode::setOverride(low);
    PulseWatch standard{std::make_shared<PulseBook>(std::nullopt), PulseWatch::standardInterval,
                        std::make_unique<ActiveWindowWatch>(), continuous, wall};
    bool measured = false;
    standard.start([&](std::function<void()> finished) {
      measured = true;
      finished();
    });
    until([&] { return measured; });
    EXPECT_EQ(standard.nextPassIn(), low ? std::chrono::milliseconds(180'000) : std::chrono::milliseconds(60'000));
  }
}

TEST_F(PulseWatchReadings, TheLastWriteAtTheEndWaitsHalfASecondAtMost) {
  watch.start(minute);
  until([&] { return passes == 1; });
  // Nothing pending: nothing to wait for.
  EXPECT_TRUE(watch.flushWithin());

  desktop->windowActivated("firefox");
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(watch.flushWithin());
  EXPECT_LT(std::chrono::steady_clock::now() - started, PulseWatch::quitWait);
  EXPECT_TRUE(watch.pending().empty());
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::appSwitch).size(), 1U);

  // A book kept waiting (another process holds its file) does not hold the end up; the write
  // goes on and lands once the file is free.
  desktop->windowActivated("discord");
  {
    StoreLock held(file);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(watch.flushWithin());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, PulseWatch::quitWait);
    EXPECT_LT(waited, PulseWatch::quitWait + 1s);
    EXPECT_TRUE(watch.pending().empty());
  }
  until([&] { return Workers::running() == 0; });
  EXPECT_EQ(ofKind(book->since(0), Pulse::Kind::appSwitch).size(), 2U);
}

// The application's end, in a process of its own: quitting runs the event loop's last steps.
class PulseWatchQuit : public ModelHarness {};

TEST_F(PulseWatchQuit, QuittingWritesThePendingReadingsBeforeTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  storeWallets({wallet(kAddress)});
  SavedState(*defaults).setExamine(true);
  const auto quit = [&] {
    QuarvenixApp app(setup());
    PulseWatch& watch = *dayOf(app.model()).pulseWatch;
    const bool started = MainQueue::runUntil([&] { return !watch.book()->since(0).empty(); });
    const Pulse tab{kNow, Pulse::Kind::tabSwitch, 1, std::nullopt};
    watch.add({tab});
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // What reached the file, as a later start reads it.
    const bool written =
        ofKind(PulseBook(folders_ / "pulse-v1.jsonl").since(0), Pulse::Kind::tabSwitch) == std::vector<Pulse>{tab};
    std::_Exit(started && written ? 0 : 1);
  };
  EXPECT_EXIT(quit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace pulse_watch_tests
}  // namespace
}  // namespace qx::app
