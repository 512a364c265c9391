// Follow-up of adopted rules: the window since adoption and before it, off days of a
// random-day test, sells at the rule's own line, the comparison, day marks and the cost
// range with when its sign becomes known; then what reads check-ins: the next rule to
// start and the record widget's records.

#include "RuleBooks/Adoption.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/Review.h"
#include "Records/RuleProgram.h"
#include "RuleBooks/NextRule.h"
#include "RuleBooks/RuleRecord.h"
#include "Standings/TripFixtures.h"

namespace qx {
namespace {

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;
constexpr double kHour = 3600;
const Calendar kUTC = Calendar::utc();

// Counts up across all tests of the file, so that every trip gets a token address of its own, even
// when two open at the same time.
int serial = 0;

/// A counted closed trip opened at `open` with `result` on a cost of 100; a token of age
/// `age` seconds at entry.
RoundTrip trip(Date open, double result, double age = 1e7) {
  // The default age of 1e7 seconds is about 116 days, so a trip keeps the `young` rule unless the
  // test passes a small age such as 60.
  auto t = test::closedTrip(open, result, kHour, "0x" + std::to_string(++serial));
  t.tokenAgeAtEntry = age;
  return t;
}

// The rule is given no network. `make` cuts `at` to the whole second, which the tests that pass a
// half second rely on.
AdoptedRule adopted(RuleSpec spec, Date at, std::string id = "r") {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, "Rule", Advice{"rule", "why", "measure"}, at);
}

/// Skips buys of tokens younger than an hour: a break costs minus the trip's result.
RuleSpec young() { return RuleProgram::read("rule Young when buy and token.age < 1h then skip"); }

TEST(Adoption, WindowsSinceAndBeforeAdoption) {
  const Date at = kMonday + 10 * kDay;
  std::vector<RoundTrip> trips{trip(at - 7 * kHour, 5), trip(at - 5 * kHour, 5), trip(at + kHour, -20, 60)};
  // Adopted at the very moment of the check, so the window since adoption has no length, and
  // neither has the one before it. The adoption day itself is still listed.
  auto now = adopted(young(), at + 6 * kHour);
  auto atNow = Adoption::checkIn(now, trips, kUTC, at + 6 * kHour);
  EXPECT_EQ(atNow.trades, 0);
  EXPECT_EQ(atNow.tradesBefore, 0) << "adopted now: nothing before";
  EXPECT_EQ(atNow.days.size(), 1u);

  auto sixHours = Adoption::checkIn(adopted(young(), at), trips, kUTC, at + 6 * kHour);
  // The window before is as long as the time since adoption, six hours here: the trip five hours
  // before is in, the one seven hours before is out.
  EXPECT_EQ(sixHours.tradesBefore, 1) << "the six hours before adoption";
  EXPECT_EQ(sixHours.trades, 1);
  ASSERT_EQ(sixHours.breaks.size(), 1u);
  // The token was 60 seconds old, so the rule would have skipped a trip that lost 20; breaking it
  // cost 20.
  EXPECT_EQ(sixHours.breaks[0].cost, 20);
  EXPECT_EQ(sixHours.kept(), 0);
  // Only the trip since adoption was judged, though the one before it was counted in
  // `tradesBefore`.
  EXPECT_EQ(sixHours.judged, (std::set<std::string>{trips[2].id()}));

  // Open positions are the trades of a rule about old positions; a deposit rule has none.
  auto open = trip(at + 2 * kHour, 0);
  open.closedAt.reset();
  trips.push_back(open);
  auto old = Adoption::checkIn(adopted(RuleSpec::ReviewOld{}, at), trips, kUTC, at + 6 * kHour);
  // Of the four trips only the one without a closing time counts for this rule; the closed ones
  // are no trades of it.
  EXPECT_EQ(old.trades, 1);
  EXPECT_FALSE(old.comparison);
  EXPECT_EQ(Adoption::checkIn(adopted(RuleSpec::ReloadWait{}, at), trips, kUTC, at + 6 * kHour).trades, 0);
}

TEST(Adoption, OffDaysOfARandomDayTestCountNowhere) {
  const Date at = kMonday;
  auto rule = adopted(young(), at);
  rule.experiment = Experiment{kMonday + kDay, {false, true}, 1};  // Tuesday off, Wednesday on
  // One losing trip in a young token each day from Monday to Thursday. The test covers Tuesday and
  // Wednesday only, so Monday and Thursday are judged as for a rule without a test.
  std::vector<RoundTrip> trips{trip(kMonday + kHour, -10, 60), trip(kMonday + kDay + kHour, -10, 60),
                               trip(kMonday + 2 * kDay + kHour, -10, 60), trip(kMonday + 3 * kDay + kHour, -10, 60)};
  auto checkIn = Adoption::checkIn(rule, trips, kUTC, kMonday + 4 * kDay);
  EXPECT_EQ(checkIn.trades, 3) << "before the test, on day, after the test";
  EXPECT_EQ(checkIn.breaks.size(), 3u);
  EXPECT_EQ(checkIn.breaks.front().trip.id(), trips[3].id()) << "latest opening first";
  // The off day's trip would have been a break on any other day. It must stay out of `judged` too,
  // not only out of the counts.
  EXPECT_FALSE(checkIn.judged.contains(trips[1].id()));
}

TEST(Adoption, SellsAtTheStopLineAreNotBreaks) {
  auto rule = adopted(RuleSpec::PriceStop{0.2}, kMonday);
  // On a cost of 100 these are moves of −0.22 and −0.24. With a stop at 0.2 and 3 points of slack
  // the line reaches to −0.23, so the first is a sell at the line and the second a break.
  std::vector<RoundTrip> trips{trip(kMonday + kHour, -22), trip(kMonday + 2 * kHour, -24)};
  // One trip with a move after its exit is too few for the `afterLine` figure checked at the end.
  trips[0].moveAfterExit = 0.1;
  auto since = Adoption::compare(rule, trips, kUTC, kMonday + kDay);
  ASSERT_EQ(since.soldAtLine.size(), 1u);
  EXPECT_EQ(since.soldAtLine[0].id(), trips[0].id()) << "−0.22 is within 3 points of the 0.2 stop";
  ASSERT_EQ(since.breaks.size(), 1u);
  EXPECT_EQ(since.breaks[0].first.id(), trips[1].id());

  // The second rule's line reaches from −0.21 to −0.24, so it takes the trip at −0.24 that the
  // first can't. The trip at −0.22 fits both lines. The two rules share an adoption date, so the
  // date can't settle it, and the one given first gets the trip.
  auto claims = Adoption::soldAtLine(trips, {adopted(RuleSpec::PriceStop{0.2}, kMonday, "first"),
                                             adopted(RuleSpec::PriceStop{0.21}, kMonday, "second")},
                                     trips, kUTC, kMonday + kDay);
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_EQ(claims.at(trips[0].id()).id, "first") << "both could claim it: the earlier rule does";
  EXPECT_EQ(claims.at(trips[1].id()).id, "second");
  EXPECT_FALSE(Adoption::checkIn(rule, trips, kUTC, kMonday + kDay).afterLine()) << "needs 3 moves";
}

TEST(Adoption, ComparisonNeedsTenTradesEachSide) {
  const Date at = kMonday + 20 * kDay;
  // Nine trades on each side is one too few and ten is just enough.
  for (int count : {9, 10}) {
    std::vector<RoundTrip> trips;
    for (int i = 0; i < count; ++i) {
      // Before adoption the first trip loses 10 in a young token and breaks the rule; the others
      // win 5 each. With ten trips that makes (−10 + 9 × 5) / 10 = 3.5 per trade, and an average
      // loss of −10 from the single loser.
      trips.push_back(trip(at - 10 * kDay + i * kHour, i == 0 ? -10 : 5, i == 0 ? 60 : 1e7));
      // These trips lose 4 each in old tokens, so they move the averages since adoption without
      // being breaks.
      trips.push_back(trip(at + i * kHour, -4));
    }
    auto checkIn = Adoption::checkIn(adopted(young(), at), trips, kUTC, at + 10 * kDay);
    ASSERT_EQ(checkIn.comparison.has_value(), count == 10) << count;
    if (count == 10) {
      // The first trade falls exactly ten days before adoption, at the very start of the window
      // before.
      EXPECT_EQ(checkIn.comparison->days, 10) << "from the first trade on the network";
      EXPECT_EQ(checkIn.comparison->before.broke, 1);
      EXPECT_EQ(checkIn.comparison->before.averageLoss, -10);
      EXPECT_DOUBLE_EQ(checkIn.comparison->before.perTrade, 3.5);
      EXPECT_EQ(checkIn.comparison->since.perTrade, -4);
      EXPECT_EQ(checkIn.comparison->since.averageLoss, -4);
    }
  }
  // The first trade less than half a day before adoption still gives one day.
  std::vector<RoundTrip> close;
  for (int i = 0; i < 10; ++i) {
    // Ten trades a minute apart, the first three hours before adoption, against one trade a day
    // after it. Three hours is an eighth of a day, yet the comparison must not speak of 0 days.
    close.push_back(trip(at - 3 * kHour + i * 60, 1));
    close.push_back(trip(at + i * kDay, 1));
  }
  EXPECT_EQ(Adoption::checkIn(adopted(young(), at), close, kUTC, at + 10 * kDay).comparison->days, 1);
}

TEST(Adoption, DayMarksAndRun) {
  const Date at = kMonday;
  std::vector<RoundTrip> trips{trip(at + kHour, 5), trip(at + 2 * kDay + kHour, -10, 60), trip(at + 2 * kDay + 2 * kHour, 5),
                               trip(at + 2 * kDay + 3 * kHour, 5), trip(at + 3 * kDay + kHour, 5)};
  // The half second is cut at adoption, so the list starts on Monday. The check is made at
  // Friday's midnight, which adds Friday as a fifth day, still empty.
  auto checkIn = Adoption::checkIn(adopted(young(), at + 0.5), trips, kUTC, at + 4 * kDay);
  ASSERT_EQ(checkIn.days.size(), 5u);
  std::vector<CheckIn::Day::Mark> marks;
  for (const auto& day : checkIn.days) marks.push_back(day.mark());
  using M = CheckIn::Day::Mark;
  // On Wednesday one break among three trades is enough to mark the whole day as broken.
  EXPECT_EQ(marks, (std::vector<M>{M::kept, M::noTrades, M::broke, M::kept, M::noTrades}));
  EXPECT_EQ(checkIn.days[2].trades, 3);
  // Counted back from Friday: Friday is empty and passed over, Thursday was kept, and Wednesday's
  // break ends the streak at 1.
  EXPECT_EQ(checkIn.run(), 1) << "empty days neither extend nor end a streak";
  // Without a single trade there is no streak at all, which is not the same as a streak of 0.
  EXPECT_EQ(Adoption::checkIn(adopted(young(), at), {}, kUTC, at).run(), std::nullopt);
}

TEST(Adoption, WhenTheSignOfTheCostBecomesKnown) {
  // Per trading day: a young token's trip costs minus its result when skipped; an old
  // token's trip is a trading day without cost.
  struct Case {
    std::vector<double> dailyCosts;
    Known::Kind kind;
  };
  // Equal costs leave no doubt about the sign, so it is known now, and costs of zero show no
  // effect. With 10 and −9 the mean of 0.5 is tiny beside the spread, so a year wouldn't settle
  // it. With 10, −5 and 10 the mean is 5, and more days at that rate will.
  const std::vector<Case> cases{
      {{10, 10}, Known::Kind::now},
      {{0, 0, 0}, Known::Kind::noEffect},
      {{10, -9}, Known::Kind::notWithinYear},
      {{10, -5, 10}, Known::Kind::by},
  };
  const Date at = kMonday;
  const Date now = at + 3 * kDay;
  for (const auto& c : cases) {
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < c.dailyCosts.size(); ++i) {
      const double cost = c.dailyCosts[i];
      // A cost of −9 becomes a winning trip of 9 that the rule would have skipped: breaking it
      // paid. A cost of 0 becomes a win in an old token, which breaks nothing but still makes its
      // day a trading day.
      trips.push_back(trip(at + static_cast<double>(i) * kDay + kHour, cost == 0 ? 5 : -cost, cost == 0 ? 1e7 : 60));
    }
    auto checkIn = Adoption::checkIn(adopted(young(), at), trips, kUTC, now);
    ASSERT_TRUE(checkIn.range) << c.dailyCosts.size();
    ASSERT_TRUE(checkIn.range->known);
    EXPECT_EQ(checkIn.range->known->kind, c.kind) << c.dailyCosts[1];
    // Trading days are counted, not days since adoption: the cases with two costs give 2, although
    // three days have passed.
    EXPECT_EQ(checkIn.range->days, static_cast<std::int64_t>(c.dailyCosts.size()));
    if (c.kind == Known::Kind::by) {
      // A sign that is still open can't become known before tomorrow, so the date must lie beyond
      // the start of that day.
      EXPECT_GT(checkIn.range->known->date, kUTC.startOfDay(now + kDay));
    }
  }
  // A single day shows no spread between days, so there is nothing to build a range from.
  EXPECT_FALSE(Adoption::checkIn(adopted(young(), at), {trip(at + kHour, -10, 60)}, kUTC, now).range) << "one trading day";
}

