// The year's summary: which trades count and in which year, the figures over them, the
// habit and rule that would have added most, the longest kept run and the top tag.
#include "Coaching/YearInReview.h"
#include "RuleBooks/CostliestHabit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/RuleProgram.h"
#include "Standings/TripFixtures.h"

namespace qx {
namespace {
namespace year_in_review_tests {

constexpr Date kJan6 = 1'736'121'600;  // 2025-01-06 00:00 UTC, a Monday
constexpr double kDay = 86'400;
constexpr double kHour = 3'600;
const Calendar kUTC = Calendar::utc();
const Date kNow = kJan6 + 30 * kDay;  // still 2025

int serial = 0;

/// A counted trade of its own token unless `address` is given; the token is young (a break
/// of `young`) when `age` is small.
RoundTrip trade(Date opened, double pnl, std::string address = {}, double age = 1e7) {
  if (address.empty()) address = "0x" + std::to_string(++serial);
  RoundTrip trip = test::closedTrip(opened, pnl, kHour, address);
  trip.tokenAgeAtEntry = age;
  return trip;
}

/// `count` trades, one a day from Monday 6 January at 10:00.
std::vector<RoundTrip> trades(int count) {
  std::vector<RoundTrip> made;
  for (int i = 0; i < count; ++i) made.push_back(trade(kJan6 + i * kDay + 10 * kHour, 5));
  return made;
}

RuleBook bookOf(std::vector<RoundTrip> closed) {
  RuleBook book;
  book.closed = std::move(closed);
  return book;
}

std::optional<YearInReview> make(const RuleBook& book, const Calendar& calendar = kUTC,
                                 const std::vector<Insight>& insights = {}, const std::vector<AdoptedRule>& adopted = {},
                                 const TripNotes& notes = {}, Date now = kNow, int year = 2025) {
  return YearInReview::make(year, book, insights, adopted, notes, calendar, now);
}

/// Skips buys of tokens younger than an hour.
RuleSpec young() { return RuleProgram::read("rule Young when buy and token.age < 1h then skip"); }

AdoptedRule adopted(Date at) {
  return AdoptedRule::make("young", young(), std::nullopt, "Young", Advice{"rule", "why", "measure"}, at);
}

/// A replay that would have skipped the given trips.
Replay skipping(const std::vector<RoundTrip>& trips) {
  Replay replay;
  for (const RoundTrip& trip : trips) replay.effects[trip.id()] = Replay::Skip{};
  return replay;
}

Insight leak(const std::string& id, std::optional<Replay> replay, bool withSpec = true) {
  Insight found;
  found.id = id;
  found.kind = Insight::Kind::leak;
  found.title = "Title " + id;
  found.replay = std::move(replay);
  if (withSpec) found.spec = young();
  return found;
}

RuleBook::Rule rule(const Insight& insight, Trust::Grade grade) {
  RuleBook::Rule made;
  made.insight = insight;
  made.name = "Rule " + insight.id;
  Trust trust;
  trust.grade = grade;
  made.trust = trust;
  return made;
}

TEST(YearInReview, CountsTheScoredTradesOpenedInTheYear) {
  const Calendar berlin("Europe/Berlin");
  const struct {
    const char* name;
    int count;
    std::function<void(std::vector<RoundTrip>&)> change;
    Calendar calendar;
    std::optional<std::int64_t> trades;
  } cases[] = {
      {"9 trades", 9, {}, kUTC, std::nullopt},
      {"10 trades", 10, {}, kUTC, 10},
      {"one ended by a transfer", 10, [](auto& t) { t[3].endedByTransfer = true; }, kUTC, std::nullopt},
      {"one with no cost of what was sold", 10, [](auto& t) { t[3].costOfSold = 0; }, kUTC, std::nullopt},
      {"one over 5 % unmatched", 10, [](auto& t) { t[3].unmatchedQty = t[3].peak * 0.06; }, kUTC, std::nullopt},
      {"5 % unmatched still counts", 10, [](auto& t) { t[3].unmatchedQty = t[3].peak * 0.05; }, kUTC, 10},
      {"one still open", 10, [](auto& t) { t[3].closedAt.reset(); }, kUTC, std::nullopt},
      // 31 December 23:30 UTC is already 1 January in Berlin.
      {"new year's eve in UTC", 9, [](auto& t) { t.push_back(trade(kJan6 - 5 * kDay - 30 * 60, 5)); }, kUTC,
       std::nullopt},
      {"new year's day in Berlin", 9, [](auto& t) { t.push_back(trade(kJan6 - 5 * kDay - 30 * 60, 5)); }, berlin, 10},
      // 31 December 2025 22:30 UTC, closed in January 2026: the year of its opening.
      {"opened 31 December, closed in January",
       9,
       [](auto& t) {
         auto late = trade(1'767'220'200, 5);
         late.closedAt = late.openedAt + 3 * kDay;
         t.push_back(late);
       },
       berlin,
       10},
      {"opened 31 December in UTC is 1 January 2026 in Berlin", 9,
       [](auto& t) { t.push_back(trade(1'767'223'800, 5)); }, berlin, std::nullopt},
  };
  for (const auto& c : cases) {
    auto list = trades(c.count);
    if (c.change) c.change(list);
    const auto summary = make(bookOf(list), c.calendar);
    EXPECT_EQ(summary ? std::optional<std::int64_t>(summary->trades) : std::nullopt, c.trades) << c.name;
  }
}

TEST(YearInReview, FiguresOverTheCountedTrades) {
  // Five trades of 0xbbb at 09:00 on days 0-4 (+1 each), four of 0xaaa at 14:00 on days 0-3
  // (+100 each) and one of 0xaaa at 20:00 on day 7 whose gross result equals its fee. The
  // 0xbbb trades come first in the book.
  std::vector<RoundTrip> list;
  for (int i = 0; i < 5; ++i) list.push_back(trade(kJan6 + i * kDay + 9 * kHour, 1, "0xbbb"));
  for (int i = 0; i < 4; ++i) list.push_back(trade(kJan6 + i * kDay + 14 * kHour, 100, "0xaaa"));
  auto even = trade(kJan6 + 7 * kDay + 20 * kHour, 2, "0xaaa");
  even.feeUSD = 2;
  list.push_back(even);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].symbol = list[i].asset.address == "0xaaa" ? "AAA" : "BBB";
    list[i].closedAt = list[i].openedAt + 600.0 * static_cast<double>(i + 1);
  }
  const auto summary = make(bookOf(list));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->year, 2025);
  EXPECT_FALSE(summary->complete);
  EXPECT_EQ(summary->trades, 10);
  EXPECT_EQ(summary->days, 6);
  EXPECT_DOUBLE_EQ(summary->pnl, 405);
  EXPECT_DOUBLE_EQ(summary->winRate, 0.9) << "gross equal to the fee is no win";
  EXPECT_EQ(summary->medianHold, 3'300) << "the mean of 3000 s and 3600 s";
  EXPECT_EQ(summary->bestHour, (YearInReview::Named{"09:00", 5, 5})) << "14:00 has the larger sum but 4 trades";
  EXPECT_EQ(summary->mostTraded, (YearInReview::Named{"AAA", 400, 5})) << "5 each: the smaller price key";
  EXPECT_FALSE(summary->costliestHabit);
  EXPECT_FALSE(summary->bestRule);
  EXPECT_FALSE(summary->longestKept);
  EXPECT_FALSE(summary->topTag);

  // One 09:00 trade moved to 10:00: no hour has 5 trades, the rest stays.
  list[0].openedAt += kHour;
  list[0].closedAt = *list[0].closedAt + kHour;
  const auto fewer = make(bookOf(list));
  ASSERT_TRUE(fewer);
  EXPECT_FALSE(fewer->bestHour);
  EXPECT_EQ(fewer->trades, 10);
  EXPECT_TRUE(fewer->mostTraded);

  EXPECT_TRUE(make(bookOf(list), kUTC, {}, {}, {}, kJan6 + 400 * kDay)->complete) << "asked in 2026";
}

TEST(YearInReview, CostliestHabitIsThePagesOwnAndBestRule) {
  auto list = trades(10);
  for (int i = 0; i < 4; ++i) list[i].proceeds = 80;  // four losses of 20
  auto lastYear = trade(kJan6 - 30 * kDay, -50);
  auto book = bookOf(list);
  book.closed.push_back(lastYear);

  // A habit's cost as the review found it, and the proposed rule that answers it.
  const auto costing = [](const std::string& id, double cost, std::optional<Replay> replay) {
    Insight found = leak(id, std::move(replay));
    found.impactUSD = -cost;
    return found;
  };
  const auto answering = [](const Insight& insight, Trust::Grade grade) {
    RuleBook::Rule made = rule(insight, grade);
    made.trips = {"a trip"};
    return made;
  };
  Insight strength = costing("strength", 900, skipping({list[0], list[1], list[2], list[3]}));
  strength.kind = Insight::Kind::strength;
  const Insight unanswered = costing("unanswered", 800, skipping({list[0]}));
  const Insight lucky = costing("lucky", 700, skipping({list[0]}));
  // The costliest by what the review found, though its replay changes this year's trades
  // less than the next one's does: the card once named the largest replay instead.
  const Insight costly = costing("costly", 300, skipping({list[2], lastYear}));
  const Insight replayed = costing("replayed", 100, skipping({list[0], list[1], list[2], list[3]}));
  const Insight same = costing("same", 300, skipping({list[3]}));
  book.rules = {answering(strength, Trust::Grade::shaky), answering(lucky, Trust::Grade::luck),
                answering(costly, Trust::Grade::shaky), answering(replayed, Trust::Grade::solid),
                answering(same, Trust::Grade::solid)};
  const std::vector<Insight> insights{strength, unanswered, lucky, costly, replayed, same};
  const auto habits = make(book, kUTC, insights);
  ASSERT_TRUE(habits);
  EXPECT_EQ(habits->costliestHabit, (YearInReview::Named{"Title costly", 300, 1}))
      << "the earlier of equal costs, at its cost; last year's trade is not counted";
  ASSERT_TRUE(costliestHabit(insights, book));
  EXPECT_EQ(costliestHabit(insights, book)->insight.title, habits->costliestHabit->name) << "the pages' own pick";
  EXPECT_EQ(habits->bestRule, (YearInReview::Named{"Rule replayed", 80, 4})) << "solid, and not the habit's own";

  // Without a habit the pages name there is none on the card either.
  EXPECT_FALSE(make(book, kUTC, {strength, unanswered, lucky})->costliestHabit);
  const Insight best = leak("best", skipping({list[0], list[1], list[2], list[3]}));
  const Insight other = leak("other", skipping({list[0]}));
  book.rules = {rule(leak("shaky", skipping({list[0], list[1], list[2]})), Trust::Grade::shaky),
                rule(leak("luck", skipping({list[0], list[1], list[2]})), Trust::Grade::luck), rule(best, Trust::Grade::solid),
                rule(other, Trust::Grade::solid)};
  book.rules[0].trust.reset();  // no trust at all is left out too
  EXPECT_EQ(make(book)->bestRule, (YearInReview::Named{"Rule best", 80, 4}));
}

TEST(YearInReview, LongestKeptRunOverTradingDays) {
  // Two trades on each of five days from Monday 6 January (d1 … d5), the second on d2 a
  // break, and one on 2 January before the adoption.
  std::vector<RoundTrip> list;
  for (int day = 0; day < 5; ++day)
    for (int n = 0; n < 2; ++n)
      list.push_back(trade(kJan6 + day * kDay + (10 + n) * kHour, day == 1 && n == 1 ? -10 : 5, {},
                           day == 1 && n == 1 ? 60 : 1e7));
  list.push_back(trade(kJan6 - 4 * kDay + 10 * kHour, 5));
  // A break by an uncounted trade on a day without counted trades between d3 and d4.
  auto transfer = trade(kJan6 + 2 * kDay + 22 * kHour, -10, {}, 60);
  transfer.endedByTransfer = true;
  list.push_back(transfer);
  const auto book = bookOf(list);

  const struct {
    const char* name;
    std::vector<AdoptedRule> adopted;
    std::optional<std::int64_t> longest;
  } cases[] = {
      {"no adopted rules", {}, std::nullopt},
      {"adopted only after the year", {adopted(kJan6 + 400 * kDay)}, std::nullopt},
      {"adopted after every trading day", {adopted(kJan6 + 20 * kDay)}, 0},
      {"[d1, d2 (break), d3, d4, d5]", {adopted(kJan6 + 8 * kHour)}, 3},
      {"the earliest adoption starts the run", {adopted(kJan6 + 20 * kDay), adopted(kJan6 + 8 * kHour)}, 3},
  };
  for (const auto& c : cases) {
    const auto summary = make(book, kUTC, {}, c.adopted, {}, kJan6 + 500 * kDay);
    ASSERT_TRUE(summary) << c.name;
    EXPECT_EQ(summary->longestKept, c.longest) << c.name;
  }
}

TEST(YearInReview, TopTagCountsTagsOnCountedTrades) {
  auto list = trades(10);
  auto uncounted = trade(kJan6 + kHour, 5);
  uncounted.endedByTransfer = true;
  auto book = bookOf(list);
  book.closed.push_back(uncounted);
  TripNotes notes{
      {list[0].id(), TripNote::make({"fomo", "late"}, "")},
      {list[1].id(), TripNote::make({"late"}, "")},
      {list[2].id(), TripNote::make({"fomo"}, "")},
      {list[3].id(), TripNote::make({"Late"}, "")},
      {uncounted.id(), TripNote::make({"zzz"}, "")},
      {"no such trip", TripNote::make({"zzz"}, "")},
  };
  EXPECT_EQ(make(book, kUTC, {}, {}, notes)->topTag, (YearInReview::Named{"fomo", 0, 2}))
      << "equal counts: the smaller text; tags compared exactly";
  notes[uncounted.id()] = TripNote::make({"zzz", "late"}, "");
  EXPECT_EQ(make(book, kUTC, {}, {}, notes)->topTag, (YearInReview::Named{"fomo", 0, 2})) << "uncounted trade";
  notes[list[4].id()] = TripNote::make({"late"}, "");
  EXPECT_EQ(make(book, kUTC, {}, {}, notes)->topTag, (YearInReview::Named{"late", 0, 3}));
}

}  // namespace year_in_review_tests
}  // namespace
}  // namespace qx
