/*
 * Checks how closed trades are grouped into calendar weeks and split by whether the network's coin
 * rose or fell over each week. A trade belongs to the week it closes in, and a week enters the
 * averages as the sum of its trades. The week-boundary prices named by wants are the ones make
 * looks up through its price callback, and insight puts the resulting sides and difference into
 * words. The tests feed make from small price tables keyed by exact boundary times, so a boundary
 * absent from the table has no price.
 */
#include "Regimes/MarketContext.h"

#include <gtest/gtest.h>

#include <map>

#include "Foundation/TextHash.h"
#include "Regimes/RegimeTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace market_context_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kMonday = 1'704'067'200;  // Monday 2024-01-01 00:00 UTC
constexpr Date kWeek = 604'800;
constexpr Date kDay = 86'400;

using regimetest::scoredTrip;

/// Trades closed in separate weeks (every other week, so each week has its own prices),
/// with the coin moving up, down or not at all over each.
struct Weeks {
  std::vector<RoundTrip> trips;
  std::map<Date, double> prices;
  // Counts the weeks added so far; each add takes the next even-numbered week, so the third starts
  // four weeks after kMonday.
  int next = 0;

  void add(char move, std::vector<double> results, const Network& network = Network::solana()) {
    // Adjacent weeks would share a boundary, and the 100 written at the next start would overwrite
    // this week's end price; the skipped week prevents that.
    const Date start = kMonday + 2 * next++ * kWeek;
    prices[start] = 100;
    prices[start + kWeek] = move == '+' ? 110 : move == '-' ? 90 : 100;
    // Each trade opens a day before the week starts and closes two days into it, so grouping by
    // opening time would put it in the wrong week.
    for (double r : results) trips.push_back(scoredTrip(network, start - kDay, start + 2 * kDay, r));
  }
  MarketContext::PriceAt price() const {
    // The lambda holds its own copy of the map, so weeks added after this call are not in it.
    return [p = prices](Date d) -> std::optional<double> {
      const auto it = p.find(d);
      return it == p.end() ? std::nullopt : std::optional<double>(it->second);
    };
  }
};