TEST(Adoption, AllCheckInsCombineEffectsOnATrip) {
  // The first trip breaks both rules, as it lost half its cost in a token 60 seconds old. The
  // second breaks neither.
  std::vector<RoundTrip> trips{trip(kMonday + kHour, -50, 60), trip(kMonday + 2 * kHour, 5)};
  auto all = Adoption::checkIns({adopted(RuleSpec::PriceStop{0.1}, kMonday, "stop"), adopted(young(), kMonday, "young")},
                                trips, kUTC, kMonday + kDay);
  ASSERT_EQ(all.each.size(), 2u);
  // A stop at 0.1 would have held the loss to 10 rather than 50, saving 40; skipping the buy would
  // have saved all 50.
  EXPECT_EQ(all.each[0].cost(), 40);
  EXPECT_EQ(all.each[1].cost(), 50);
  // The combined figures count each trip once, however many rules judge it: 2 trades and 1 broken,
  // not 4 and 2.
  EXPECT_EQ(all.trades, 2);
  EXPECT_EQ(all.broken, 1);
  // A trip that was never bought has no loss left for the stop to cut, so adding 40 and 50 would
  // count the same money twice.
  EXPECT_EQ(all.cost, 50) << "skipped and floored together: the skip, not the sum";
  EXPECT_EQ(Adoption::checkIns({}, trips, kUTC, kMonday).cost, 0);
}

