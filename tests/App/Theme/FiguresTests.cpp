// The figures the window records by what they are: a key drawn with two values is a fault of
// the report, within one world; the live recording keeps what the widgets on screen show.
#include <gtest/gtest.h>

#include <QWidget>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Harness/LiveFigures.h"
#include "Theme/Figures.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace figures_tests {  // the file's own names, apart from its folder's in the unity build

using Figures::Seen;

TEST(Figures, AKeyDrawnWithTwoValuesInOneWorldIsAFault) {
  struct Case {
    const char* what;
    std::vector<Seen> seen;
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"one value on two surfaces", {{"closed trades", "92", "ws-trades"}, {"closed trades", "92", "ws-overview"}}, {}},
      {"two values", {{"trades sold on 2026-12-30", "18", "ws-trades"}, {"trades sold on 2026-12-30", "17", "film-room"}},
       {"FAIL trades sold on 2026-12-30: 17 (film-room) | 18 (ws-trades)"}},
      {"two keys of one day are apart",
       {{"trades sold on 2026-12-30", "18", "ws-trades"}, {"closed trades bought on 2026-12-30", "17", "film-room"}},
       {}},
      {"a made-up world is compared only with itself",
       {{"followed rules", "stop", "menu-bar-panel"}, {"followed rules", "cool, stop", "tray-panel-waiting", "a day"},
        {"followed rules", "stop, cool", "tray-panel-stopped", "a day"}},
       {"FAIL followed rules [a day]: cool, stop (tray-panel-waiting) | stop, cool (tray-panel-stopped)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Figures::conflicts(c.seen), c.faults) << c.what;
}

TEST(Figures, TheHarnessKeepsEachFigureWithItsSurfaceAndOnlyTheWorldsKeysApart) {
  EXPECT_FALSE(Figures::recording());
  Figures::usd(nullptr, Figures::Key::closedResult(), 1);  // not recording: kept nowhere
  Figures::startRecording();
  Figures::count(nullptr, Figures::Key::closedTrades(), 9);  // before any surface: kept nowhere
  Figures::drawing("ws-overview");
  Figures::usd(nullptr, Figures::Key::closedResult(), -1865.274);
  Figures::time(nullptr, Figures::Key::lastRead(), 1'797'435'059);
  Figures::drawing("tray-panel-waiting", {"a day", {Figures::Key::followedRules()}});
  Figures::text(nullptr, Figures::Key::followedRules(), Figures::list({"stop", "cool", "stop"}));
  Figures::time(nullptr, Figures::Key::lastRead(), 1'797'435'000);
  const std::vector<Seen> seen = Figures::stopRecording();
  EXPECT_FALSE(Figures::recording());
  // The run's own world first, then the made-up one.
  EXPECT_EQ(seen, (std::vector<Seen>{{"result of the closed trades", "-1865.27", "ws-overview"},
                                     {"time of the last read", "2026-12-16 15:30Z", "tray-panel-waiting"},
                                     {"time of the last read", "2026-12-16 15:30Z", "ws-overview"},
                                     {"followed rules", "cool, stop", "tray-panel-waiting", "a day"}}));
  EXPECT_TRUE(Figures::conflicts(seen).empty());
}

TEST(Figures, ValuesAreKeptAsTheyAreCompared) {
  EXPECT_EQ(Figures::usdValue(-0.004), "0.00");
  EXPECT_EQ(Figures::usdValue(0.005), "0.01");
  EXPECT_EQ(Figures::usdValue(-2339.456), "-2339.46");
  EXPECT_EQ(Figures::timeValue(1'797'435'059.9), "2026-12-16 15:30Z");
  EXPECT_EQ(Figures::list({}), "none");
}

TEST(Figures, LiveFiguresAreThoseOfTheWidgetsOnScreen) {
  Figures::startLiveRecording();
  QWidget window;
  auto* shown = new QWidget(&window);
  shown->setObjectName("subtitle");
  auto* hidden = new QWidget(&window);
  hidden->hide();
  auto gone = std::make_unique<QWidget>(&window);
  window.show();
  Figures::count(shown, Figures::Key::closedTrades(), 30);
  Figures::count(shown, Figures::Key::closedTrades(), 31);  // its last value stands
  Figures::count(hidden, Figures::Key::closedTrades(), 12);
  Figures::count(gone.get(), Figures::Key::closedTrades(), 5);
  Figures::count(nullptr, Figures::Key::closedTrades(), 7);
  gone.reset();
  EXPECT_EQ(Figures::shown(), (std::vector<Seen>{{"closed trades", "31", "QWidget subtitle"}}));
  // Drawn again for another page: what it showed before is no longer on screen.
  Figures::forget(shown);
  EXPECT_TRUE(Figures::shown().empty());
  Figures::stopLiveRecording();
  EXPECT_FALSE(Figures::recording());
}

TEST(Figures, TheWindowsCheckKeepsAKeyShownWithTwoValuesAtTwoLooksInARow) {
  const ::qx::test::TempDir folder;
  LiveFigures live(folder / "figures.txt");
  const std::vector<Seen> agree = {{"closed trades", "31", "Sidebar"}, {"closed trades", "31", "ToolbarStrip"}};
  const std::vector<Seen> apart = {{"closed trades", "31", "Sidebar"}, {"closed trades", "30", "ToolbarStrip"}};
  live.look(agree, "10:00:00");
  // One look between two views' updates of one change is no fault.
  live.look(apart, "10:00:01");
  live.look(agree, "10:00:02");
  EXPECT_EQ(live.text(), "looks 3\nkeys 1\n");
  live.look(apart, "10:00:03");
  live.look(apart, "10:00:04");
  live.look(agree, "10:00:05");
  EXPECT_EQ(live.text(),
            "looks 6\nkeys 1\nFAIL closed trades: 30 (ToolbarStrip) | 31 (Sidebar), first seen 10:00:04\n");
  // The file holds what the text says, written whole at each look.
  std::ifstream file(folder / "figures.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), live.text());
}

}  // namespace figures_tests
}  // namespace
}  // namespace qx::app
