// The drift lens (its bars, help, per-trade lines and a click on a band) and the line on the
// trader's drift now that the standing panel shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <limits>

#include "Foundation/Fmt.h"
#include "LensViews/SeismographLens.h"
#include "LensViews/StateLine.h"
#include "Theme/Components.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"
#include "Theme/Tabs.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace drift_lens_tests {

using testing_trips::trip;

// Feeds hand-made reports and trades to the drift lens and to the line on the current drift, then
// compares their texts, colours and clicks. The helpers trips, ids and report build the shared
// input: a report row holds trade ids only, so code that needs the trades' results is given the
// trades as well. SeismographLens is tested through its static columns and per-trade lines and
// then as a widget whose chart is clicked; StateLine through its static texts and then the widget
// made from the same input. Each test sets the locale itself wherever it compares formatted
// numbers.
const std::string kMinus = "\u2212\u2060";
// The word joiner after the sign is part of the formatted text, so expected strings have to
// include it.
const std::string kPlus = "+\u2060";

/// `count` closed trips of `pnl` each, opened one second apart from `from`.
std::vector<RoundTrip> trips(int count, double pnl, double from = 0) {
  std::vector<RoundTrip> made;
  // Each trade lasts half a second and the next opens half a second after it closes, so none
  // overlap. All share one symbol and differ in their times.
  for (int i = 0; i < count; ++i) made.push_back(trip("T", from + i, from + i + 0.5, pnl));
  return made;
}

std::vector<std::string> ids(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> ids;
  for (const auto& each : trips) ids.push_back(each.id());
  return ids;
}

/// A report over three bands: calm with a range, restless empty, drifting with 4 trades
/// (too few for a range).
StateReport report() {
  StateReport report;
  // The tests index these rows by position, 0 calm, 1 restless, 2 drifting, so their order
  // matters. The sums match the trades: 12 × 10 = 120 and 4 × -85 = -340. The drifting trades
  // start at 100, clear of the calm ones at 0 to 11.
  report.rows = {
      {StateReport::Band::calm, ids(trips(12, 10)), 120, MeanRange{10, -3, 25}},
      {StateReport::Band::restless, {}, 0, std::nullopt},
      {StateReport::Band::drifting, ids(trips(4, -85, 100)), -340, std::nullopt},
  };
  // The 16 known trades are the 12 and 4 in the rows; the other 4 of the 20 scored ones appear in
  // no band.
  report.known = 16;
  report.scored = 20;
  return report;
}

TEST(DriftLens, OneColumnPerBandWithItsHelpAndTheEmptyBandCannotBeClicked) {
  Fmt::setCurrentLocale("en_US");
  const auto columns = SeismographLens::columns(report());
  ASSERT_EQ(columns.size(), 3u);
  const struct {
    int id;
    std::string label;
    double pnl;
    std::string help;
    std::size_t trips;
  } expected[] = {
      {0, "Low drift", 120, "12 trades: " + kPlus + "$120", 12},
      {1, "Medium drift", 0, "0 trades: $0.00", 0},
      {2, "High drift", -340, "4 trades: " + kMinus + "$340", 4},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(columns[i].id, expected[i].id);
    EXPECT_EQ(columns[i].label, expected[i].label);
    EXPECT_EQ(columns[i].pnl, expected[i].pnl);
    EXPECT_EQ(columns[i].help, expected[i].help);
    // A band without trades has no focus at all, rather than a focus with an empty list.
    EXPECT_EQ(columns[i].focus.has_value(), expected[i].trips > 0);
    // Leaves before the optional is dereferenced, which would be undefined for the empty band.
    if (!columns[i].focus) continue;
    EXPECT_EQ(columns[i].focus->title, expected[i].label);
    EXPECT_EQ(columns[i].focus->trips.size(), expected[i].trips);
    EXPECT_TRUE(columns[i].focus->rules.empty());
    EXPECT_EQ(columns[i].focus->list, TradeFocus::List::trades);
    EXPECT_EQ(columns[i].focus->selected, std::nullopt);
  }
}

TEST(DriftLens, OnlyBandsWithARangeGetAPerTradeLine) {
  Fmt::setCurrentLocale("en_US");
  EXPECT_EQ(SeismographLens::perTradeLines(report()),
            std::vector<std::string>{"Low drift: " + kPlus + "$10.00 per trade, from " + kMinus + "$3.00 to " + kPlus +
                                     "$25.00"});
  auto ranged = report();
  // Giving the middle band a range is enough to add its line; the high band still has none, hence
  // two lines.
  ranged.rows[1] = {StateReport::Band::restless, ids(trips(6, 1, 50)), 6, MeanRange{1, 0.5, 1.5}};
  EXPECT_EQ(SeismographLens::perTradeLines(ranged).size(), 2u);
}