// MARK: Next rule

RuleBook::Rule proposed(std::string id, std::optional<Trust::Grade> grade, std::optional<double> low, std::optional<double> keeps) {
  // Each optional argument that is left out leaves its field unset, so a test can offer a rule
  // without a grade, a range or a `keeps`. The id doubles as the name.
  RuleBook::Rule rule;
  rule.insight.id = id;
  rule.insight.spec = RuleSpec::TimeStop{60};
  rule.name = id;
  if (grade) {
    rule.trust = Trust{};
    rule.trust->grade = *grade;
  }
  if (low) rule.range = Estimate(0, *low, 100, 3, false);
  rule.keeps = keeps;
  return rule;
}

TEST(NextRule, PicksTheSolidRuleWithTheHighestLowerBound) {
  RuleBook book;
  // Both have a high lower bound and a high `keeps`, yet neither has the solid grade, so there is
  // no pick.
  book.rules = {proposed("shaky", Trust::Grade::shaky, 90, 9), proposed("none", std::nullopt, 90, 9)};
  EXPECT_FALSE(NextRule::pick(book, {}, {}, kUTC, kMonday));
  book.rules.push_back(proposed("noRange", Trust::Grade::solid, std::nullopt, 50));
  EXPECT_EQ(NextRule::pick(book, {}, {}, kUTC, kMonday)->rule.id(), "noRange") << "proposed when no candidate has a range";
  // From here on some candidates have a range, and `noRange` is out of the running in spite of its
  // `keeps` of 50.
  book.rules.push_back(proposed("negative", Trust::Grade::solid, 5, -3));
  book.rules.push_back(proposed("noKeeps", Trust::Grade::solid, 5, std::nullopt));
  auto pick = NextRule::pick(book, {}, {}, kUTC, kMonday);
  // Both rules with a range have the same lower bound of 5, so `keeps` decides, and 0 beats −3.
  EXPECT_EQ(pick->rule.id(), "noKeeps") << "a missing keeps counts as 0";
  // With no rule adopted there is nothing to finish first, so the pick can start at once.
  EXPECT_TRUE(pick->ready);
  EXPECT_EQ(pick->line, "Start with this rule. It has the highest lower bound.");

  // An adoption pinning a candidate's id takes it out.
  auto following = adopted(RuleSpec::TimeStop{60}, kMonday, "noKeeps");
  // The choice falls to a rule with a negative `keeps` before one that has no range.
  EXPECT_EQ(NextRule::pick(book, {following}, {}, kUTC, kMonday)->rule.id(), "negative");
}

