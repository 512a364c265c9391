#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Reports/DayShape.h"
#include "Reports/ReportsTestData.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace day_shape_tests {

constexpr double kMinute = 60;
constexpr double kHour = 3'600;

/// A trip of `token` (a one-letter name) opened at `at`: `size` USD in, sold ten minutes
/// later with the result `pnl`.
RoundTrip buy(Date at, char token, double size, double pnl, Network network = Network::solana()) {
  return reporttest::trade(std::string(1, token), at, at + 10 * kMinute, size, size + pnl, 0, network);
}

/// A trader's history in one calendar, with today being 15 December 2026 there: past days
/// counted back from today, and today's trips around `now`.
struct History {
  explicit History(const std::string& zone, double nowAfterMidnight = 10 * kHour + 10 * kMinute)
      : calendar(zone),
        todayStart(calendar.startOfDay(static_cast<double>(daysFromCivil(2026, 12, 15)) * kSecondsPerDay + 12 * kHour)),
        now(todayStart + nowAfterMidnight) {}

  /// One trip per letter of `tokens` (the letter names the token), five minutes apart from
  /// 09:00 on the day `daysBack` days before today, each `size` USD with the result `pnl`.
  void addDay(int daysBack, std::string_view tokens, double size, double pnl) {
    const Date nine = *calendar.addingDays(todayStart, -daysBack) + 9 * kHour;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      trips.push_back(buy(nine + static_cast<double>(i) * 5 * kMinute, tokens[i], size, pnl));
  }
  /// Trips of today, `offsets` seconds from `now`, one token letter each.
  void addToday(std::initializer_list<double> offsets, std::string_view tokens) {
    auto token = tokens.begin();
    for (double offset : offsets) trips.push_back(buy(now + offset, *token++, 300, 0));
  }

  std::optional<DayShapeWarning> check() const { return DayShape::check(trips, calendar, now); }

  Calendar calendar;
  Date todayStart;
  Date now;
  std::vector<RoundTrip> trips;
};

/// The bad shape: four $300 buys of one token in a quarter hour. The calm shape: one $100 buy.
/// Against the medians of mostly calm days (1 trade, $100, 2 an hour over half an hour, no
/// re-buy) a bad day is above on every measure.
void addBadDay(History& history, int daysBack, double result) { history.addDay(daysBack, "AAAA", 300, result / 4); }
void addCalmDay(History& history, int daysBack, double result) { history.addDay(daysBack, "A", 100, result); }

/// The past days of a history: six bad days (the oldest), then the calm ones.
struct Past {
  int calmDays = 10;
  double calmResult = 10;
  double badResult = -200;
};

History withPast(const Past& past, const std::string& zone = "UTC",
                 double nowAfterMidnight = 10 * kHour + 10 * kMinute) {
  History history(zone, nowAfterMidnight);
  for (int back = past.calmDays + 6; back > past.calmDays; --back) addBadDay(history, back, past.badResult);
  for (int back = past.calmDays; back > 0; --back) addCalmDay(history, back, past.calmResult);
  return history;
}

/// The past days, and today four $300 buys in the last ten minutes, three of them on one
/// token: today is past the halfway mark of every measure of every bad day.
History warningHistory(const Past& past = {}, const std::string& zone = "UTC",
                       double nowAfterMidnight = 10 * kHour + 10 * kMinute) {
  History history = withPast(past, zone, nowAfterMidnight);
  history.addToday({-10 * kMinute, -6 * kMinute, -3 * kMinute, 0}, "AAAB");
  return history;
}

// --- Measuring an opening -------------------------------------------------------------------

