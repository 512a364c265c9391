// The costly holds lens: the order of the costliest moments, the colour scale of the map, the
// squares that are buttons, out-of-range cells and ticks, and the clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/HoldsLens.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace holds_lens_tests {

// Only the fields given here are set. The tick is an index into the trip's ticks in `byTrip`,
// counted from 0, and the defaults make a counted moment of the kind `held`.
HoldReport::Moment moment(std::string trip, std::int64_t tick, double cost, bool counted = true,
                          HoldReport::Moment::Kind kind = HoldReport::Moment::Kind::held) {
  HoldReport::Moment m;
  m.id = {std::move(trip), tick};
  m.cost = cost;
  m.counted = counted;
  m.kind = kind;
  return m;
}

// The tick count follows the edge: 4 with one, 0 without. That is where "Moments: 4" in the
// expected descriptions comes from, and why a cell without an edge reads "no moments".
HoldReport::Cell cell(std::int64_t fall, std::int64_t time, std::optional<double> edge, double cost = 0,
                      std::vector<std::string> trades = {}) {
  HoldReport::Cell c;
  c.fall = fall;
  c.time = time;
  c.ticks = edge ? 4 : 0;
  c.edgePer100 = edge;
  c.cost = cost;
  c.trades = std::move(trades);
  return c;
}

// The expected texts are compared letter for letter, so the locale is fixed before each test.
class HoldsLensTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(HoldsLensTest, CostliestCountedMomentsFirstTiesInReportOrder) {
  HoldReport report;
  // Sorted by falling cost this gives 9 (t1), 9 (t2), 7 (t4), 5 (t0), 4 (t7), then 3, 2 and 1. The
  // list stops after five, and the two nines keep the order of the report.
  const double costs[] = {5, 9, 9, 2, 7, 1, 3, 4};
  for (std::size_t i = 0; i < 8; ++i) report.moments.push_back(moment("t" + std::to_string(i), 0, costs[i]));
  // At 100 this would lead the list if uncounted moments were let in.
  report.moments.push_back(moment("uncounted", 0, 100, false));
  const auto listed = HoldsLens::listed(report);
  std::vector<std::string> order;
  for (const auto& m : listed) order.push_back(m.id.trip);
  EXPECT_EQ(order, (std::vector<std::string>{"t1", "t2", "t4", "t0", "t7"}));

  HoldReport four;
  // Five moments just fill the list, so none is cut, down to the cost of 2.
  for (const double cost : {5.0, 9.0, 9.0, 2.0, 7.0}) four.moments.push_back(moment("m", 0, cost));
  std::vector<double> listedCosts;
  for (const auto& m : HoldsLens::listed(four)) listedCosts.push_back(m.cost);
  EXPECT_EQ(listedCosts, (std::vector<double>{9, 9, 7, 5, 2}));
}

TEST_F(HoldsLensTest, SquareStrengthFillAndText) {
  HoldReport report;
  report.cells = {cell(0, 0, -40), cell(0, 1, 50), cell(0, 2, std::nullopt)};
  // The scale is the largest edge by size, whatever its sign: 50 beats 40, and the cell without an
  // edge takes no part.
  EXPECT_DOUBLE_EQ(HoldsLens::scale(report), 50);
  // Strength is the size of the edge over the scale: 40 / 50 = 0.8 and 0.5 / 1 = 0.5. Both
  // opacities fit 0.08 + 0.5 × strength, so 0.48 and 0.33. The text turns to the surface colour
  // somewhere between these two strengths.
  const struct {
    std::optional<double> edge;
    double scale, strength, opacity;
    PaletteColor tint, text;
  } cases[] = {
      {-40, 50, 0.8, 0.48, PaletteColor::loss, PaletteColor::surface},
      {0.5, 1, 0.5, 0.33, PaletteColor::gain, PaletteColor::ink},
      {std::nullopt, 1, 0, 0, PaletteColor::gain, PaletteColor::muted},
  };
  for (const auto& c : cases) {
    HoldSquare square(cell(1, 2, c.edge), c.scale);
    EXPECT_DOUBLE_EQ(square.strength(), c.strength);
    EXPECT_EQ(square.textColor(), c.text);
    if (c.edge) {
      ASSERT_TRUE(square.fill());
      EXPECT_EQ(square.fill()->rgb(), Theme::color(c.tint).rgb());
      // The opacity multiplies the alpha the theme colour already has. A colour stores its alpha
      // in whole steps, hence the tolerance.
      EXPECT_NEAR(square.fill()->alphaF(), Theme::color(c.tint).alphaF() * c.opacity, 0.005);
    } else {
      EXPECT_EQ(square.fill(), std::nullopt);
      EXPECT_EQ(square.text(), QStringLiteral("\u2013"));
    }
  }
  // Without any value the scale is 1; values under 1 keep it there.
  HoldReport bare;
  // An edge of 0.5 therefore gets half strength, where a scale of 0.5 would paint it at full
  // strength.
  bare.cells = {cell(0, 0, std::nullopt), cell(0, 1, 0.5)};
  EXPECT_DOUBLE_EQ(HoldsLens::scale(bare), 1);
}

TEST_F(HoldsLensTest, NamesAndDescriptions) {
  EXPECT_EQ(HoldsLens::name(cell(1, 2, 3)), "\u22125 to \u221215% \u00b7 \u00bd to 1");
  // Row 4 and column 4 are the open-ended last ones, "below" and ">". Without an edge the sentence
  // on returns is replaced as a whole.
  EXPECT_EQ(HoldsLens::description(cell(4, 4, std::nullopt)), "below \u221250% \u00b7 > 2: no moments");
  // The word joiner after the sign keeps a line break from parting it from the amount.
  const std::string plus = "+\u2060";
  // The cost defaults to 0 here, which drops the closing sentence on costly holds; the cost of 12
  // below brings it back.
  EXPECT_EQ(HoldsLens::description(cell(0, 0, 3)),
            "0 to \u22125% \u00b7 < \u00bc: per $100 held, holding returned " + plus + "$3.00 vs. selling. Moments: 4.");
  EXPECT_EQ(HoldsLens::description(cell(0, 0, 3, 12)),
            "0 to \u22125% \u00b7 < \u00bc: per $100 held, holding returned " + plus +
                "$3.00 vs. selling. Moments: 4. Costly holds cost $12.00.");
}

