// Thesis stamps: the anchor offered from the trader's own stamped trades, the grade of a
// closed trade against its stamp, the report over the grades and their sentences.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "PreTrade/Thesis.h"
#include "PreTrade/ThesisReport.h"
#include "Trades/TripSupport.h"
#include "support/PathOf.h"

namespace qx {
namespace {
namespace thesis_tests {

constexpr Date kStart = 1'750'000'000;

/// A scored trip of its own token: bought at `open` plus n days and change, sold `hold` seconds
/// later for `result` dollars on a cost of $100.
RoundTrip trip(int n, double hold, double result, Date open = kStart) {
  // Openings lie 100,000 s apart, so trips held for less than that do not overlap, and the number
  // in the token name keeps a stamp from fitting two trips.
  const Date opened = open + n * 100'000;
  return testing_trips::trip("T" + std::to_string(n), opened, opened + hold, result);
}

// A plan for the trip's asset, made a minute before the buy. It carries no trip id, so
// Thesis::stamped and Thesis::grades have to pair it with its trip by what the two share. Without
// an anchor, grading falls back to the default of the kind.
TradePlan stampOf(const RoundTrip& t, ThesisClass thesis, std::optional<ThesisAnchor> anchor = std::nullopt) {
  TradePlan plan;
  plan.id = UUID::random();
  plan.asset = t.asset;
  plan.symbol = t.symbol;
  plan.madeAt = t.openedAt - 60;
  plan.thesis = thesis;
  plan.anchor = anchor;
  return plan;
}

/// `results[i]` as trips stamped `thesis`, each held `hold` seconds (or holds[i]).
std::vector<Thesis::Stamped> history(ThesisClass thesis, const std::vector<double>& results,
                                     const std::vector<double>& holds = {}) {
  std::vector<Thesis::Stamped> out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index gives each result its own token and opening. A holds list that is not empty must
    // be at least as long as results, since holds[i] is read unchecked.
    const RoundTrip t = trip(static_cast<int>(i), holds.empty() ? 600 : holds[i], results[i]);
    out.push_back({t, stampOf(t, thesis)});
  }
  return out;
}

class ThesisTest : public ::testing::Test {
 protected:
  // The expected sentences hold dollar amounts and decimals in US form, so the locale is fixed for
  // the test and put back afterwards.
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