TEST(DayShapeOpening, CountsTheTripsUpToTheCutoffOverTheFullWindow) {
  const Date t0 = 1'800'000'000;
  // Given out of order; the first one opened starts the window, whichever comes first here.
  const std::vector<RoundTrip> trips = {
      buy(t0 + 1'800, 'A', 400, 0),                    // exactly at a half-hour cutoff: inside
      buy(t0 + 600, 'A', 300, 0),                      // a re-buy of A
      buy(t0, 'A', 100, 0),                            //
      buy(t0 + 1'801, 'B', 500, 0),                    // a second past a half-hour cutoff
      buy(t0 + 300, 'A', 200, 0, Network::ethereum()), // the same address on another network: no re-buy
  };
  struct Row {
    const char* name;
    double window;
    std::optional<Date> until;
    DayOpening expected;
  };
  const Row rows[] = {
      {"half an hour", 1'800, std::nullopt, {t0, 4, 250, 8, 2}},
      {"cut short by until, per hour still over the full window", 1'800, t0 + 600, {t0, 3, 200, 6, 1}},
      {"an until after the window's end does not widen it", 1'800, t0 + 5'000, {t0, 4, 250, 8, 2}},
      {"three hours", 10'800, std::nullopt, {t0, 5, 300, 5.0 / 3.0, 2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DayShape::opening(trips, t0, row.until, row.window), row.expected);
  }
  EXPECT_EQ(DayShape::opening({}, t0, std::nullopt, 1'800), std::nullopt);
}

// --- The match test ---------------------------------------------------------------------------

/// Over 9 calm days and 6 bad ones the medians are 1 trade, $100, 2 an hour and no re-buy; a
/// bad day's halfway marks are then 3 trades, $200, 6 an hour and 2 re-buys.
const DayOpening kCalm{0, 1, 100, 2, 0};
const DayOpening kBad{0, 5, 300, 10, 4};

void append(std::vector<DayShape::DayRecord>& records, int count, const DayOpening& opening, double result) {
  for (int i = 0; i < count; ++i) records.emplace_back(opening, result);
}

std::vector<DayShape::DayRecord> calmThenBad(int calmDays = 9, int losingBadDays = 6) {
  std::vector<DayShape::DayRecord> records;
  append(records, calmDays, kCalm, 10);
  append(records, losingBadDays, kBad, -100);
  append(records, 6 - losingBadDays, kBad, 0);  // a day that made nothing never loses
  return records;
}

TEST(DayShapeMatch, HitsFromHalfwayToTheBadDayOnAtLeastThreeMeasures) {
  struct Row {
    const char* name;
    DayOpening opening;
    std::optional<std::int64_t> expected;
  };
  const Row rows[] = {
      {"exactly halfway on every measure", {0, 3, 200, 6, 2}, 5},
      {"short on one measure", {0, 3, 200, 5.99, 2}, 5},
      {"short on two measures", {0, 3, 199.99, 5.99, 2}, std::nullopt},
      {"a calm opening", kCalm, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DayShape::matchCount(row.opening, calmThenBad()), row.expected);
  }
}

TEST(DayShapeMatch, NeedsFifteenDaysFiveLosersAndThreeMatchingWorstDays) {
  EXPECT_EQ(DayShape::matchCount(kBad, calmThenBad(9)), 5);
  EXPECT_EQ(DayShape::matchCount(kBad, calmThenBad(8)), std::nullopt) << "14 days";
  EXPECT_EQ(DayShape::matchCount(kBad, calmThenBad(9, 4)), std::nullopt) << "4 losing days, 2 at zero";

  // Equally bad days rank oldest first: calm-shaped losses older than the bad days take
  // places among the 5 worst, newer ones do not.
  const auto withCalmLosses = [](int calmLosses, bool older) {
    std::vector<DayShape::DayRecord> records;
    append(records, 9 - calmLosses, kCalm, 10);
    if (older) append(records, calmLosses, kCalm, -100);
    append(records, 6, kBad, -100);
    if (!older) append(records, calmLosses, kCalm, -100);
    return records;
  };
  EXPECT_EQ(DayShape::matchCount(kBad, withCalmLosses(2, true)), 3);
  EXPECT_EQ(DayShape::matchCount(kBad, withCalmLosses(2, false)), 5);
  EXPECT_EQ(DayShape::matchCount(kBad, withCalmLosses(3, true)), std::nullopt) << "only 2 of the 5 worst match";
}

// --- The check --------------------------------------------------------------------------------

class DayShapeCheck : public ::testing::Test {
 protected:
  test::LocaleScope locale_{"en_US"};
};

TEST_F(DayShapeCheck, SixteenPastDaysWarnWithTheirFigures) {
  const auto warning = warningHistory().check();
  ASSERT_TRUE(warning);
  const History history = warningHistory();
  EXPECT_EQ(warning->today, (DayOpening{history.todayStart, 4, 300, 8, 2}));
  EXPECT_EQ(warning->window, 1'800);
  // Every bad day is among the 5 worst and matches; each bad day, tested against the 15
  // others, still sees 5 losing bad days, while a calm day never matches.
  EXPECT_EQ(warning->matched, 5);
  EXPECT_EQ(warning->flaggedDays, 6);
  EXPECT_EQ(warning->flaggedAverage, -200);
  EXPECT_EQ(warning->otherAverage, 10);

  EXPECT_EQ(warning->title(), "Today is starting like your worst days");
  EXPECT_EQ(warning->body(),
            "In the first 30 minutes: 4 trades, $300 average size, 2 re-buys. 5 of your 5 worst days started the "
            "same way. On 6 days that started the same way, you averaged \u2212$200, vs. $10.00 on other days.");
  const Alert alert = warning->alert(history.calendar);
  EXPECT_EQ(alert.id, "shape||2026-12-15");
  EXPECT_EQ(alert.kind, Alert::Kind::dayShape);
  EXPECT_EQ(alert.title, warning->title());
  EXPECT_EQ(alert.body, warning->body());
  EXPECT_EQ(alert.tripID, std::nullopt);
  EXPECT_EQ(alert.level, Alert::Level::active);
  EXPECT_TRUE(alert.actions);
}

TEST_F(DayShapeCheck, FifteenPastDaysNeverWarn) {
  // Today matches all 5 worst days of these 15, but each past day, held against only 14
  // others, can never match, so nothing is flagged.
  EXPECT_EQ(warningHistory({.calmDays = 9}).check(), std::nullopt);
}

TEST_F(DayShapeCheck, AnOpenPastDayCountsWithTheResultZero) {
  History history = warningHistory({.calmDays = 9});
  // Half of it sold at a loss, still open: not scored, so nothing of it is the day's result.
  addCalmDay(history, 16, 0);
  RoundTrip& open = history.trips.back();
  open.closedAt.reset();
  open.costOfSold = 50;
  open.proceeds = 20;
  const auto warning = history.check();
  ASSERT_TRUE(warning) << "the open day is the 16th past day";
  EXPECT_EQ(warning->flaggedDays, 6);
  EXPECT_DOUBLE_EQ(warning->otherAverage, 9) << "nine days of +$10 and one of $0";
}

TEST_F(DayShapeCheck, TheWindowRunsFromTheFirstTradeToNowBetweenHalfAnHourAndThreeHours) {
  struct Row {
    const char* name;
    double nowAfterMidnight;
    std::vector<double> offsets;
    std::string tokens;
    double window;
    double perHour;
    std::string opening;
  };
  const Row rows[] = {
      // The buy five minutes after now would fall inside half an hour from the first trade.
      {"first trade ten minutes ago",
       10 * kHour + 10 * kMinute,
       {-10 * kMinute, -6 * kMinute, -3 * kMinute, 0, 5 * kMinute},
       "AAABC",
       1'800,
       8,
       "In the first 30 minutes: 4 trades, $300 average size, 2 re-buys."},
      // The buy exactly three hours after the first is inside, a second later is not.
      {"first trade five hours ago",
       15 * kHour,
       {-5 * kHour, -4 * kHour, -3 * kHour, -2 * kHour, -2 * kHour + 1, -kHour},
       "AAABCA",
       10'800,
       4.0 / 3.0,
       "In the first 3 hours: 4 trades, $300 average size, 2 re-buys."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    History history = withPast({}, "UTC", row.nowAfterMidnight);
    for (std::size_t i = 0; i < row.offsets.size(); ++i)
      history.trips.push_back(buy(history.now + row.offsets[i], row.tokens[i], 300, 0));
    const auto warning = history.check();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->window, row.window);
    EXPECT_EQ(warning->today.trades, 4);
    EXPECT_EQ(warning->today.again, 2);
    EXPECT_DOUBLE_EQ(warning->today.perHour, row.perHour);
    EXPECT_EQ(warning->body().substr(0, row.opening.size()), row.opening);
  }
}

TEST_F(DayShapeCheck, TransferBasedTripsCountNowhere) {
  const History plain = warningHistory();
  History history = plain;
  // A transfer-based loss that would make a calm day the worst of all, and big buys today.
  addCalmDay(history, 3, -10'000);
  history.trips.back().basisFromTransfer = true;
  history.trips.push_back(buy(history.now - kMinute, 'D', 5'000, 0));
  history.trips.back().basisFromTransfer = true;
  ASSERT_TRUE(plain.check());
  EXPECT_EQ(history.check(), plain.check());
}

TEST_F(DayShapeCheck, NoWarningUnlessTheFlaggedDaysEndedClearlyWorse) {
  // Bad days lose $100 in four trips, calm days $100 in one, or a cent less; the bad days are
  // older, so they take the 5 worst places on equal results.
  EXPECT_EQ(warningHistory({.calmResult = -100, .badResult = -100}).check(), std::nullopt) << "the range's upper bound is exactly 0";
  const auto slightlyWorse = warningHistory({.calmResult = -99.99, .badResult = -100}).check();
  ASSERT_TRUE(slightlyWorse);
  EXPECT_EQ(slightlyWorse->flaggedDays, 6);
  EXPECT_DOUBLE_EQ(slightlyWorse->otherAverage, -99.99);

  EXPECT_EQ(warningHistory({.badResult = 50}).check(), std::nullopt) << "winning bad-shaped days: none lose";
}

TEST_F(DayShapeCheck, ADayIsNeverAmongTheWorstDaysItIsTestedAgainst) {
  // Three big-ticket days of two $1,000 buys are the worst (−$300); six bad days follow
  // (−$200). A bad day matches the big-ticket days and the other bad days, but a big-ticket
  // day matches only its own kind: held against the others it meets the two other
  // big-ticket days and three bad days, 2 matches, and is not flagged.
  History history("UTC");
  int back = 21;
  for (int i = 0; i < 3; ++i) history.addDay(back--, "AA", 1'000, -150);
  for (int i = 0; i < 6; ++i) addBadDay(history, back--, -200);
  while (back > 0) addCalmDay(history, back--, 10);
  history.trips.push_back(buy(history.now - 10 * kMinute, 'A', 1'000, 0));
  history.trips.push_back(buy(history.now - 6 * kMinute, 'A', 1'000, 0));
  history.trips.push_back(buy(history.now - 3 * kMinute, 'A', 1'000, 0));
  history.trips.push_back(buy(history.now, 'B', 1'000, 0));

  const auto warning = history.check();
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->matched, 5);
  EXPECT_EQ(warning->flaggedDays, 6);
  EXPECT_DOUBLE_EQ(warning->flaggedAverage, -200);
  EXPECT_DOUBLE_EQ(warning->otherAverage, (12 * 10 - 3 * 300) / 15.0);
}

/// The check's replay leaves one day out of tables it prepared once; here it is set against
/// the plain reading of the rules: each past day's match test over a list without it. For
/// histories of scored trips before now, none from a transfer.
std::optional<DayShapeWarning> plainCheck(const History& history) {
  std::vector<RoundTrip> today;
  std::map<Date, std::vector<RoundTrip>> past;
  for (const auto& trip : history.trips) {
    if (trip.openedAt >= history.todayStart) today.push_back(trip);
    else past[history.calendar.startOfDay(trip.openedAt)].push_back(trip);
  }
  Date first = history.now;
  for (const auto& trip : today) first = std::min(first, trip.openedAt);
  const double window = std::clamp(history.now - first, DayShape::minWindow, DayShape::maxWindow);
  const auto opening = *DayShape::opening(today, history.todayStart, history.now, window);
  std::vector<DayShape::DayRecord> records;
  for (const auto& [day, trips] : past) {
    double result = 0;
    for (const auto& trip : trips) result += trip.realizedPnL();
    records.emplace_back(*DayShape::opening(trips, day, std::nullopt, window), result);
  }
  const auto matched = DayShape::matchCount(opening, records);
  if (!matched) return std::nullopt;
  std::vector<double> flagged;
  std::vector<double> others;
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto rest = records;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    (DayShape::matchCount(records[i].first, rest) ? flagged : others).push_back(records[i].second);
  }
  const auto range = Stats::bootstrapMeanDifference(flagged, others, 1'000, Stats::seed("dayshape"), 0.9);
  if (flagged.size() < 5 || !range || range->high >= 0) return std::nullopt;
  const auto mean = [](const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  };
  return DayShapeWarning{opening, window, *matched, static_cast<std::int64_t>(flagged.size()), mean(flagged),
                         mean(others)};
}

TEST_F(DayShapeCheck, TheReplayFlagsTheDaysThatEachDaysOwnTestFlags) {
  // Short histories (15 to 20 days) of one to four buys of $100 to $300, the busier days
  // losing more often: few distinct values, so leaving one day out moves the medians across
  // the halfway marks.
  SplitMix64 random(Stats::seed("dayshape tests"));
  int warned = 0;
  for (int history = 0; history < 120; ++history) {
    SCOPED_TRACE(history);
    History h("UTC");
    const int days = 15 + static_cast<int>(random.index(6));
    for (int back = days; back > 0; --back) {
      const auto trades = static_cast<std::size_t>(1 + random.index(4));
      const double size = 100 * static_cast<double>(1 + random.index(3));
      const double pnl = static_cast<double>(random.index(80)) - 15 * static_cast<double>(trades);
      h.addDay(back, std::string("AABA").substr(0, trades), size, pnl);
    }
    h.addToday({-10 * kMinute, -6 * kMinute, -3 * kMinute, 0}, "AAAB");
    const auto expected = plainCheck(h);
    warned += expected ? 1 : 0;
    const auto warning = h.check();
    ASSERT_EQ(warning.has_value(), expected.has_value());
    if (!expected) continue;
    EXPECT_EQ(warning->matched, expected->matched);
    EXPECT_EQ(warning->flaggedDays, expected->flaggedDays);
    EXPECT_DOUBLE_EQ(warning->flaggedAverage, expected->flaggedAverage);
    EXPECT_DOUBLE_EQ(warning->otherAverage, expected->otherAverage);
  }
  EXPECT_GE(warned, 20) << "too few histories warn to show the replay";
}

// --- The alert id ----------------------------------------------------------------------------

TEST_F(DayShapeCheck, TheAlertIdIsTheLocalDayStartAsAUtcDate) {
  struct Row {
    const char* zone;
    double nowAfterMidnight;
    std::string id;
  };
  const Row rows[] = {
      {"UTC", 10 * kHour + 10 * kMinute, "shape||2026-12-15"},
      // 00:00 in Tokyo is 15:00 UTC the day before, all local day long.
      {"Asia/Tokyo", 10 * kHour + 10 * kMinute, "shape||2026-12-14"},
      {"Asia/Tokyo", 23 * kHour + 55 * kMinute, "shape||2026-12-14"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.nowAfterMidnight));
    const History history = warningHistory({}, row.zone, row.nowAfterMidnight);
    const auto warning = history.check();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->today.day, history.todayStart);
    EXPECT_EQ(warning->alert(history.calendar).id, row.id);
    EXPECT_EQ(warning->alert(Calendar::utc()), warning->alert(history.calendar)) << "the calendar does not enter";
  }
}

}  // namespace day_shape_tests
}  // namespace
}  // namespace qx
