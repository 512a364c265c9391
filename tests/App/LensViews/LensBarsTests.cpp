// The bucket lenses: hour of day, token age, market cap and place in line. Their columns
// (focus, help, labels), the band a habit's limit marks, their captions and leak lines, and a
// click on a column or a leak's button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/HourLens.h"
#include "LensViews/LensTable.h"
#include "LensViews/MarketCapLens.h"
#include "LensViews/PlaceInLineLens.h"
#include "LensViews/TokenAgeLens.h"
#include "Theme/Components.h"
#include "Theme/FocusLink.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Tabs.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace lens_bars_tests {

using testing_trips::floorRule;
using testing_trips::trip;

// Signed amounts carry a word joiner after the sign, so expected texts need it too or they will
// not match.
const std::string kMinus = "\u2212\u2060";
const std::string kPlus = "+\u2060";

/// Slices of an empty review whose buckets and insights the test sets itself.
Slices emptySlices() {
  // The UTC calendar keeps the hours independent of the time zone of the machine that runs the
  // tests.
  Slices slices(Review{}, RuleBook{}, TripNotes{}, Calendar::utc());
  // Each list gets 24 slots, one per hour, so a test can write straight to an index such as
  // `hours.ids[23]`.
  slices.hours = {std::vector<double>(24, 0), std::vector<std::vector<std::string>>(24), std::vector<std::int64_t>(24, 0), 0};
  return slices;
}

// The lenses look a habit up by its id. An absent `spec` or `impact` stands for a habit without a
// limit or without a known cost.
Insight habit(std::string id, std::optional<RuleSpec> spec, std::optional<double> impact) {
  Insight insight;
  insight.id = std::move(id);
  // Read from `insight.id`, as the parameter `id` has been moved from by now.
  insight.title = "Habit " + insight.id;
  insight.spec = std::move(spec);
  insight.impactUSD = impact;
  return insight;
}

/// The centre of column `i` of a chart, where a click lands on it.
QPoint columnCentre(const DivergingBars& chart, std::size_t i) {
  // The slot is the column's whole area, so the point does not depend on the height of the bar.
  // Lay the chart out first by showing the lens; a column index out of range throws.
  const auto frame = chart.layout();
  const auto& slot = frame.columns.at(i).slot;
  return {static_cast<int>(slot.x + slot.width / 2), static_cast<int>(slot.y + slot.height / 2)};
}

// Amounts and counts are compared as finished text, which depends on this locale.
class LensBars : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(LensBars, HourColumnsLabelEveryThirdHourAndOnlyHoursWithTradesOpenThem) {
  auto slices = emptySlices();
  slices.hours.ids[8] = {"a"};
  slices.hours.pnl[8] = -40;
  slices.hours.ids[23] = {"b", "c"};
  slices.hours.pnl[23] = 25;
  const auto columns = HourLens::columns(slices);
  ASSERT_EQ(columns.size(), 24u);
  // Labels fall on 0, 3, 6 and so on up to 21, eight in all; the remaining columns stay unlabelled
  // so that the axis has room.
  for (int hour = 0; hour < 24; ++hour)
    EXPECT_EQ(columns[hour].label.has_value(), hour % 3 == 0) << hour;
  EXPECT_EQ(columns[21].label, "21");
  EXPECT_EQ(columns[8].focus->title, "Opened 08:00\u201309:00");
  EXPECT_EQ(columns[8].help, "1 trade opened 08:00\u201309:00: " + kMinus + "$40.00");
  // The end of the last hour wraps to 00:00 instead of reading 24:00.
  EXPECT_EQ(columns[23].focus->title, "Opened 23:00\u201300:00");
  EXPECT_EQ(columns[23].help, "2 trades opened 23:00\u201300:00: " + kPlus + "$25.00");
  // No focus means a click opens nothing, and the help says so in place of a result.
  EXPECT_EQ(columns[5].focus, std::nullopt);
  EXPECT_EQ(columns[5].help, "05:00\u201306:00 · no trades");
}