 private:
  // Initialised while the fixture is being built, before SetUp runs, so it holds the locale from
  // before the switch.
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(ThesisTest, TheKindsInOrderWithTheirKeysLimitsAndDefaults) {
  ASSERT_EQ(allThesisClasses().size(), 4u);
  EXPECT_EQ(allThesisClasses()[2], ThesisClass::narrative);
  EXPECT_EQ(key(ThesisClass::scalp), 1);
  EXPECT_EQ(key(ThesisClass::reversion), 4);
  EXPECT_EQ(title(ThesisClass::curve), "Curve graduation");
  // 259,200 s is three days.
  EXPECT_EQ(holdLimit(ThesisClass::narrative), 259'200);
  EXPECT_EQ(defaultAnchor(ThesisClass::curve), (ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5}));
  EXPECT_EQ(defaultAnchor(ThesisClass::reversion), (ThesisAnchor{ThesisAnchor::Case::price, -0.12}));
  // A key that names no case is passed over.
  EXPECT_EQ(nlohmann::json::parse(R"({"time": {"_0": 900}, "note": 1})").get<ThesisAnchor>(),
            (ThesisAnchor{ThesisAnchor::Case::time, 900}));
}

TEST_F(ThesisTest, SuggestWaitsForTenOwnTradesOfTheKind) {
  // Nine losses of $20 on a cost of $100 would suggest −0.2; getting the default of −0.3 shows
  // that nine trades are still too few.
  std::vector<double> losses(9, -20);
  EXPECT_EQ(Thesis::suggest(ThesisClass::narrative, history(ThesisClass::narrative, losses)),
            defaultAnchor(ThesisClass::narrative));
  losses.push_back(-20);
  EXPECT_EQ(Thesis::suggest(ThesisClass::narrative, history(ThesisClass::narrative, losses)),
            (ThesisAnchor{ThesisAnchor::Case::price, -0.2}));
  // Trades of another kind, and trades that are not scored, are not the trader's own of this kind.
  auto mixed = history(ThesisClass::narrative, std::vector<double>(9, -20));
  // Eleven trades are in the list in the end, but only nine are both scored and narrative, so the
  // count stays below ten and the default stands.
  mixed.push_back(history(ThesisClass::reversion, {-20}).front());
  auto unscored = history(ThesisClass::narrative, {-20}).front();
  unscored.trip.endedByTransfer = true;
  mixed.push_back(unscored);
  EXPECT_EQ(Thesis::suggest(ThesisClass::narrative, mixed), defaultAnchor(ThesisClass::narrative));
}

TEST_F(ThesisTest, SuggestTakesTheMiddleLossToFivePointsWithinItsBounds) {
  struct Case {
    std::vector<double> losses;  // the rest of ten trades win
    double expected;
  };
  // The middle loss is the one at index size / 2 with the deepest first. For −61, −44, −7 that is
  // −44 %, which rounds to −45 %; for −90, −80, −70 it is −80 %, held at the lower bound of −50 %.
  const std::vector<Case> cases = {
      {{-61, -44, -7}, -0.45},
      {{-2, -1}, -0.03},  // the loss at index 1 is −0.01, rounds to 0 and is held at −3 %
      {{-90, -80, -70}, -0.5},
      {{}, -0.12},  // nothing lost: the default
  };
  for (const auto& c : cases) {
    // The padding wins bring the history to the ten trades suggest asks for without adding a loss
    // that would shift the middle.
    std::vector<double> results = c.losses;
    while (results.size() < 10) results.push_back(15);
    const auto anchor = Thesis::suggest(ThesisClass::reversion, history(ThesisClass::reversion, results));
    EXPECT_EQ(anchor.kind, ThesisAnchor::Case::price);
    // The rounded value is a binary fraction that may miss the decimal one by a hair, hence a
    // tolerance instead of equality.
    EXPECT_NEAR(anchor.value, c.expected, 1e-12) << c.losses.size();
  }
  // All profitable narrative trades keep the narrative default.
  EXPECT_EQ(Thesis::suggest(ThesisClass::narrative, history(ThesisClass::narrative, std::vector<double>(10, 5))),
            (ThesisAnchor{ThesisAnchor::Case::price, -0.3}));
}

TEST_F(ThesisTest, SuggestGivesScalpsTheUpperQuartileWinningHoldOnTheLadder) {
  // Takes the winners' holds and fills up to ten trades with losers. Winners come first in both
  // lists, so results[i] and winningHolds[i] keep describing the same trade.
  const auto scalp = [](std::vector<double> winningHolds) {
    std::vector<double> results(winningHolds.size(), 10);
    while (results.size() < 10) {
      results.push_back(-10);
      // If these counted, the upper quartile of one win at 45 s and nine losers would be 5,000 s
      // and the answer 900 instead of 30.
      winningHolds.push_back(5'000);  // losers' holds never count
    }
    return Thesis::suggest(ThesisClass::scalp, history(ThesisClass::scalp, results, winningHolds)).value;
  };
  EXPECT_EQ(scalp({50, 70, 4'000}), 900);  // 4,000 s is nearest 3,600, capped at 900
  // 95 s lies 25 s from the step at 120 and 35 s from the one at 60.
  EXPECT_EQ(scalp({95}), 120);
  EXPECT_EQ(scalp({45}), 30);  // a tie goes to the shorter step
  // With ten trades but no win there is no hold to measure, so the scalp default remains.
  EXPECT_EQ(scalp({}), 900);
  // Ten losing trades would move a price anchor; the curve kind keeps its room anchor whatever the
  // history says.
  EXPECT_EQ(Thesis::suggest(ThesisClass::curve, history(ThesisClass::curve, std::vector<double>(10, -5))),
            (ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5}));
}

TEST_F(ThesisTest, TimeAnchorsKeepUpToATenthMoreAndAMinute) {
  struct Case {
    std::optional<ThesisAnchor> anchor;
    double hold;
    bool kept;
    bool creep;
  };
  const ThesisAnchor sixHundred{ThesisAnchor::Case::time, 600};
  // The last second allowed is the anchor × 1.1 + 60: 900 gives 990 + 60 = 1,050 and 600 gives 660
  // + 60 = 720. One second more both breaks the line and counts as creep.
  const std::vector<Case> cases = {
      {std::nullopt, 1'050, true, false},  // the scalp default of 900 s
      {std::nullopt, 1'051, false, true},  // the anchor's creep comes before the kind's 3,600 s
      {sixHundred, 720, true, false},
      {sixHundred, 721, false, true},
  };
  for (const auto& c : cases) {
    const RoundTrip t = trip(1, c.hold, 10);
    const auto graded = Thesis::grade(t, stampOf(t, ThesisClass::scalp, c.anchor));
    ASSERT_TRUE(graded) << c.hold;
    EXPECT_EQ(graded->kept, c.kept) << c.hold;
    EXPECT_EQ(graded->creep, c.creep) << c.hold;
    // The grade carries the anchor it was measured by, so a stamp without one reports the default
    // and not an empty value.
    EXPECT_EQ(graded->anchor, c.anchor.value_or(ThesisAnchor{ThesisAnchor::Case::time, 900}));
    EXPECT_EQ(graded->tripID, t.id());
    EXPECT_EQ(graded->hold, c.hold);
  }
}

TEST_F(ThesisTest, RoomExitAnchorsNeedTheRoomAndASaleSoonAfterItLeft) {
  RoundTrip t = trip(1, 7'200, -10);
  // No anchor is given, so the curve default applies: the trade is wrong once half the room has
  // sold.
  const TradePlan plan = stampOf(t, ThesisClass::curve);
  EXPECT_FALSE(Thesis::grade(t, plan)) << "no room data, no grade";

  Room room;
  room.members = 4;
  // The share reaches one half at 5,000 s, which starts the clock for the sale; the entry of 0.25
  // is below the anchor and starts nothing.
  room.left = {{t.openedAt + 1'000, 0.25}, {t.openedAt + 5'000, 0.5}};
  t.room = room;
  EXPECT_FALSE(Thesis::grade(t, plan)->kept);  // sold 2,200 s after half the room left
  // 5,900 − 5,000 = 900 s after the room left, which is still soon enough.
  t.closedAt = t.openedAt + 5'900;
  EXPECT_TRUE(Thesis::grade(t, plan)->kept);
  room.left = {{t.openedAt + 1'000, 0.25}};
  t.room = room;
  t.closedAt = t.openedAt + 7'200;
  EXPECT_TRUE(Thesis::grade(t, plan)->kept) << "the room never sold half";
  // Held past four times the kind's limit creeps, whatever the room did.
  t.closedAt = t.openedAt + 28'801;
  // The limit of this kind is 7,200 s, so creep starts past 4 × 7,200 = 28,800 s. The room has
  // still not sold half here, which shows that creep is decided apart from the anchor.
  EXPECT_TRUE(Thesis::grade(t, plan)->creep);
}

TEST_F(ThesisTest, PriceAnchorsTestTheReturnAndAHoldPastTheCross) {
  // The return may fall two points below the line: with −0.3, a result of −31 % is kept and one of
  // −33 % is broken.
  const ThesisAnchor line{ThesisAnchor::Case::price, -0.3};
  RoundTrip t = trip(1, 4'000, -31);
  EXPECT_TRUE(Thesis::grade(t, stampOf(t, ThesisClass::narrative, line))->kept) << "no path: the return alone";
  // With a path there are two tests, and the trade must pass both. The return is still within the
  // two points here, so it is the 2,000 s between the cross and the sale that break the line.
  t.path = test::pathOf(t.openedAt, {{0, 0}, {2'000, -0.3}, {4'000, -0.31}});
  EXPECT_FALSE(Thesis::grade(t, stampOf(t, ThesisClass::narrative, line))->kept) << "held 2,000 s past −30 %";
  t.path = test::pathOf(t.openedAt, {{0, 0}, {3'200, -0.3}, {4'000, -0.31}});
  EXPECT_TRUE(Thesis::grade(t, stampOf(t, ThesisClass::narrative, line))->kept) << "sold 800 s after the cross";
  // The cost is $100, so the proceeds alone set the return. The path still crosses only 800 s
  // before the sale, which leaves the return as the sole reason for the failure.
  t.proceeds = 67;  // −33 %
  EXPECT_FALSE(Thesis::grade(t, stampOf(t, ThesisClass::narrative, line))->kept);
  // A broken price line is not creep in itself; 4,000 s is far below four times the narrative
  // limit of three days.
  EXPECT_FALSE(Thesis::grade(t, stampOf(t, ThesisClass::narrative, line))->creep);
}

TEST_F(ThesisTest, APriceAnchorAboveTheEntryIsGradedByTheReturnAlone) {
  // A path starts at the entry's return of 0, which is "at or below" any positive line: a
  // crossing test would call every trade held 15 minutes a broken line.
  const ThesisAnchor target{ThesisAnchor::Case::price, 0.2};
  RoundTrip t = trip(1, 7'200, 25);
  // The path lies under 20 % for more than an hour, yet the trade is kept because it ends at 25 %.
  t.path = test::pathOf(t.openedAt, {{0, 0}, {3'600, 0.1}, {7'200, 0.25}});
  EXPECT_TRUE(Thesis::grade(t, stampOf(t, ThesisClass::reversion, target))->kept);
  t.proceeds = 117;  // +17 %, below the line less two points
  EXPECT_FALSE(Thesis::grade(t, stampOf(t, ThesisClass::reversion, target))->kept);
}

TEST_F(ThesisTest, OnlyStampedScoredClosedTripsAreGradedInTripOrder) {
  const RoundTrip first = trip(1, 600, 10);
  const RoundTrip second = trip(2, 600, -10);
  RoundTrip open = trip(3, 600, 0);
  // An open trip can hold a stamp but has no result to grade: stamped returns it, grades leaves it
  // out.
  open.closedAt.reset();
  const RoundTrip bare = trip(4, 600, 5);
  TradePlan unstamped = stampOf(bare, ThesisClass::scalp);
  // A plan without a thesis is no stamp, so its trip is missing from both answers.
  unstamped.thesis.reset();
  // The plans are listed out of order on purpose: the grades must follow the trips, with first
  // before second.
  const std::vector<TradePlan> plans = {stampOf(second, ThesisClass::scalp), stampOf(open, ThesisClass::scalp),
                                        unstamped, stampOf(first, ThesisClass::scalp)};
  const auto graded = Thesis::grades(plans, {first, second, open, bare});
  ASSERT_EQ(graded.size(), 2u);
  EXPECT_EQ(graded[0].tripID, first.id());
  EXPECT_EQ(graded[1].tripID, second.id());
  EXPECT_EQ(graded[1].pnl, -10);
  EXPECT_EQ(Thesis::stamped(plans, {first, second, open, bare}).size(), 3u);
}

TEST_F(ThesisTest, TheReportNeedsFiveGradesAndSplitsKeptAndBrokenByResult) {
  std::vector<ThesisGrade> grades;
  const auto add = [&](ThesisClass thesis, bool kept, bool creep, double pnl) {
    // The id is built from the size before the push, so the grades are named t0, t1 and so on.
    grades.push_back({"t" + std::to_string(grades.size()), thesis, defaultAnchor(thesis), kept, creep, pnl, 600});
  };
  add(ThesisClass::scalp, true, false, 10);
  add(ThesisClass::scalp, true, false, 0);
  add(ThesisClass::narrative, false, true, 30);
  add(ThesisClass::scalp, false, false, -5);
  // Four grades are one short of the five a report needs.
  EXPECT_FALSE(ThesisReport::make(grades));
  add(ThesisClass::scalp, true, false, 20);
  const auto report = ThesisReport::make(grades);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->all.trades(), 5);
  EXPECT_EQ(report->all.keptWin, (ThesisReport::Cell{2, 30}));
  // A kept trade with a result of exactly 0 lands on the loss side, so a win needs more than
  // nothing.
  EXPECT_EQ(report->all.keptLoss, (ThesisReport::Cell{1, 0}));
  EXPECT_EQ(report->all.brokeWin, (ThesisReport::Cell{1, 30}));
  // Lucky counts the wins made with a broken line, here the one of $30.
  EXPECT_EQ(report->all.lucky(), 1);
  EXPECT_EQ(report->all.creep, 1);
  EXPECT_FALSE(report->all.kept) << "three kept grades are too few to resample";
  // Kinds without a grade get no row, so curve and reversion are absent.
  ASSERT_EQ(report->byClass.size(), 2u);
  EXPECT_EQ(report->byClass[0].thesis, ThesisClass::scalp);
  EXPECT_EQ(report->byClass[1].thesis, ThesisClass::narrative);
  EXPECT_EQ(report->byClass[1].trades(), 1);

  // These two bring the kept grades to five, enough for an estimate; the broken ones stay at two
  // and still have none.
  for (int i = 0; i < 2; ++i) add(ThesisClass::scalp, true, false, 5);
  const auto more = ThesisReport::make(grades);
  ASSERT_TRUE(more->all.kept);
  EXPECT_NEAR(more->all.kept->value, 8, 1e-9);  // (10 + 0 + 20 + 5 + 5) ÷ 5
  EXPECT_FALSE(more->all.broke);
}

TEST_F(ThesisTest, AnchorAndGradeSentences) {
  // The minus is the typographic U+2212, not a hyphen, so a comparison with a plain "-" would
  // fail.
  EXPECT_EQ((ThesisAnchor{ThesisAnchor::Case::price, -0.3}).text(), "at \u221230%");
  EXPECT_EQ((ThesisAnchor{ThesisAnchor::Case::time, 900}).text(), "after 15 minutes");
  EXPECT_EQ((ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5}).text(), "when 50% of the room has sold");

  ThesisGrade grade{"id", ThesisClass::scalp, {ThesisAnchor::Case::time, 900}, true, false, 12, 1'200};
  // U+2060 is an invisible word joiner that keeps the plus and the amount on one line; the minus
  // further down goes without it.
  EXPECT_EQ(grade.line(), "Scalp, wrong after 15 minutes. Held 20 minutes: +\u2060$12.00.");
  // Creep takes the place of the plain sentence about the broken line, and the lucky break is
  // added because the trade still made money.
  grade.kept = false;
  grade.creep = true;
  EXPECT_EQ(grade.line(),
            "Scalp, wrong after 15 minutes. Held 20 minutes: +\u2060$12.00. Thesis creep. A lucky break: a rule was broken.");
  grade.creep = false;
  grade.kept = true;
  grade.pnl = 0.004;  // below half a cent: no sign
  EXPECT_EQ(grade.line(), "Scalp, wrong after 15 minutes. Held 20 minutes: $0.00.");
  grade.kept = false;
  // A loss with a broken line and no creep is neither lucky nor late, so only the plain sentence
  // is left.
  grade.pnl = -8;
  EXPECT_EQ(grade.line(), "Scalp, wrong after 15 minutes. Held 20 minutes: \u2212$8.00. The line was broken.");
}

}  // namespace thesis_tests
}  // namespace
}  // namespace qx