TEST(NextRule, ProgressOfTheNewestAdoption) {
  RuleBook book;
  book.rules = {proposed("next", Trust::Grade::solid, 5, 1)};
  // Adoption late in the day tells calendar days from spans of 24 hours: half a day later it is
  // Tuesday 10:00, and the last case counts that as 1 day.
  const Date evening = kMonday + 22 * kHour;
  struct Case {
    double daysLater;
    std::int64_t trades;
    std::int64_t broke;
    bool ready;
    std::string line;
  };
  // A `trades` of −1 means no check-in is given at all, which reads as 0 trades. In the second
  // case days and trades suffice, but 4 of 6 is about 67%. In the third, 4 of 5 is exactly 80% on
  // exactly 14 days and 5 trades, so each limit is met by reaching it.
  const std::vector<Case> cases{
      {3, -1, 0, false, "Stick with Rule a bit longer: 3 of 14 days, 0 of 5 trades."},
      {20, 6, 2, false, "Stick with Rule a bit longer: followed on 4 of 6 (80% required)."},
      {14, 5, 1, true, "You followed Rule on 4 of 5 trades in 14 days."},
      {0.5, 1, 0, false, "Stick with Rule a bit longer: 1 of 14 days, 1 of 5 trades."},
  };
  for (const auto& c : cases) {
    auto rule = adopted(RuleSpec::PriceStop{0.1}, evening);
    std::vector<CheckIn> checkIns;
    if (c.trades >= 0) {
      CheckIn checkIn;
      checkIn.rule = rule;
      checkIn.trades = c.trades;
      // Only the number of breaks matters here, so they are left empty.
      checkIn.breaks.resize(static_cast<std::size_t>(c.broke));
      checkIns.push_back(checkIn);
    }
    // This rule was adopted 100 days earlier and has no check-in. It must not affect the outcome,
    // since progress is measured on the newest adoption alone.
    auto older = adopted(RuleSpec::TimeStop{1}, evening - 100 * kDay, "older");
    auto pick = NextRule::pick(book, {older, rule}, checkIns, kUTC, evening + c.daysLater * kDay);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->rule.id(), "next");
    EXPECT_EQ(pick->ready, c.ready) << c.line;
    EXPECT_EQ(pick->line, c.line);
  }
  // With no trades there is nothing to divide by, so the share is absent and the rule isn't ready,
  // however many days have passed.
  EXPECT_FALSE(NextRule::Progress(30, 0, 0).share());
  EXPECT_FALSE(NextRule::Progress(30, 0, 0).ready());
  EXPECT_TRUE(NextRule::Progress(14, 5, 4).ready());
}