TEST_F(HoldsLensTest, CellsAndTicksOutsideTheReportReadAsAbsent) {
  HoldReport report;
  // Only the first cell is on the map. The others lie one row past the end, one column before the
  // start and beyond the last column; they are left out, not moved to the nearest square.
  report.cells = {cell(0, 0, 1), cell(5, 0, 1), cell(0, -1, 1), cell(2, 7, 1)};
  const auto cells = HoldsLens::lookup(report);
  EXPECT_EQ(cells.size(), 1u);
  EXPECT_EQ(HoldsLens::rowTitle(5), std::nullopt);
  EXPECT_EQ(HoldsLens::columnTitle(-1), std::nullopt);

  HoldReport::Tick tick;
  // With the trip opened at 1,000, this tick falls 3 × 3,600 = 10,800 seconds into the hold, the
  // duration the texts below expect. The fall of -0.12 reads as "12% below the high".
  tick.at = 1'000 + 3 * 3'600;
  tick.fall = -0.12;
  report.byTrip["a"] = {tick};
  EXPECT_TRUE(HoldsLens::tick(report, {"a", 0}));
  EXPECT_FALSE(HoldsLens::tick(report, {"a", 1}));
  EXPECT_FALSE(HoldsLens::tick(report, {"a", -1}));
  EXPECT_FALSE(HoldsLens::tick(report, {"b", 0}));

  std::map<std::string, RoundTrip> trips;
  RoundTrip trip;
  trip.openedAt = 1'000;
  trips.emplace("a", trip);
  const auto held = Display::hold(3 * 3'600.0);
  // An early sale tells only how long the trade was held; the fall is left out although the tick
  // has one.
  EXPECT_EQ(HoldsLens::momentText(report, moment("a", 0, 5, true, HoldReport::Moment::Kind::earlySale), trips),
            "sold after " + held);
  EXPECT_EQ(HoldsLens::momentText(report, moment("a", 0, 5), trips), "after " + held + ", 12% below the high");
  // Trip "a" has just tick 0, so tick 4 gives an empty text.
  EXPECT_EQ(HoldsLens::momentText(report, moment("a", 4, 5), trips), "");

  // The lens draws such a report without touching the missing pieces: no square for the
  // cells off the map and a row for the moment whose tick is missing.
  report.moments = {moment("a", 4, 5), moment("missing", 0, 3)};
  HoldsLens lens(report, trips, {}, {});
  EXPECT_EQ(lens.squares().size(), 1u);
  EXPECT_EQ(lens.moments().size(), 2u);
}

TEST_F(HoldsLensTest, SquaresWithTradesOpenThemAndMomentsOpenTheirTrade) {
  HoldReport report;
  report.graded = 3;
  report.of = 9;
  report.cells = {cell(1, 2, -8, 0, {"x", "y"}), cell(0, 0, 4, 6, {}), cell(3, 3, -2, 5, {"z"})};
  // Both lists are captured by reference and must outlive the lens, so they are declared before
  // it.
  std::vector<TradeFocus> shown;
  std::vector<HoldReport::Moment> opened;
  HoldsLens lens(report, {}, [&](const TradeFocus& f) { shown.push_back(f); },
                 [&](const HoldReport::Moment& m) { opened.push_back(m); });
  EXPECT_TRUE(lens.moments().empty()) << "no counted moment, no list";
  lens.resize(900, 600);
  lens.show();
  // Showing the lens and letting events run settles the layout; the clicks below aim at the centre
  // of each square's final rectangle.
  QApplication::processEvents();

  // Squares are found by key, not by position: row 1 and column 2 make 12, though the report has
  // only three cells.
  auto* costless = lens.squares().at(12);
  QTest::mouseClick(costless, Qt::LeftButton, {}, costless->rect().center());
  ASSERT_EQ(shown.size(), 1u) << "a square with trades is a button even when its cost is 0";
  EXPECT_EQ(shown[0].title, "Costly holds: \u22125 to \u221215% \u00b7 \u00bd to 1");
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"x", "y"}));
  // This cell costs 6 but has no trades. The click must leave the count at 1, since trades alone
  // make a square a button.
  auto* withoutTrades = lens.squares().at(0);
  QTest::mouseClick(withoutTrades, Qt::LeftButton, {}, withoutTrades->rect().center());
  EXPECT_EQ(shown.size(), 1u);

  report.moments = {moment("q", 0, 2), moment("r", 0, 8)};
  // A second lens is built because the moments were added after the first one was drawn. The
  // dearer "r" at 8 comes before "q" at 2, so row 0 opens "r".
  HoldsLens listed(report, {}, {}, [&](const HoldReport::Moment& m) { opened.push_back(m); });
  listed.resize(900, 700);
  listed.show();
  QApplication::processEvents();
  ASSERT_EQ(listed.moments().size(), 2u);
  QTest::mouseClick(listed.moments()[0], Qt::LeftButton, {}, listed.moments()[0]->rect().center());
  // Both lenses write to `opened`, so a size of 1 also shows that nothing was opened earlier.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].id.trip, "r");
}

}  // namespace holds_lens_tests
}  // namespace
}  // namespace qx::app