TEST(MarketContext, WeeksRunMondayToMondayInTheCalendarsZone) {
  const Calendar berlin("Europe/Berlin");
  const Date sunday = kMonday + 6 * kDay + 22.5 * 3'600;  // Sun 7 Jan 23:30 Berlin (22:30 UTC)
  const Date monday = sunday + 40 * 60;                    // Mon 8 Jan 00:10 Berlin
  // Berlin is an hour ahead of UTC in January, so its Monday midnight is 23:00 UTC on Sunday.
  EXPECT_EQ(weekStart(sunday, berlin), kMonday - 3'600) << "Monday 1 Jan 00:00 Berlin";
  EXPECT_EQ(weekStart(monday, berlin), kMonday + kWeek - 3'600);
  EXPECT_EQ(weekStart(monday, Calendar::utc()), kMonday) << "still Sunday in UTC";

  // Two trades of one token a Sunday and a Monday apart are two weeks, not one.
  std::vector<RoundTrip> trips;
  // Sunday closes land in Berlin weeks 0, 2, 4 and 6, Monday closes in weeks 1, 3, 5 and 7. Weeks
  // cut in UTC would put each pair together, and +10 and -10 would cancel.
  for (int k = 0; k < 4; ++k) {
    trips.push_back(scoredTrip(Network::solana(), sunday - 10 * kDay + k * 2 * kWeek, sunday + k * 2 * kWeek, 10));
    trips.push_back(scoredTrip(Network::solana(), sunday - 10 * kDay + k * 2 * kWeek, monday + k * 2 * kWeek, -10));
  }
  std::map<Date, double> prices;
  // Prices alternate 100, 110, 100, so even weeks rise and odd weeks fall. All ten boundaries lie
  // before the clock change in late March, so fixed seven-day steps stay on Berlin midnight.
  for (int k = 0; k < 10; ++k) prices[kMonday - 3'600 + k * kWeek] = 100 + (k % 2 == 0 ? 0 : 10);
  const auto price = [&](Date d) -> std::optional<double> {
    const auto it = prices.find(d);
    return it == prices.end() ? std::nullopt : std::optional<double>(it->second);
  };
  const auto context = MarketContext::make(trips, Network::solana(), price, berlin);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->up, (MarketContext::Side{4, 10}));
  EXPECT_EQ(context->down, (MarketContext::Side{4, -10}));
}

TEST(MarketContext, WantsEveryWeekBoundaryOfTheScoredTrips) {
  const Calendar utc = Calendar::utc();
  // The Base trip opens in week 0 and closes in week 2, which asks for boundaries 0 to 3: the
  // start of each week it touches plus the end of the last. The Hyperliquid trip adds none.
  std::vector<RoundTrip> trips{scoredTrip(Network::base(), kMonday + 2 * kDay + 5, kMonday + 2 * kWeek + kDay, 1),
                               scoredTrip(Network::hyperliquid(), kMonday, kMonday + 9 * kWeek, 1, "BTC")};
  // Without a close this trip is not scored; if it counted, boundaries from five weeks earlier
  // would appear in the result.
  RoundTrip open = scoredTrip(Network::base(), kMonday - 5 * kWeek, kMonday, 1);
  open.closedAt.reset();
  trips.push_back(open);
  const AssetID eth = AssetID::native(Network::base());
  EXPECT_EQ(MarketContext::wants(trips, utc),
            (std::vector<std::pair<AssetID, Date>>{
                {eth, kMonday}, {eth, kMonday + kWeek}, {eth, kMonday + 2 * kWeek}, {eth, kMonday + 3 * kWeek}}));
}

TEST(MarketContext, CountsUpAndDownWeeks) {
  // Both sides need enough weeks: 5 and 3 pass, while 7 and 1 fail with the same total of eight.
  // The last case also has eight weeks, but the flat one counts for neither side.
  const struct {
    const char* moves;
    bool made;
  } cases[] = {{"+++++---", true}, {"+++++++-", false}, {"++++---", false}, {"++++---=", false}};
  for (const auto& c : cases) {
    Weeks w;
    for (const char* m = c.moves; *m; ++m) w.add(*m, {*m == '+' ? 20.0 : -10.0});
    EXPECT_EQ(MarketContext::make(w.trips, Network::solana(), w.price(), Calendar::utc()).has_value(), c.made)
        << c.moves;
  }

  Weeks w;
  // The extra 1 and -1 cancel, leaving weekly totals of 10 to 50 with a mean of 30. Averaging
  // single trades instead would give 10.
  for (double r : {10, 20, 30, 40, 50}) w.add('+', {r, 1, -1});
  for (double r : {-5, -10, -15}) w.add('-', {r});
  // Neither the coin itself nor an unscored trip counts: a week holding only those is no week.
  w.trips.push_back(scoredTrip(Network::solana(), kMonday, kMonday + kDay, 1'000, "native"));
  RoundTrip sent = scoredTrip(Network::solana(), kMonday, kMonday + kDay, 1'000);
  sent.endedByTransfer = true;
  w.trips.push_back(sent);
  // This ninth add starts at week 16 and only sets falling prices. The native trade below closes
  // in that week; if it counted, the down side would have four weeks instead of three.
  w.add('-', {});
  w.trips.push_back(scoredTrip(Network::solana(), kMonday + 16 * kWeek, kMonday + 16 * kWeek + kDay, -99, "native"));
  w.trips.push_back(scoredTrip(Network::base(), kMonday, kMonday + kDay, 1'000));  // another network
  // A week whose start price is missing does not count.
  w.trips.push_back(scoredTrip(Network::solana(), kMonday + 40 * kWeek, kMonday + 40 * kWeek + kDay, 500));

  const auto context = MarketContext::make(w.trips, Network::solana(), w.price(), Calendar::utc());
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->network, Network::solana());
  EXPECT_EQ(context->up, (MarketContext::Side{5, 30}));
  EXPECT_EQ(context->down, (MarketContext::Side{3, -10}));
  const std::vector<double> ups{10, 20, 30, 40, 50};
  const std::vector<double> downs{-5, -10, -15};
  // The inputs are the weekly totals in week order, not the single trades, and the hash is taken
  // from a key that includes the network's name.
  EXPECT_EQ(context->difference, Stats::bootstrapMeanDifference(ups, downs, 1'000, fnv1aHash("market|solana"), 0.9));
  ASSERT_TRUE(context->difference.has_value());
  // The plain difference of the means is 30 - (-10) = 40, which must lie strictly inside the
  // range.
  EXPECT_LT(context->difference->low, 40);
  EXPECT_GT(context->difference->high, 40);

  EXPECT_EQ(MarketContext::wants(w.trips, Calendar::utc()).front().first, AssetID::native(Network::solana()));
  EXPECT_EQ(MarketContext::make(w.trips, Network::hyperliquid(), w.price(), Calendar::utc()), std::nullopt)
      << "a dollar coin has no up or down weeks";
}

TEST(MarketContext, InsightTexts) {
  test::LocaleScope locale;
  MarketContext context;
  context.network = Network::base();
  // At half a cent the gain prints as +$0.00 and the loss as −$0.01; the 0.004 used further down
  // prints as $0.00 with no sign.
  context.up = {5, 0.005};
  context.down = {3, -0.005};
  // Passing false leaves the id unprefixed and the network unset; with no difference set, the text
  // also omits the sentence about the range.
  const Insight plain = context.insight(false);
  EXPECT_EQ(plain.id, "market");
  EXPECT_EQ(plain.kind, Insight::Kind::note);
  EXPECT_EQ(plain.network, std::nullopt);
  EXPECT_EQ(plain.title, "Your weeks when ETH moved up vs. down");
  EXPECT_EQ(plain.detail,
            "In the 5 weeks ETH was up, your trades averaged +$0.00/week. In the 3 weeks it was down, they averaged "
            "−$0.01/week. This is an observation about your trades, not a prediction of what ETH will do.");

  context.up.average = 0.004;
  // The upper bound shows that large amounts drop the cents and round: 1,234.6 becomes +$1,235.
  context.difference = Stats::Range{0.004, 1'234.6};
  const Insight scoped = context.insight(true);
  EXPECT_EQ(scoped.id, "base.market");
  EXPECT_EQ(scoped.network, Network::base());
  EXPECT_EQ(scoped.detail,
            "In the 5 weeks ETH was up, your trades averaged $0.00/week. In the 3 weeks it was down, they averaged "
            "−$0.01/week. The difference ranges from $0.00 to +$1,235 a week. This is an observation about your "
            "trades, not a prediction of what ETH will do.");
}

}  // namespace market_context_tests
}  // namespace
}  // namespace qx
