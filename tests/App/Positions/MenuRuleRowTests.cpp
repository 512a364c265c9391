/*
 * Checks how one rule's standing becomes a row in the menu. The table tests pass a Standing, the
 * fixed time kNow, a settled flag and the ids of the watched positions to the static
 * MenuRuleRow::look and compare the fields it returns. Small builders make those inputs, and a
 * trip and a watched id belong together when they come from the same number. The last two tests
 * build real widgets, because clicks, accessible texts and the place of the setting exist only
 * there.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

#include "Foundation/Fmt.h"
#include "Positions/MenuRuleRow.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {
namespace menu_rule_row_tests {

// Handed to look as the present, so waits and remaining times don't depend on the machine's clock.
constexpr Date kNow = 1'780'000'000;
// The real minus sign, U+2212. The texts are compared exactly, so an ASCII hyphen in its place
// would fail.
const std::string kMinus = "\u2212";

// The default line doubles as the expected status wherever the row has no sentence of its own, as
// for a stop, a caution or a reminder. The trips stay empty; a test that needs positions past the
// limit sets them afterwards.
Standing standing(RuleSpec spec, Standing::State state, std::optional<Gauge> gauge = std::nullopt,
                  std::string line = "The rule's line.") {
  Standing out;
  out.rule = AdoptedRule::make("r", std::move(spec), std::nullopt, "A rule", Advice{}, 1'779'000'000);
  out.state = state;
  out.line = std::move(line);
  out.gauge = gauge;
  return out;
}

// The token is the same for every n, so only the opening time tells two positions apart. The dots
// test relies on position(1) and position(2) having different ids.
RoundTrip position(int n) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  trip.openedAt = kNow - 1'000 * n;
  return trip;
}

// Counts from 1, so ids(2) holds the ids of position(1) and position(2) and matches trips built
// separately from the same numbers.
std::vector<std::string> ids(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(position(i).id());
  return out;
}

// The value used comes first, then the limit: usd(120, 500) is 120 lost of a 500 stop.
Gauge usd(double value, double limit) { return Gauge{value, limit, Gauge::Unit::usd, false}; }

TEST(MenuRuleRowTest, GlyphShortAndStatusByState) {
  struct Case {
    const char* name;
    Standing standing;
    bool settled;
    std::string symbol;
    PaletteColor tint;
    std::string shortText;
    bool urgent;
    std::string status;
  };
  // Taken from Fmt so the cases don't fix its wording. A wait of 61 s has to round up to two whole
  // minutes to match it.
  const std::string twoMinutes = Fmt::duration(120);
  // Shared by the settled and the unsettled case, so the flag alone explains their different
  // glyph, tint, short text, urgency and status ending.
  Standing acting = standing(RuleSpec::PriceStop{0.15}, Standing::Act{});
  acting.trips = {position(1), position(2), position(3)};
  // The amounts left are limit minus value: 500 − 120 = 380 from the stop and 400 − 150 = 250
  // until the lock. A daily stop with nothing lost shows no amounts and falls back to the rule's
  // line, while a clear time stop has a sentence about positions.
  const std::vector<Case> cases = {
      {"a wait of 61 s reads two minutes", standing(RuleSpec::TokenWait{600}, Standing::Wait{kNow + 61}), false, "timer",
       PaletteColor::muted, twoMinutes + " left", false, twoMinutes + " remaining"},
      {"a wait of exactly 120 s", standing(RuleSpec::TokenWait{600}, Standing::Wait{kNow + 120}), false, "timer",
       PaletteColor::muted, twoMinutes + " left", false, twoMinutes + " remaining"},
      {"a wait whose end passed reads zero", standing(RuleSpec::TokenWait{600}, Standing::Wait{kNow - 30}), false, "timer",
       PaletteColor::muted, Fmt::duration(0) + " left", false, Fmt::duration(0) + " remaining"},
      {"a stop", standing(RuleSpec::DailyStop{500}, Standing::Stop{kNow + 3'600}), false, "hand.raised.fill",
       PaletteColor::loss, "Stopped", true, "The rule's line."},
      {"a daily stop with nothing lost", standing(RuleSpec::DailyStop{500}, Standing::Clear{}, usd(0, 500)), false,
       "checkmark.circle", PaletteColor::gain, "In your limits", false, "The rule's line."},
      {"a daily stop 120 down of 500", standing(RuleSpec::DailyStop{500}, Standing::Clear{}, usd(120, 500)), false,
       "checkmark.circle", PaletteColor::gain, kMinus + Fmt::usd(120) + " of " + Fmt::usd(500), false,
       "Down " + Fmt::usd(120) + " today, " + Fmt::usd(380) + " from your stop"},
      {"a profit lock 150 up of 400", standing(RuleSpec::ProfitLock{400}, Standing::Clear{}, usd(150, 400)), false,
       "checkmark.circle", PaletteColor::gain, "+" + Fmt::usd(150) + " of " + Fmt::usd(400), false,
       "Up " + Fmt::usd(150) + " today, " + Fmt::usd(250) + " until the profit lock"},
      {"a clear rule that watches positions", standing(RuleSpec::TimeStop{3'600}, Standing::Clear{}), false,
       "checkmark.circle", PaletteColor::gain, "In your limits", false, "No open position over the limit"},
      {"caution", standing(RuleSpec::SessionTrades{6, 1'800}, Standing::Caution{}), false, "exclamationmark.triangle",
       PaletteColor::ink, "Caution", false, "The rule's line."},
      {"act, not settled", acting, false, "exclamationmark.triangle.fill", PaletteColor::loss, "3 past the limit", true,
       "3 positions past the limit"},
      {"act, settled", acting, true, "exclamationmark.triangle", PaletteColor::muted, "Note written", false,
       "3 positions past the limit · note added"},
      {"a reminder", standing(RuleSpec::TokenAge{86'400}, Standing::Reminder{}), false, "pin", PaletteColor::accent, "",
       false, "The rule's line."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No watched ids are passed, so each case shows its state's glyph. The "3 past the limit"
    // therefore comes from the standing's trips, not from a watched count.
    const auto look = MenuRuleRow::look(c.standing, kNow, c.settled, {});
    EXPECT_FALSE(look.dotted);
    EXPECT_EQ(look.symbol, c.symbol);
    EXPECT_EQ(look.tint, c.tint);
    EXPECT_EQ(look.shortText, c.shortText);
    EXPECT_EQ(look.urgent, c.urgent);
    EXPECT_EQ(look.status, c.status);
  }
  // Seconds round up to whole minutes and stop at zero: 61 gives 120, and an end one second ago
  // gives 0, not a negative wait.
  EXPECT_EQ(MenuRuleRow::waitSeconds(kNow + 61, kNow), 120);
  EXPECT_EQ(MenuRuleRow::waitSeconds(kNow - 1, kNow), 0);
}

TEST(MenuRuleRowTest, DotsStandForOneToTenWatchedPositionsThoseAlreadyPastFirst) {
  Standing acting = standing(RuleSpec::TimeStop{3'600}, Standing::Act{});
  // The match is the second of ids(2), so the expected {true, false} proves that past positions
  // are moved to the front instead of keeping the order of the ids.
  acting.trips = {position(2)};
  // Two watched, the second past the line: the filled dot first, a pin as the mark.
  auto look = MenuRuleRow::look(acting, kNow, false, ids(2));
  EXPECT_TRUE(look.dotted);
  EXPECT_EQ(look.dots, (std::vector<bool>{true, false}));
  EXPECT_EQ(look.pastDot, PaletteColor::loss);
  EXPECT_EQ(look.status, "1 of 2 positions past the limit");
  // Settled: the dots past the line are muted.
  look = MenuRuleRow::look(acting, kNow, true, ids(2));
  EXPECT_EQ(look.pastDot, PaletteColor::muted);
  EXPECT_EQ(look.status, "1 of 2 positions past the limit · note added");
  // Eleven watched, three past: no dots, the count at the right and the state's own glyph.
  acting.trips = {position(1), position(2), position(3)};
  look = MenuRuleRow::look(acting, kNow, false, ids(11));
  EXPECT_FALSE(look.dotted);
  EXPECT_TRUE(look.dots.empty());
  EXPECT_EQ(look.shortText, "3 past the limit");
  EXPECT_EQ(look.symbol, "exclamationmark.triangle.fill");
  // Clear with one watched position: one outlined dot.
  look = MenuRuleRow::look(standing(RuleSpec::TimeStop{3'600}, Standing::Clear{}), kNow, false, ids(1));
  EXPECT_TRUE(look.dotted);
  EXPECT_EQ(look.dots, (std::vector<bool>{false}));
  // A wait never shows dots.
  EXPECT_FALSE(MenuRuleRow::look(standing(RuleSpec::TimeStop{3'600}, Standing::Wait{kNow + 60}), kNow, false, ids(2)).dotted);
  // One position past the line, singular.
  acting.trips = {position(1)};
  // Above ten watched positions the status also drops the total: "1 position past the limit",
  // where two watched gave "1 of 2 positions".
  EXPECT_EQ(MenuRuleRow::look(acting, kNow, false, ids(11)).status, "1 position past the limit");
}

TEST(MenuRuleRowTest, RingsBarsAndSettings) {
  const auto seconds = [](double value, double limit) { return Gauge{value, limit, Gauge::Unit::seconds, false}; };
  struct Case {
    const char* name;
    Standing standing;
    std::optional<double> ring;
    std::optional<double> bar;
    // Compared only when a bar is expected; in the other rows the value is a filler.
    PaletteColor barColor;
  };
  // The cooldown ring is what the gauge leaves, 1 − 1'350 ÷ 1'800 = 0.25; the wait's own end, 600
  // s away, would give a third. Bars are value over limit: 120 ÷ 500 = 0.24 and 3 ÷ 6 = 0.5, while
  // 600 ÷ 400 is held at 1. A zero limit gives a full ring without a division.
  const std::vector<Case> cases = {
      {"a cooldown shows what is left", standing(RuleSpec::Cooldown{1'800}, Standing::Wait{kNow + 600}, seconds(1'350, 1'800)),
       0.25, std::nullopt, PaletteColor::chart},
      {"a cooldown with a zero limit is a full ring",
       standing(RuleSpec::Cooldown{0}, Standing::Wait{kNow + 600}, seconds(10, 0)), 1.0, std::nullopt, PaletteColor::chart},
      {"a session length shows what is used, at most all",
       standing(RuleSpec::SessionLength{3'600, 600}, Standing::Caution{}, seconds(4'000, 3'600)), 1.0, std::nullopt,
       PaletteColor::chart},
      {"a cooldown without a gauge keeps its glyph", standing(RuleSpec::Cooldown{1'800}, Standing::Clear{}), std::nullopt,
       std::nullopt, PaletteColor::chart},
      {"a daily stop's bar in loss", standing(RuleSpec::DailyStop{500}, Standing::Clear{}, usd(120, 500)), std::nullopt,
       0.24, PaletteColor::loss},
      {"a profit lock over its limit is full, never longer",
       standing(RuleSpec::ProfitLock{400}, Standing::Stop{kNow + 60}, usd(600, 400)), std::nullopt, 1.0, PaletteColor::gain},
      {"trades in the chart colour",
       standing(RuleSpec::SessionTrades{6, 1'800}, Standing::Clear{}, Gauge{3, 6, Gauge::Unit::trades, false}),
       std::nullopt, 0.5, PaletteColor::chart},
      {"nothing used, no bar", standing(RuleSpec::DailyStop{500}, Standing::Clear{}, usd(0, 500)), std::nullopt,
       std::nullopt, PaletteColor::chart},
      {"a fraction has no bar",
       standing(RuleSpec::TokenLimit{3}, Standing::Clear{}, Gauge{0.5, 1, Gauge::Unit::fraction, false}), std::nullopt,
       std::nullopt, PaletteColor::chart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto look = MenuRuleRow::look(c.standing, kNow, false, {});
    // Ends the test before an empty optional is dereferenced below; later rows don't run then.
    ASSERT_EQ(look.ring.has_value(), c.ring.has_value());
    if (c.ring) { EXPECT_DOUBLE_EQ(*look.ring, *c.ring); }
    ASSERT_EQ(look.bar.has_value(), c.bar.has_value());
    if (c.bar) {
      EXPECT_DOUBLE_EQ(*look.bar, *c.bar);
      EXPECT_EQ(look.barColor, c.barColor);
    }
  }
  // RuleSpec::setting gives the size without a sign, and the row puts plus before a target and
  // minus before a stop.
  EXPECT_EQ(MenuRuleRow::look(standing(RuleSpec::TakeProfit{0.3}, Standing::Clear{}), kNow, false, {}).setting,
            "+" + RuleSpec(RuleSpec::TakeProfit{0.3}).setting());
  EXPECT_EQ(MenuRuleRow::look(standing(RuleSpec::PriceStop{0.15}, Standing::Clear{}), kNow, false, {}).setting,
            kMinus + RuleSpec(RuleSpec::PriceStop{0.15}).setting());
}

TEST(MenuRuleRowTest, AClickOpensTheRuleAndTheHelpIsTheStatus) {
  int opened = 0;
  MenuRuleRow row(standing(RuleSpec::DailyStop{500}, Standing::Clear{}, usd(120, 500)), kNow, false, {},
                  [&] { ++opened; });
  // The row needs a real size before the click, so that the centre of its rectangle lies inside
  // it.
  row.resize(row.sizeHint().expandedTo(QSize(300, 0)));
  row.show();
  QTest::mouseClick(&row, Qt::LeftButton, {}, row.rect().center());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(row.accessibleName(), "A rule");
  // The spoken text is the status after Display::prose, so comparing it with the raw status could
  // fail.
  EXPECT_EQ(row.accessibleDescription().toStdString(), Display::prose(row.shown().status));
  EXPECT_TRUE(row.toolTip().contains("from your stop"));
  EXPECT_GE(row.sizeHint().height(), 32);
}

TEST(MenuRuleRowTest, ALongNameAndItsSettingShowWholeInThePanelsColumn) {
  // The tray panel's column (340 less its padding) and one with room to spare.
  for (const int width : {308, 600}) {
    // The gauge agrees with the wait: 1'800 − 1'739 = 61 s left, which the row shows as two
    // minutes.
    Standing cooling = standing(RuleSpec::Cooldown{1'800}, Standing::Wait{kNow + 61},
                                Gauge{1'739, 1'800, Gauge::Unit::seconds, true});
    // The builder names its rule "A rule", too short to compete with the setting for room, so the
    // rule is made again with a long name.
    cooling.rule = AdoptedRule::make("r", RuleSpec::Cooldown{1'800}, std::nullopt, "Cooldown after a loss", Advice{},
                                     1'779'000'000);
    QWidget column;
    auto* stack = new QVBoxLayout(&column);
    stack->setContentsMargins(0, 0, 0, 0);
    // The column is the parent and owns the row, so both go at the end of each pass.
    auto* row = new MenuRuleRow(cooling, kNow, false, {}, [] {}, &column);
    stack->addWidget(row);
    column.setFixedWidth(width);
    column.show();
    QCoreApplication::processEvents();
    // The first round of events lays the row out at the fixed width; the column then takes the
    // height this asks for, and a second round settles the geometry read below.
    column.adjustSize();
    QCoreApplication::processEvents();
    const auto* name = row->findChild<ElidingLabel*>();
    const auto* setting = row->findChild<QLabel*>(QStringLiteral("setting"));
    ASSERT_TRUE(name && setting);
    // An eliding label shows less than its text once it is cut, so equal strings mean the whole
    // name is visible.
    EXPECT_EQ(name->shown(), name->text()) << width;
    EXPECT_FALSE(setting->text().isEmpty());
    EXPECT_GE(setting->width(), setting->sizeHint().width()) << width;
    EXPECT_LE(setting->geometry().right(), row->width()) << width;
    // Only the narrow column puts the setting on a line of its own, under the name, and the
    // row grows by that line.
    EXPECT_EQ(row->settingBelow(), width == 308) << width;
    if (row->settingBelow()) {
      EXPECT_GT(setting->y(), name->geometry().bottom());
      EXPECT_GE(row->height(), setting->geometry().bottom());
    } else {
      // Both share one line when their middles agree; whole-number halves can differ by a pixel.
      EXPECT_NEAR(setting->y() + setting->height() / 2, name->y() + name->height() / 2, 1);
    }
  }
}

}  // namespace menu_rule_row_tests
}  // namespace
}  // namespace qx::app