TEST_F(LensBars, HourBandComesFromATradingHoursHabitAlone) {
  auto slices = emptySlices();
  EXPECT_EQ(HourLens::band(slices), std::nullopt);
  // The number in `TradingHours` picks a block of four hours: 5 × 4 = 20, so hours 20 to 23.
  slices.review.insights = {habit("hours", RuleSpec{RuleSpec::TradingHours{5}}, -40)};
  const auto band = HourLens::band(slices);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->first, 20);
  // `last` is the last hour inside the band, while the label names the time the band ends: 23
  // here, 00:00 there.
  EXPECT_EQ(band->last, 23);
  EXPECT_EQ(band->label, "20:00\u201300:00 · " + kMinus + "$40.00");
  // Block 2 starts at 2 × 4 = 8 and ends at 12:00. With no impact known, the label is the hours
  // alone.
  slices.review.insights = {habit("hours", RuleSpec{RuleSpec::TradingHours{2}}, std::nullopt)};
  EXPECT_EQ(HourLens::band(slices)->label, "08:00\u201312:00");
  // Another kind of rule, or none, shades nothing.
  slices.review.insights = {habit("hours", RuleSpec{RuleSpec::CapLimit{1e5}}, -40)};
  EXPECT_EQ(HourLens::band(slices), std::nullopt);
  slices.review.insights = {habit("hours", std::nullopt, -40)};
  EXPECT_EQ(HourLens::band(slices), std::nullopt);
}

TEST_F(LensBars, HourCaptionNamesTheHabitWithItsRuleOrElseTheBestAndWorstHour) {
  auto slices = emptySlices();
  // No trades at all: both hours are 00:00 at zero.
  EXPECT_EQ(HourLens::caption(slices, RuleBook{}).text, "Best hour: 00:00, $0.00. Worst hour: 00:00, $0.00.");
  // Hours 4 and 9 tie at the top, 13 and 20 at the bottom. The earlier hour is named in both
  // cases.
  slices.hours.pnl[4] = 30;
  slices.hours.pnl[9] = 30;
  slices.hours.pnl[13] = -12;
  slices.hours.pnl[20] = -12;
  EXPECT_EQ(HourLens::caption(slices, RuleBook{}).text,
            "Best hour: 04:00, " + kPlus + "$30.00. Worst hour: 13:00, " + kMinus + "$12.00.");

  // Unlike the band, the caption does not ask for a trading-hours limit: this habit has a cap
  // limit and is still named below once its rule is in the book.
  slices.review.insights = {habit("hours", RuleSpec{RuleSpec::CapLimit{1e5}}, -45.5)};
  // The habit without its rule in the book still falls back to the hours.
  EXPECT_EQ(HourLens::caption(slices, RuleBook{}).text.substr(0, 10), "Best hour:");

  // Sharing the id "hours" is what ties this rule to the habit. Its two trips become the trades
  // behind the button.
  auto rule = floorRule("hours", {"a", "b"});
  const struct {
    std::optional<Trust::Grade> grade;
    std::string ending;
  } cases[] = {
      {std::nullopt, ""},
      {Trust::Grade::solid, " This rule has trust grade " + Trust::name(Trust::Grade::solid) + ", so it starts in the replay."},
      {Trust::Grade::shaky, " This rule has trust grade " + Trust::name(Trust::Grade::shaky) + ", so it starts Off."},
  };
  for (const auto& c : cases) {
    // The same rule serves all cases, so the grade of the case before has to go first; otherwise
    // the case without a grade would start with an old one.
    rule.trust.reset();
    if (c.grade) {
      rule.trust.emplace();
      rule.trust->grade = *c.grade;
    }
    const auto caption = HourLens::caption(slices, testing_trips::bookOf({}, {rule}));
    // The impact of -45.5 is told as a cost, so it appears without a sign.
    EXPECT_EQ(caption.text, "Habit hours. Cost: $45.50." + c.ending);
    EXPECT_EQ(caption.rule, rule.fullName());  // "this rule" is the one named above it
    ASSERT_TRUE(caption.trades);
    EXPECT_EQ(caption.trades->trips, (std::set<std::string>{"a", "b"}));
  }
  // A rule that touches no trades gets no button.
  EXPECT_EQ(HourLens::caption(slices, testing_trips::bookOf({}, {floorRule("hours", {})})).trades, std::nullopt);
}