// MARK: Records

TEST(RuleRecord, KeepsTheLast28DaysAndTellsTheLatestBreak) {
  CheckIn checkIn;
  checkIn.rule = adopted(young(), kMonday);
  // Every third day has one trade, 14 in all, and day 12 has a break. Of 40 days the last 28 stay,
  // so the record begins at 40 − 28 = 12, right on that break.
  for (int i = 0; i < 40; ++i) checkIn.days.push_back(CheckIn::Day{kMonday + i * kDay, i % 3 == 0 ? 1 : 0, i == 12 ? 1 : 0});
  checkIn.trades = 14;
  RuleRecord record(checkIn);
  ASSERT_EQ(record.days.size(), 28u);
  EXPECT_EQ(record.days[0], RuleRecord::Mark::broke) << "from the 13th entry on";
  EXPECT_EQ(record.days[1], RuleRecord::Mark::none);
  EXPECT_EQ(record.days[3], RuleRecord::Mark::kept);
  EXPECT_EQ(record.through, kMonday + 39 * kDay);
  // The sentence goes by the check-in's `breaks`, which is empty here, and not by the marks of the
  // days, one of which is broken.
  EXPECT_EQ(record.line(kUTC), "All trades followed it since Nov 13, 2023");
  // Asking for a later day slides the window: blank days are added at the end and old ones dropped
  // at the front, so it stays at 28.
  EXPECT_EQ(record.daysOn(record.through + 2 * kDay + 5, kUTC).size(), 28u);
  EXPECT_EQ(record.daysOn(record.through + 2 * kDay, kUTC).back(), RuleRecord::Mark::none);
  // A day before `through` takes nothing away; the marks come back as they are.
  EXPECT_EQ(record.daysOn(record.through - kDay, kUTC), record.days);

  CheckIn bare;
  bare.rule = adopted(young(), kMonday + 0.5);
  RuleRecord empty(bare);
  // Without any listed day the record runs through the adoption day, and three days later it shows
  // just three blank marks.
  EXPECT_EQ(empty.through, kMonday);
  EXPECT_EQ(empty.line(kUTC), "No trades since Nov 13, 2023");
  EXPECT_EQ(empty.daysOn(kMonday + 3 * kDay, kUTC).size(), 3u);

  bare.breaks.push_back(CheckIn::Break{trip(kMonday + 2 * kDay, -5), std::nullopt});
  // A break is told first, even though the check-in's count of trades is still 0.
  EXPECT_EQ(RuleRecord(bare).line(kUTC), "Last trade that broke it: Nov 15, 2023");
}