TEST(DriftLens, AClickOnABandShowsItsTradesAndTheHeaderCountsTheSignals) {
  Fmt::setCurrentLocale("en_US");
  std::vector<TradeFocus> shown;
  SeismographLens lens(report(), [&](const TradeFocus& focus) { shown.push_back(focus); });
  lens.resize(600, 320);
  lens.show();
  QApplication::processEvents();
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("16 of 20 trades with signals"));
  ASSERT_NE(lens.header()->aboutButton(), nullptr);

  // The chart's geometry is read after the resize and the event pass, so that it matches what the
  // clicks will hit.
  const auto frame = lens.chart()->layout();
  ASSERT_EQ(frame.columns.size(), 3u);
  EXPECT_EQ(frame.columns[1].bar, std::nullopt);  // the empty band draws no bar
  const auto centre = [&](std::size_t i) {
    // The slot is used and not the bar, because the empty band has a slot but no bar to aim at.
    const auto& slot = frame.columns[i].slot;
    return QPoint(static_cast<int>(slot.x + slot.width / 2), static_cast<int>(slot.y + slot.height / 2));
  };
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, centre(2));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "High drift");
  EXPECT_EQ(shown[0].trips.size(), 4u);
  // The empty band is not a link.
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, centre(1));
  // The count stays at 1, which shows that the click on the empty band did not reach the callback.
  EXPECT_EQ(shown.size(), 1u);
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, centre(0));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "Low drift");
}

TEST(StateLine, TheBandAndToneFollowTheDriftNotItsRoundedFigure) {
  Fmt::setCurrentLocale("en_US");
  // NaN compares false with every limit, so it tests which band is left when no comparison holds:
  // the high one, with a dash for the figure.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double drift;
    std::string now;
    StateReport::Band band;
  } cases[] = {
      {0.49, "Drift now: 0.5 · Low drift", StateReport::Band::calm},
      {0.5, "Drift now: 0.5 · Medium drift", StateReport::Band::restless},
      {1.49, "Drift now: 1.5 · Medium drift", StateReport::Band::restless},
      {1.5, "Drift now: 1.5 · High drift", StateReport::Band::drifting},
      {nan, "Drift now: \u2014 · High drift", StateReport::Band::drifting},
  };
  // Bands begin at 0.5 and 1.5 inclusive and use the raw drift. 0.49 prints as 0.5 but is still
  // low, and 1.49 prints as 1.5 but is still medium.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.drift);
    TraderState state;
    state.drift = each.drift;
    const auto texts = StateLine::texts(state, std::nullopt, {});
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->now, each.now);
    EXPECT_EQ(texts->band, each.band);
    EXPECT_EQ(texts->record, std::nullopt);  // no report, no record

    StateLine line(state, std::nullopt, {});
    ASSERT_NE(line.tile(), nullptr);
    // Only the high band changes the text colour; low and medium share the normal ink.
    const bool drifting = each.band == StateReport::Band::drifting;
    EXPECT_EQ(line.nowLabel()->palette().color(QPalette::WindowText),
              Theme::color(drifting ? PaletteColor::lossInk : PaletteColor::ink));
    EXPECT_EQ(line.recordLabel(), nullptr);
  }
}

TEST(StateLine, TheRecordCountsTheLastTwentyTradesOfTheBandFromFive) {
  Fmt::setCurrentLocale("en_US");
  TraderState state;
  state.drift = 2.0;
  // 25 high-drift trades: the newest 20 lost $12 each, the 5 oldest gained.
  auto old = trips(5, 50, 0);
  // These open at 10 to 29, after the old ones at 0 to 4, so opening time decides which trades are
  // the newest.
  auto recent = trips(20, -12, 10);
  std::vector<RoundTrip> all = old;
  all.insert(all.end(), recent.begin(), recent.end());
  StateReport many;
  // The drifting row's sum is 5 × 50 - 20 × 12 = 10.
  many.rows = {{StateReport::Band::calm, {}, 0, {}},
               {StateReport::Band::restless, {}, 0, {}},
               {StateReport::Band::drifting, ids(all), 10, {}}};
  const auto texts = StateLine::texts(state, many, all);
  ASSERT_TRUE(texts);
  // Averaging all 25 trades would give 10 / 25 = $0.40, so a result of -$12.00 shows that the five
  // oldest were left out.
  EXPECT_EQ(texts->record, "Your last 20 trades with high drift: " + kMinus + "$12.00 per trade.");

  const auto four = trips(4, -12);
  StateReport few = many;
  // Four trades are one short of the five a record needs. The ids and the trades passed below are
  // replaced together so that they still match.
  few.rows[2].trips = ids(four);
  EXPECT_EQ(StateLine::texts(state, few, four)->record, std::nullopt);

  StateLine line(state, many, all);
  ASSERT_NE(line.recordLabel(), nullptr);
  EXPECT_TRUE(line.recordLabel()->wordWrap());
}

TEST(StateLine, WithoutADriftReadingItTakesNoRoom) {
  const TraderState unread;
  // The report has trades in it, but without a drift there is no current band to describe, so no
  // text is made.
  EXPECT_EQ(StateLine::texts(unread, report(), {}), std::nullopt);
  StateLine line(unread, report(), {});
  EXPECT_EQ(line.tile(), nullptr);
  EXPECT_TRUE(line.isHidden());
  // A maximum size of zero keeps a surrounding layout from reserving space for the line.
  EXPECT_EQ(line.maximumSize(), QSize(0, 0));
}

}  // namespace drift_lens_tests
}  // namespace
}  // namespace qx::app