TEST_F(LensBars, EachLimitMarksTheBucketsItsRuleWouldHaveAvoided) {
  using Band = std::optional<std::pair<int, int>>;
  // Only the range is compared here; the labels have checks of their own further down.
  const auto marked = [](const std::optional<Marks::DivergingBand>& band) -> Band {
    if (!band) return std::nullopt;
    return std::pair{band->first, band->last};
  };
  // Each limit becomes a habit of its own with the same id, which lets the checks below show what
  // happens when habits agree or disagree.
  const auto cap = [](std::vector<double> limits) {
    auto slices = emptySlices();
    for (const double limit : limits) slices.review.insights.push_back(habit("mcap", RuleSpec{RuleSpec::CapLimit{limit}}, -10));
    return MarketCapLens::band(slices);
  };
  const auto age = [](std::vector<double> limits) {
    auto slices = emptySlices();
    for (const double limit : limits)
      slices.review.insights.push_back(habit("newtoken", RuleSpec{RuleSpec::TokenAge{limit}}, -10));
    return TokenAgeLens::band(slices);
  };
  // A place in line is limited from the other end: it marks the buckets from the limit upwards,
  // where cap and age mark those below it.
  const auto line = [](std::vector<std::int64_t> limits) {
    auto slices = emptySlices();
    for (const auto limit : limits) slices.review.insights.push_back(habit("line", RuleSpec{RuleSpec::LineLimit{limit}}, -10));
    return PlaceInLineLens::band(slices);
  };
  // A bucket is marked only if it lies wholly below the limit. The first ends at 100,000 and the
  // second at 1,000,000, so these limits mark one and two buckets, while 50,000 cuts through the
  // first and marks none.
  EXPECT_EQ(marked(cap({100'000})), (Band{{0, 0}}));
  EXPECT_EQ(marked(cap({1'000'000})), (Band{{0, 1}}));
  EXPECT_EQ(marked(cap({50'000})), std::nullopt);
  // Two different limits cancel the band, as there is no single edge to draw; the same limit twice
  // counts as one.
  EXPECT_EQ(marked(cap({100'000, 1'000'000})), std::nullopt);
  EXPECT_EQ(marked(cap({1'000'000, 1'000'000})), (Band{{0, 1}}));
  // A limit that is not a number marks nothing.
  EXPECT_EQ(marked(cap({std::numeric_limits<double>::quiet_NaN()})), std::nullopt);
  // One day ends the second age bucket, hence 0 to 1. At 3,599 the limit is a second short of the
  // first edge, 3,600, so no bucket fits under it.
  EXPECT_EQ(marked(age({86'400})), (Band{{0, 1}}));
  EXPECT_EQ(marked(age({3'599})), std::nullopt);
  EXPECT_EQ(marked(age({3'600, 604'800})), std::nullopt);
  // Bucket 2 starts at 300 and is marked with all after it. At 301 it would be only partly
  // covered, so the band starts at bucket 3.
  EXPECT_EQ(marked(line({300})), (Band{{2, 4}}));
  EXPECT_EQ(marked(line({301})), (Band{{3, 4}}));
  EXPECT_EQ(marked(line({50})), (Band{{1, 4}}));
  EXPECT_EQ(marked(line({10})), (Band{{1, 4}}));
  // Bucket 0 stays out of the band even with a limit of 0.
  EXPECT_EQ(marked(line({0})), (Band{{1, 4}}));
  // The last bucket starts at 3,000: this limit still marks it, and one transaction more leaves
  // nothing to mark.
  EXPECT_EQ(marked(line({3'000})), (Band{{4, 4}}));
  EXPECT_EQ(marked(line({3'001})), std::nullopt);
  EXPECT_EQ(marked(line({300, 1'000})), std::nullopt);

  // The cap and line habits have an impact of -10 as well, yet their labels give the limit alone.
  // Only the age band adds a cost.
  EXPECT_EQ(cap({100'000})->label, "below " + Fmt::cap(100'000));
  EXPECT_EQ(line({300})->label, "300 or more");
  // One age habit puts its cost on the band; two with the same limit do not.
  EXPECT_EQ(age({86'400})->label, "less than " + Fmt::duration(86'400) + " · " + kMinus + "$10.00");
  EXPECT_EQ(age({86'400, 86'400})->label, "less than " + Fmt::duration(86'400));
}

TEST_F(LensBars, BucketColumnsTitleTheirTradesAndCountWinsAndLosses) {
  auto slices = emptySlices();
  // Each list has one entry per bucket: five for ages, four for caps and five for places in line.
  // The same index must mean the same bucket in `ids`, `pnl` and `wins`.
  slices.ages.ids = {{"a", "b", "c"}, {}, {"d"}, {}, {}};
  slices.ages.pnl = {-30, 0, 0, 0, 0};
  slices.ages.wins = {1, 0, 0, 0, 0};
  slices.caps.ids = {{"a"}, {}, {}, {}};
  slices.caps.pnl = {12, 0, 0, 0};
  slices.caps.wins = {1, 0, 0, 0};
  slices.lines.ids = {{}, {}, {"e", "f"}, {}, {}};
  slices.lines.pnl = {0, 0, -4, 0, 0};
  slices.lines.wins = {0, 0, 0, 0, 0};

  const auto ages = TokenAgeLens::columns(slices);
  EXPECT_EQ(ages[0].focus->title, "Tokens less than 1 hour old");
  // Losses are the trades that are not wins: 3 − 1 = 2. The single trade of bucket 2 came out at
  // zero and so reads 0–1 in the records below.
  EXPECT_EQ(ages[0].help, "3 trades on tokens less than 1 hour old: 1 win, 2 losses, " + kMinus + "$30.00");
  // A bucket with trades and a zero result keeps its focus.
  EXPECT_TRUE(ages[2].focus);
  EXPECT_EQ(ages[1].focus, std::nullopt);
  EXPECT_EQ(ages[1].help, "1\u201324 hours · no trades");
  // Word joiners on both sides of the dash keep a record such as 1–2 on one line.
  EXPECT_EQ(TokenAgeLens::records(slices),
            (std::vector<std::string>{"1\u2060\u2013\u20602", "no trades", "0\u2060\u2013\u20601", "no trades", "no trades"}));

  const auto caps = MarketCapLens::columns(slices);
  EXPECT_EQ(caps[0].focus->title, "Market cap below $100k");
  // The cap and line lenses name the wins alone, without a count of losses.
  EXPECT_EQ(caps[0].help, "1 trade, 1 win, " + kPlus + "$12.00");
  EXPECT_EQ(caps[3].help, "More than $10M · no trades");

  const auto lines = PlaceInLineLens::columns(slices);
  EXPECT_EQ(lines[2].focus->title, "300\u20131,000 transactions before your buy");
  EXPECT_EQ(lines[2].help, "2 trades, 0 wins, " + kMinus + "$4.00");
}

TEST_F(LensBars, TheSoldNearLinkNeedsFiveLosingNearTrades) {
  // The record is set even when nobody sold. That keeps "looked, and found no sale" apart from a
  // trade without a record, which the link does not count at all.
  const auto nearTrip = [](double opened, double pnl, bool flagged) {
    auto made = trip("T", opened, opened + 1, pnl);
    SoldNear near;
    near.creatorSold = flagged;
    made.soldNear = near;
    return made;
  };
  auto slices = emptySlices();
  // Four losing trades with a record are one short of the five the link needs.
  for (int i = 0; i < 4; ++i) slices.scored.push_back(nearTrip(i, -5, true));
  slices.scored.push_back(trip("T", 50, 51, -100));  // no record of the sells: never counted
  EXPECT_EQ(PlaceInLineLens::soldNearLink(slices), std::nullopt);

  // This is the fifth losing trade, so the link appears. It is not flagged, which makes the count
  // 4 of 5.
  slices.scored.push_back(nearTrip(10, 0, false));  // a zero result counts as losing
  slices.scored.push_back(nearTrip(11, 20, true));  // a winner is left out
  const auto link = PlaceInLineLens::soldNearLink(slices);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->enabled);
  // The focus holds only the flagged trades, not all five behind the sentence.
  EXPECT_EQ(link->focus.trips.size(), 4u);
  EXPECT_EQ(link->label,
            "In 4 of your 5 losing launch-curve trades, a whale or the creator sold within a minute of your buy.");

  auto none = emptySlices();
  // Five losing trades are enough for the sentence even if none is flagged. With no trades to
  // open, the link is there but disabled, and the button drawn from it is too.
  for (int i = 0; i < 5; ++i) none.scored.push_back(nearTrip(i, -5, false));
  const auto unflagged = PlaceInLineLens::soldNearLink(none);
  ASSERT_TRUE(unflagged);
  EXPECT_FALSE(unflagged->enabled);
  EXPECT_EQ(unflagged->label.substr(0, 16), "In 0 of your 5 l");
  PlaceInLineLens lens(none, RuleBook{}, {});
  ASSERT_NE(lens.soldNear(), nullptr);
  EXPECT_FALSE(lens.soldNear()->isEnabled());
}

TEST_F(LensBars, StageLinksNeedTradesInBothStages) {
  auto slices = emptySlices();
  ASSERT_EQ(slices.stages.size(), 2u);
  slices.stages[0].ids = {"a", "b"};
  slices.stages[0].pnl = -20;
  // The links compare the two stages, so with trades in only one of them neither link is given.
  EXPECT_TRUE(MarketCapLens::stageLinks(slices).empty());
  slices.stages[1].ids = {"c"};
  slices.stages[1].pnl = 5;
  const auto links = MarketCapLens::stageLinks(slices);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].label, "On a launch curve: 2 trades, " + kMinus + "$20.00");
  EXPECT_EQ(links[0].focus.title, "Bought on a launch curve");
  EXPECT_EQ(links[1].label, "In a pool: 1 trade, " + kPlus + "$5.00");
  EXPECT_EQ(links[1].focus.title, "Bought in a pool");
}

TEST_F(LensBars, ClicksOnAColumnALeakAndAStageShowTheirTrades) {
  auto slices = emptySlices();
  // Buckets 0 and 2 have trades, 1 and 3 have none; the clicks below use one of each sort.
  slices.caps.ids = {{"a", "b"}, {}, {"c"}, {}};
  slices.caps.pnl = {-50, 0, 8, 0};
  slices.caps.wins = {0, 0, 1, 0};
  slices.stages[0].ids = {"a"};
  slices.stages[1].ids = {"b", "c"};
  // A hostile title is data: shown as written, never as markup.
  auto leak = habit("mcap", RuleSpec{RuleSpec::CapLimit{100'000}}, -50);
  // The title holds a tag and an entity, both of which rich text would turn into something else on
  // screen.
  leak.title = "<b>Tiny caps</b> &amp;";
  slices.review.insights = {leak};
  // The rule shares its id with the leak and gives the leak's button its two trades.
  const RuleBook book = testing_trips::bookOf({}, {floorRule("mcap", {"a", "b"})});
  std::vector<TradeFocus> shown;
  MarketCapLens lens(slices, book, [&](const TradeFocus& focus) { shown.push_back(focus); });
  lens.resize(720, 400);
  lens.show();
  // The chart needs its final size before the centre of a column is worked out from its layout.
  QApplication::processEvents();

  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, columnCentre(*lens.chart(), 0));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Market cap below $100k");
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"a", "b"}));
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, columnCentre(*lens.chart(), 1));  // empty: no focus
  EXPECT_EQ(shown.size(), 1u);

  const auto buttons = lens.findChildren<ShowTrades*>();
  // One leak whose rule has trades gives one button; this also guards the index below.
  ASSERT_EQ(buttons.size(), 1);
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].trips, (std::set<std::string>{"a", "b"}));
  // Starting from false makes the test fail as well if no label shows the title as written.
  bool plain = false;
  for (auto* label : lens.findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("<b>Tiny caps</b> &amp;"))) plain = label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(plain);

  ASSERT_EQ(lens.stages().size(), 2u);
  QTest::mouseClick(lens.stages()[1], Qt::LeftButton);
  // Every click that opens something adds one entry, so the size shows that the click worked and
  // the index shows which one it was.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].title, "Bought in a pool");
}

TEST_F(LensBars, AClickOnAnHourOpensItsTrades) {
  auto slices = emptySlices();
  slices.hours.ids[8] = {"a"};
  slices.hours.pnl[8] = -40;
  std::vector<TradeFocus> shown;
  HourLens lens(slices, RuleBook{}, [&](const TradeFocus& focus) { shown.push_back(focus); });
  lens.resize(720, 320);
  lens.show();
  QApplication::processEvents();
  // The book is empty, so no rule supplies trades and the caption has no button.
  EXPECT_EQ(lens.showTrades(), nullptr);
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, columnCentre(*lens.chart(), 8));
  // Hour 9 has no trades; the single entry checked next must come from hour 8.
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {}, columnCentre(*lens.chart(), 9));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Opened 08:00\u201309:00");
}

TEST_F(LensBars, TheTableUnderTheChartGivesEachBucketsTradesAndResultInOneStyle) {
  auto slices = emptySlices();
  slices.hours.ids[8] = {"a", "b"};
  slices.hours.pnl[8] = -412.4;
  slices.hours.ids[9] = {"c"};
  slices.hours.pnl[9] = 42.6;
  slices.hours.ids[23] = {"d", "e", "f"};
  slices.hours.pnl[23] = 0;  // trades that came out even still stand in the table
  const auto figures = lensFigures(HourLens::columns(slices));
  // Hours without trades leave no row; each row names its hour whole, where the bar says "09".
  ASSERT_EQ(figures.size(), 3u);
  // The table rounds to whole dollars and divides by the trades: -412.4 / 2 = -206.2, shown as
  // $206. The raw result stays in the figure unrounded.
  EXPECT_EQ(figures[0], (LensFigure{"08:00\u201309:00", 2, -412.4, kMinus + "$412", kMinus + "$206"}));
  EXPECT_EQ(figures[1], (LensFigure{"09:00\u201310:00", 1, 42.6, kPlus + "$43", kPlus + "$43"}));
  EXPECT_EQ(figures[2].name, "23:00\u201300:00");
  EXPECT_EQ(figures[2].trades, 3);
  // An even result carries no sign and keeps its cents.
  EXPECT_EQ(figures[2].result, "$0.00");

  // A column that stands for a part of a result, not for trades, gives no count.
  LensColumn part{.id = 0, .label = "Swaps", .pnl = -20, .focus = bucketFocus("Swaps cost the most", {"a"}), .help = {},
                  .name = std::nullopt, .countsTrades = false};
  const auto parts = lensFigures({part});
  ASSERT_EQ(parts.size(), 1u);
  // The column has a trade in its focus, yet `countsTrades` decides: neither a count nor a result
  // per trade is shown.
  EXPECT_EQ(parts[0].trades, std::nullopt);
  EXPECT_EQ(parts[0].perTrade, "");

  // 24 hours with trades stand in blocks of six side by side while the width holds them.
  for (int hour = 0; hour < 24; ++hour) {
    // Every hour gets exactly one trade, replacing the lists set above, so all 24 rows appear.
    slices.hours.ids[static_cast<std::size_t>(hour)] = {"t" + std::to_string(hour)};
    // Results run from -12 to 11, with zero at hour 12.
    slices.hours.pnl[static_cast<std::size_t>(hour)] = hour - 12.0;
  }
  HourLens lens(slices, RuleBook{}, {});
  ASSERT_NE(lens.table(), nullptr);
  const LensTable& table = *lens.table();
  EXPECT_EQ(table.figures().size(), 24u);  // hour 12 came out at zero with its trade: still a row
  // The widths are extremes on purpose: 100 holds one block whatever the font, and 100,000 has
  // room for more than the 24 / 6 = 4 that are needed.
  EXPECT_EQ(table.blocksAt(100), 1);
  EXPECT_EQ(table.blocksAt(100'000), 4);  // never more blocks than six rows each need
  // Side by side the table is as tall as six rows, in one block as tall as all 24.
  EXPECT_LT(table.heightForWidth(100'000), table.heightForWidth(100));
}

}  // namespace lens_bars_tests
}  // namespace
}  // namespace qx::app