TEST(RuleRecord, ShownByAdoptionDateThenIdAndStoredWithoutAbsentBreak) {
  // Three records share an adoption date and are given out of id order. `z` was adopted a day
  // earlier and comes first in spite of its id, and the limit of 3 then leaves out `c`.
  std::vector<RuleRecord> records{{"b", "B", kMonday, {}, kMonday, 0, std::nullopt},
                                  {"c", "C", kMonday, {}, kMonday, 0, std::nullopt},
                                  {"a", "A", kMonday, {}, kMonday, 0, std::nullopt},
                                  {"z", "Z", kMonday - kDay, {RuleRecord::Mark::kept}, kMonday, 2, kMonday}};
  std::vector<std::string> ids;
  for (const auto& record : RuleRecord::make(records, 3)) ids.push_back(record.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b"}));
  // Having no list of records at all is allowed and shows nothing.
  EXPECT_TRUE(RuleRecord::make(std::nullopt, 3).empty());

  // The date form applies to writing and reading alike, so both must happen while this scope lives
  // for the records to come back equal.
  DateFormScope seconds(DateForm::since1970);
  nlohmann::json json = records[0];
  EXPECT_FALSE(json.contains("lastBreak"));
  EXPECT_EQ(json.get<RuleRecord>(), records[0]);
  nlohmann::json stored = records[3];
  EXPECT_EQ(stored["days"], nlohmann::json::array({"kept"}));
  EXPECT_EQ(stored.get<RuleRecord>(), records[3]);
  // A mark that isn't known fails the whole record; it is not dropped or read as a day without
  // trades.
  stored["days"] = {"maybe"};
  EXPECT_THROW(stored.get<RuleRecord>(), DecodingError);
}

}  // namespace
}  // namespace qx
