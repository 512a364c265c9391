/*
 * Checks the path from swap rows to a finished population: JSON rows are decoded, a wallet's rows
 * go through the bot filter, become round trips and then windows, and the windows of many wallets
 * are assembled into cells, z-scores and priors. The fixtures at the top make rows from plain
 * numbers, so the expected results can be worked out by hand, often exactly on a threshold and one
 * step beside it. Randomised steps take a seed, and several tests repeat a call to show that the
 * same input gives the same result. Times are seconds since the Unix epoch, and days are counted
 * in UTC.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/TextHash.h"
#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationBuild.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {
namespace population_build_tests {  // the file's own names, apart from its folder's in the unity build

namespace PB = PopulationBuild;
using nlohmann::json;

// Seconds in a day, kept as a double because swap times are doubles.
constexpr double kDay = 86'400;
constexpr double kStart = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";  // a Base stablecoin
const std::string kWETH = "0x4200000000000000000000000000000000000006";  // Base's wrapped coin
// The all-e placeholder address, which the tests expect to be read as the network's own coin, in
// small or capital letters.
const std::string kEEE = "0x" + std::string(40, 'e');

// Makes a well-formed address of 40 hex digits by filling up with 'a' on the left: token(12) is
// "0x", 38 times 'a', then "12". As the filler is no decimal digit, different non-negative numbers
// give different addresses, and a smaller number of the same length sorts first as text.
std::string token(int n) {
  std::string hex = std::to_string(n);
  return "0x" + std::string(40 - hex.size(), 'a') + hex;
}

// Takes each amount next to its token, while PB::Swap lists both tokens first and then both
// amounts. Keep the two orders apart when adding a field, since the aggregate is filled by
// position and the neighbouring types are alike.
PB::Swap swap(std::string wallet, double t, std::string bought, double boughtAmount, std::string sold,
              double soldAmount, std::string tx, std::string chain = "base") {
  // The two empty optionals are the dollar value and the project; a test that needs one sets it on
  // the returned row.
  return PB::Swap{std::move(wallet), std::move(chain), t, std::move(bought), std::move(sold), boughtAmount, soldAmount,
                  std::nullopt, std::move(tx), std::nullopt};
}

// A wallet that buys a new token for dollars twice a day and sells it a few hours later,
// for `days` days from `from`, winning and losing in a fixed rhythm.
std::vector<PB::Swap> trader(const std::string& wallet, int days, double from = kStart) {
  // The running number n names the token, so each round trip has a token of its own and trips
  // never merge.
  std::vector<PB::Swap> rows;
  int n = 0;
  for (int day = 0; day < days; ++day) {
    for (int k = 0; k < 2; ++k, ++n) {
      // Buys fall 9 and 14 hours after the start of each 24-hour step from `from`. The longest
      // hold is 1,800 + 900 × 6 = 7,200 seconds, so a position is sold before the next one opens.
      const double open = from + day * kDay + (9 + 5 * k) * 3'600.0;
      const double hold = 1'800.0 + 900.0 * (n % 7);
      const double paid = 100.0 + 20.0 * (n % 5);
      // The sine gives a fixed mix of gains and losses without a random source: trade 0 breaks
      // even, and trade 1 pays 120 and gets about 155.70 back.
      const double back = paid * (1.0 + 0.3 * std::sin(n * 1.7));
      // The wallet name is part of the transaction id, which keeps the ids of several traders
      // apart when their rows are put in one list.
      const std::string tx = wallet + "-" + std::to_string(n);
      rows.push_back(swap(wallet, open, token(n), 1'000, kUSDC, paid, tx + "b"));
      rows.push_back(swap(wallet, open + hold, kUSDC, back, token(n), 1'000, tx + "s"));
    }
  }
  return rows;
}

// ---- Records --------------------------------------------------------------------------

TEST(PopulationBuildRecords, SwapsReadOptionalColumnsAsAbsentAndRefuseMissingOrWrongOnes) {
  // The amount 5 is a JSON integer here but comes back from a double as 5.0. The comparison with
  // `full` still holds, because nlohmann compares numbers by value across number types.
  const json full = {{"w", "W1"},     {"chain", "solana"}, {"t", 1.7e9},    {"bought", "Mint"}, {"sold", "So1"},
                     {"bought_amt", 5}, {"sold_amt", 0.5},  {"usd", 80.5},   {"tx", "sig"},      {"project", "pumpswap"}};
  const auto read = full.get<PB::Swap>();
  EXPECT_EQ(read.usd, 80.5);
  EXPECT_EQ(read.project, "pumpswap");
  EXPECT_EQ(json(read), full);

  json bare = full;
  // One optional column is missing and the other is null; both have to read as absent. Writing
  // then leaves out both keys, so a null does not survive a round trip.
  bare.erase("usd");
  bare["project"] = nullptr;
  const auto sparse = bare.get<PB::Swap>();
  EXPECT_EQ(sparse.usd, std::nullopt);
  EXPECT_EQ(sparse.project, std::nullopt);
  const json written = sparse;
  EXPECT_FALSE(written.contains("usd"));
  EXPECT_FALSE(written.contains("project"));

  // The transaction id is required, so its absence throws instead of giving an empty text.
  json noTx = full;
  noTx.erase("tx");
  EXPECT_THROW((void)noTx.get<PB::Swap>(), DecodingError);

  const json start = {{"chain", "base"}, {"token", "0xAB"}, {"first_t", 12.5}};
  EXPECT_EQ(json(start.get<PB::TokenStart>()), start);
  EXPECT_THROW((void)json({{"chain", "base"}, {"token", "0xAB"}}).get<PB::TokenStart>(), DecodingError);
}

TEST(PopulationBuildRecords, QueryRowsOfTheWrongTypeAreSkippedAndCounted) {
  // Starts from a row that decodes, so that each changed copy fails through its one wrong field.
  json good = json(swap("W", 10, token(1), 1, kUSDC, 2, "t1"));
  json textTime = good;
  textTime["t"] = "10";
  json textAmount = good;
  textAmount["sold_amt"] = "2";
  // Of five entries the two good ones survive, and the text time, the bare 7 and the text amount
  // are counted. A bad entry does not stop the ones after it.
  const auto decoded = PB::decodeSwaps(json::array({good, textTime, 7, textAmount, good}));
  EXPECT_EQ(decoded.rows.size(), 2u);
  EXPECT_EQ(decoded.skipped, 3);
  // A reply that is not an array at all counts as one skipped entry rather than throwing.
  EXPECT_EQ(PB::decodeSwaps(json::object()).skipped, 1);
  EXPECT_EQ(PB::decodeStarts(json::array({{{"chain", "base"}, {"token", "x"}, {"first_t", "soon"}}})).skipped, 1);
}

TEST(PopulationBuildRecords, ChainsTokensAndStartsAreKeyedAsTheBuildReadsThem) {
  EXPECT_EQ(PB::network("avalanche_c"), Network::avalanche());
  EXPECT_EQ(PB::network("BNB"), Network::bsc());
  EXPECT_EQ(PB::network("Base"), Network::base()) << "any other text is looked up lower-cased";
  EXPECT_EQ(PB::network("Avalanche_C"), std::nullopt) << "only the exact text names the avalanche network";
  EXPECT_EQ(PB::network("fantom"), std::nullopt);

  // The native coin can appear as a placeholder or as its wrapped contract. All have to give one
  // asset, or a wallet's coin balance would be split over several keys.
  EXPECT_TRUE(PB::asset("0x" + std::string(40, 'E'), Network::base()).isNative());
  EXPECT_TRUE(PB::asset("0x" + std::string(40, '0'), Network::solana()).isNative());
  EXPECT_TRUE(PB::asset(kWETH, Network::base()).isNative());
  // Base addresses are trimmed and lower-cased, so spellings of one contract meet. Solana
  // addresses are case-sensitive, and lower-casing one would name another account.
  EXPECT_EQ(PB::asset(" 0xABC ", Network::base()).address, "0xabc");
  EXPECT_EQ(PB::asset("MintAbc", Network::solana()).address, "MintAbc");
  EXPECT_FALSE(PB::venues().contains("uniswap"));
  EXPECT_EQ(PB::venuePrograms().size(), allVenues().size());

  // Seven rows give five keys: the two spellings of 0xabc fall together, and fantom is dropped
  // because it has no network. The shared key holds the lower time, 300, and the wrapped coin's
  // start is found under the native asset.
  const auto starts = PB::startsByAsset({{"base", "0xABC", 500},
                                         {"base", "0xabc", 300},
                                         {"base", kWETH, 100},
                                         {"solana", "MintAbc", 50},
                                         {"solana", "mintabc", 40},
                                         {"avalanche_c", "0xdef", 7},
                                         {"fantom", "0xdef", 1}});
  EXPECT_EQ(starts.size(), 5u);
  EXPECT_EQ(starts.at(AssetID::token(Network::base(), "0xabc")), 300);
  EXPECT_EQ(starts.at(AssetID::native(Network::base())), 100);
  EXPECT_EQ(starts.at(AssetID::token(Network::solana(), "MintAbc")), 50) << "Solana addresses keep their case";
  EXPECT_EQ(starts.at(AssetID::token(Network::avalanche(), "0xdef")), 7);
}

// ---- Bot filter -------------------------------------------------------------------------

// `perDay[d]` rows on day d, each a one-row transaction between two fixed tokens, spread
// over the first `hours` hours of the day.
std::vector<PB::Swap> daysOfRows(const std::vector<int>& perDay, int hours = 8) {
  // The rows of a day come in rounds over the hours, so with more rows than hours the list is not
  // sorted by time and times repeat. `hours` must not exceed 24, or rows would run into the next
  // day.
  std::vector<PB::Swap> rows;
  // Counts on across days, so no two rows share a transaction id and none can be taken for part of
  // an atomic transaction.
  int n = 0;
  for (std::size_t day = 0; day < perDay.size(); ++day) {
    for (int k = 0; k < perDay[day]; ++k, ++n) {
      // Taking the remainder off kStart goes back to midnight UTC, which makes index d one whole
      // calendar day. The extra 60 seconds keep a row clear of the hour's edge.
      const double t = kStart - std::fmod(kStart, kDay) + day * kDay + (k % hours) * 3'600.0 + 60;
      rows.push_back(swap("W", t, token(1), 1, kUSDC, 1, "tx" + std::to_string(n)));
    }
  }
  return rows;
}

// Pins three row tests: the median of rows per day, the distinct token texts within a day, and the
// number of days active in many different hours. The limits are tried from both sides, as a change
// from "above" to "at least" would otherwise pass unseen.
TEST(BotFilter, RowTestsFlagPaceTokensAndTheClockAtTheirEdges) {
  const Calendar utc = Calendar::utc();
  struct Case {
    const char* name;
    std::vector<PB::Swap> rows;
    std::optional<std::string> reason;
  };
  std::vector<PB::Swap> manyTokens;
  std::vector<PB::Swap> fewerTokens;
  for (int k = 0; k < 100; ++k) {
    // Row k brings tokens 2k and 2k+1, so 100 rows name tokens 0 to 199, which is 200 texts. They
    // span 99 seconds from 22:13:20 and so stay within one UTC day.
    manyTokens.push_back(swap("W", kStart + k, token(2 * k), 1, token(2 * k + 1), 1, "t" + std::to_string(k)));
    // The last row sells token 0 again instead of token 199, which leaves 199 texts with the same
    // number of rows.
    fewerTokens.push_back(swap("W", kStart + k, token(2 * k), 1, k == 99 ? token(0) : token(2 * k + 1), 1,
                               "t" + std::to_string(k)));
  }
  std::vector<int> tenDays(10, 24);
  // Three days cover all 24 hours and seven cover 4, so 3 of 10 days count for the clock test. The
  // median of 4 rows a day keeps the pace test out of it.
  auto clock = daysOfRows({24, 24, 24, 4, 4, 4, 4, 4, 4, 4}, 24);
  auto nineteen = daysOfRows({19, 19, 19, 4, 4, 4, 4, 4, 4, 4}, 19);
  // The last case meets both the pace and the clock test, with 200 rows over 24 hours on ten days,
  // and so fixes which reason is reported first.
  const Case cases[] = {
      {"no rows", {}, std::nullopt},
      {"median 150 is not above 150", daysOfRows({150, 150, 151}), std::nullopt},
      {"median 150.5", daysOfRows({150, 151}), "pace"},
      {"200 texts in a day", manyTokens, "tokens"},
      {"199 texts in a day", fewerTokens, std::nullopt},
      {"four days round the clock are too few", daysOfRows({24, 24, 24, 24}, 24), std::nullopt},
      {"three of ten days in 20 hours", clock, "clock"},
      {"19 distinct hours do not count", nineteen, std::nullopt},
      {"pace wins over the clock", daysOfRows(std::vector<int>(10, 200), 24), "pace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BotFilter::reason(c.rows, utc), c.reason);
  }
}

TEST(BotFilter, AtomicTransactionsLeaveOnlyTheCoinOrDollarsChanged) {
  // Spends exactly one coin for 100 tokens, so the second row of a case alone decides what is left
  // over.
  const auto buy = swap("W", kStart, token(1), 100, kEEE, 1.0, "tx");
  struct Case {
    const char* name;
    std::vector<PB::Swap> rows;
    bool atomic;
  };
  // The amounts of a transaction are netted per asset. Buying 100 and selling 100 tokens leaves 0,
  // and 1.01 − 1.0 leaves 0.01 coin, which is atomic; selling only 90 leaves 10 tokens, which is
  // not. A single row and a net of nothing at all do not count either.
  const Case cases[] = {
      {"one row", {buy}, false},
      {"the token cancels, more coin came back", {buy, swap("W", kStart, kEEE, 1.01, token(1), 100, "tx")}, true},
      {"dollars remain", {swap("W", kStart, token(1), 100, kUSDC, 10, "tx"), swap("W", kStart, kUSDC, 11, token(1), 100, "tx")},
       true},
      {"everything cancels", {buy, swap("W", kStart, kEEE, 1.0, token(1), 100, "tx")}, false},
      {"a token is left", {buy, swap("W", kStart, kEEE, 1.01, token(1), 90, "tx")}, false},
      {"no network", {swap("W", kStart, token(1), 100, kEEE, 1, "tx", "fantom"), swap("W", kStart, kEEE, 2, token(1), 100, "tx", "fantom")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BotFilter::isAtomic(c.rows), c.atomic);
  }

  // One atomic transaction among five is 20 %.
  std::vector<PB::Swap> rows = {buy, swap("W", kStart, kEEE, 1.01, token(1), 100, "tx")};
  // Together with the pair above these make five transactions from six rows. The share is taken
  // over transactions, not rows.
  for (int k = 0; k < 4; ++k) rows.push_back(swap("W", kStart + 10 + k, token(3), 1, kUSDC, 1, "one" + std::to_string(k)));
  EXPECT_EQ(BotFilter::reason(rows, Calendar::utc()), "atomic");
  // A sixth transaction brings the share down to 1 in 6, about 16.7 %, which is no longer enough.
  rows.push_back(swap("W", kStart + 20, token(3), 1, kUSDC, 1, "one-more"));
  EXPECT_EQ(BotFilter::reason(rows, Calendar::utc()), std::nullopt);
}

// A trip with whole cost sold and a gain of 10, so that apart from its length nothing keeps it
// from being scored. With `closed` false the closing time stays unset and `seconds` has no effect.
RoundTrip held(double seconds, bool closed = true) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), token(1));
  trip.openedAt = kStart;
  if (closed) trip.closedAt = kStart + seconds;
  trip.invested = 100;
  trip.costOfSold = 100;
  trip.proceeds = 110;
  trip.peak = 1;
  return trip;
}

TEST(BotFilter, TheTripTestCountsScoredTripsClosedWithinASecond) {
  // Nineteen trips are too few to judge, even though all of them closed within half a second.
  std::vector<RoundTrip> nineteen(19, held(0.5));
  EXPECT_EQ(BotFilter::reason(nineteen), std::nullopt);

  // 14 slow trips and 6 of exactly one second make 20, the smallest number judged, with a share of
  // 30 %. This shows that one second itself still counts.
  std::vector<RoundTrip> twenty(14, held(60));
  for (int k = 0; k < 6; ++k) twenty.push_back(held(1.0));
  EXPECT_EQ(BotFilter::reason(twenty), "same-second");
  // Moving one trip to 1.01 seconds leaves 5 of 20, or 25 %, and the flag goes away.
  twenty.back() = held(1.01);
  EXPECT_EQ(BotFilter::reason(twenty), std::nullopt);

  // Open trips and trips ended by a transfer are not counted at all.
  auto transferred = held(0.2);
  transferred.endedByTransfer = true;
  // Both groups hold 30 trips of 0.2 seconds or without an end. If the transferred ones were
  // counted, they alone would pass the minimum of 20 and raise the flag.
  std::vector<RoundTrip> unscored(30, held(0.2, false));
  unscored.insert(unscored.end(), 30, transferred);
  EXPECT_EQ(BotFilter::reason(unscored), std::nullopt);
}

// ---- Wallet trips ------------------------------------------------------------------------

TEST(PopulationBuildTrips, SwapRowsBecomeSortedTripsWithTokenAges) {
  // The rows are deliberately out of time order and mixed with three that must give no trip: a
  // wrap of the coin, a buy of amount zero and a swap on an unknown chain. The index of the second
  // row matters, as its price is set below.
  const std::vector<PB::Swap> rows = {
      swap("W", kStart + 100, token(2), 10, kUSDC, 50, "b2"),
      swap("W", kStart, token(1), 10, "0x" + std::string(40, 'E'), 0.02, "b1"),  // placeholder in capitals
      swap("W", kStart + 100, token(0), 10, kUSDC, 40, "b0"),
      swap("W", kStart + 50, kWETH, 1, kEEE, 1, "wrap"),          // coin to its wrapped form: nothing moves
      swap("W", kStart + 60, token(3), 0, kUSDC, 10, "zero"),     // nothing bought
      swap("W", kStart + 70, token(3), 1, kUSDC, 10, "far", "fantom"),
      swap("W", kStart + 900, kUSDC, 60, token(2), 10, "s2"),
  };
  std::vector<PB::Swap> priced = rows;
  priced[1].usd = 60;  // the coin's leg needs a price of its own
  const auto trips =
      PB::trips(priced, {{AssetID::token(Network::base(), token(2)), kStart - 3'600}, {AssetID::native(Network::base()), 0}});
  // Seven rows leave three trips: token 1 opened at kStart, then tokens 0 and 2, both opened 100
  // seconds later.
  ASSERT_EQ(trips.size(), 3u);
  EXPECT_EQ(trips[0].asset.address, token(1));
  EXPECT_DOUBLE_EQ(trips[0].invested, 60);
  // Opened at the same instant on one network: the smaller address first.
  EXPECT_EQ(trips[1].asset.address, token(0));
  EXPECT_EQ(trips[2].asset.address, token(2));
  EXPECT_TRUE(trips[2].isClosed());
  EXPECT_DOUBLE_EQ(trips[2].realizedPnL(), 10);
  // The age is the entry time less the token's first known time: 100 + 3,600 = 3,700 seconds. A
  // token without a known start has no age rather than an age of zero.
  EXPECT_EQ(trips[2].tokenAgeAtEntry, 3'700);
  EXPECT_EQ(trips[1].tokenAgeAtEntry, std::nullopt);
}

TEST(PopulationBuildTrips, SolanaRowsNameTheirVenueAndPricesAreKeptPerFiveMinutes) {
  const std::string mint = "MintPump1111111111111111111111111111111111";
  const std::string sol = "So11111111111111111111111111111111111111112";
  constexpr double edge = 1'700'000'100;  // a multiple of 300 seconds
  // Each buy spends exactly one coin, so the row's dollar value is also the coin's price in
  // dollars.
  const auto buyAt = [&](double t, double usd, std::string sig) {
    auto row = swap("W", t, mint, 1'000, sol, 1, std::move(sig), "solana");
    row.project = "pumpswap";
    row.usd = usd;
    return row;
  };
  // In one bucket the later row's price is the bucket's: both buys cost 200.
  const auto same = PB::trips({buyAt(edge + 10, 150, "s1"), buyAt(edge + 20, 200, "s2")}, {});
  ASSERT_EQ(same.size(), 1u);
  ASSERT_EQ(same[0].fills.size(), 2u);
  EXPECT_EQ(same[0].fills[0].venue, Venue::pumpSwap);
  EXPECT_DOUBLE_EQ(same[0].invested, 400);
  // 149.9 seconds past an edge rounds down, 150 rounds up: two buckets, two prices.
  const auto apart = PB::trips({buyAt(edge + 149.9, 150, "s1"), buyAt(edge + 150, 200, "s2")}, {});
  ASSERT_EQ(apart.size(), 1u);
  // With a price per bucket the two buys keep their own values, 150 + 200.
  EXPECT_DOUBLE_EQ(apart[0].invested, 350);

  // The same project text on Base leaves the fill without a venue, though the trip itself is still
  // built.
  auto onBase = swap("W", kStart, token(5), 1'000, kUSDC, 10, "tx", "base");
  onBase.project = "pumpswap";
  const auto evm = PB::trips({onBase}, {});
  ASSERT_EQ(evm.size(), 1u);
  EXPECT_EQ(evm[0].fills[0].venue, std::nullopt);
}

TEST(PopulationBuildTrips, EffectCodesAreQuartersOfTheMedianSize) {
  // The code is the dollar effect divided by a quarter of the median, rounded. With a median of
  // 100, 12.5 gives 0.5 and rounds away from zero to 1, and 12.4 gives 0.496 and rounds to 0.
  // Large values stop at ±127, so −128 stays free; the population file stores that byte for a
  // missing next effect.
  const std::pair<double, int> cases[] = {{12.5, 1},   {-12.5, -1}, {12.4, 0}, {100, 4},
                                          {1e6, 127},  {-1e6, -127}, {0, 0}};
  for (const auto& [usd, code] : cases) {
    SCOPED_TRACE(usd);
    EXPECT_EQ(PB::effectCode(usd, 100), code);
  }
  EXPECT_EQ(PB::effectCode(0, 0), 127) << "0 ÷ 0 is not a number";
  // A negative effect over a median of zero is minus infinity, which takes the lower limit instead
  // of an undefined cast to an integer.
  EXPECT_EQ(PB::effectCode(-5, 0), -127);
}

// ---- Windows -------------------------------------------------------------------------------

TEST(PopulationBuildWindows, AWalletGivesItsWindowsInBucketOrderTheSameEveryTime) {
  const auto rows = trader("0xwallet1", 800);
  // Far beyond the 800 days of trading, so the cutoff removes no window here.
  const Date cutoff = kStart + 2'000 * kDay;
  const auto first = PB::windows(rows, "0xwallet1", {}, cutoff);
  ASSERT_EQ(first.reason, std::nullopt);
  ASSERT_EQ(first.windows.size(), 4u);
  for (std::size_t i = 0; i < first.windows.size(); ++i) {
    const auto& window = first.windows[i];
    EXPECT_EQ(window.bucket, static_cast<std::int64_t>(i));
    EXPECT_EQ(window.wallet, "0xwallet1");
    EXPECT_EQ(window.family, 1) << "all on Base";
    // Values and fits are read by position, so their lengths must match the lists of names and
    // kinds even where entries are empty.
    EXPECT_EQ(window.values.size(), Fingerprint::names().size());
    EXPECT_EQ(window.fits.size(), Population::kinds().size());
    EXPECT_LE(window.result, 8);
    // A pair holds an index into the kinds, and may exist only where the window has a fit of that
    // kind.
    for (const auto& pair : window.pairs) EXPECT_TRUE(window.fits[pair.kind].has_value());
  }
  EXPECT_TRUE(std::any_of(first.windows.begin(), first.windows.end(), [](const PB::Window& w) {
    return std::any_of(w.fits.begin(), w.fits.end(), [](const auto& fit) { return fit.has_value(); });
  })) << "a trader this regular draws some rule from the habit checks";

  // Input order does not matter: the rows are sorted by time first.
  auto reversed = rows;
  // Whole windows are compared, so any step that depended on the order of the input would show up
  // here.
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(PB::windows(reversed, "0xwallet1", {}, cutoff).windows, first.windows);
}

TEST(PopulationBuildWindows, TheCutoffAndTheBotFilterKeepWindowsOut) {
  const auto rows = trader("0xwallet2", 800);
  // Every bucket-0 window ends its outcome at least 240 days after the first trip.
  const Date firstTrip = kStart + 9 * 3'600.0;
  // One day short of 240, so no outcome is complete yet. That is not a reason to drop the wallet:
  // the reason stays empty and just the windows are missing.
  const auto early = PB::windows(rows, "0xwallet2", {}, firstTrip + 239 * kDay);
  EXPECT_EQ(early.reason, std::nullopt);
  EXPECT_TRUE(early.windows.empty());

  // A machine that buys and sells back in one transaction, all day long.
  std::vector<PB::Swap> bot;
  // A pair of rows every 600 seconds makes 144 pairs on a full day. From 22:13:20 the UTC days
  // hold 22, 288, 288 and 202 rows, with a median of 245, so "pace" is reported although each
  // transaction is atomic as well.
  for (int k = 0; k < 400; ++k) {
    const double t = kStart + k * 600.0;
    bot.push_back(swap("0xbot", t, token(k), 10, kEEE, 1, "a" + std::to_string(k)));
    bot.push_back(swap("0xbot", t, kEEE, 1.01, token(k), 10, "a" + std::to_string(k)));
  }
  const auto flagged = PB::windows(bot, "0xbot", {}, kStart + 2'000 * kDay);
  EXPECT_EQ(flagged.reason, "pace");
  EXPECT_TRUE(flagged.windows.empty());

  // A wallet without rows is handled as an ordinary case and gives no windows.
  EXPECT_EQ(PB::windows({}, "0xnobody", {}, kStart).windows.size(), 0u);
}

// ---- Radius and effect check -----------------------------------------------------------------

TEST(PopulationBuildCalibration, TheRadiusSamplesOnlyCellsOfMoreThan200Rows) {
  std::vector<Population::Row> rows;
  // A row needs 200 others in its cell to have a 200th neighbour, so 200 rows are one too few and
  // the radius falls back to 1.
  for (int k = 0; k < 200; ++k) rows.push_back(testpop::row(static_cast<float>(k) / 100, 0, 0));
  EXPECT_EQ(PB::radius(rows, 7), 1.0);
  EXPECT_EQ(PB::radius({}, 7), 1.0);

  // With 201 rows every draw comes from that cell and keeps the farthest of the other 200.
  std::vector<Population::Row> cell;
  // Gives one row at 0 and 200 at 1, of which the next statement moves one to 3.
  for (int k = 0; k <= 200; ++k) cell.push_back(testpop::row(k == 0 ? 0.0f : 1.0f, 1, 2));
  cell[5] = testpop::row(3.0f, 1, 2);
  for (int k = 0; k < 50; ++k) cell.push_back(testpop::row(0.0f, 0, 0));  // a small cell is never drawn
  // A drawn row of ones has 198 others at 0, one at 1 and one at 2: its 200th is 2; the
  // two odd rows give 3. Among 201 draws the ones are the median.
  EXPECT_EQ(PB::radius(cell, 11), 2.0);
}

// Puts the same fit in all kinds and keeps every row in bucket 0 and family 0, so the rows can
// serve as neighbours of one another.
Population::Row fitted(float z, std::int8_t effect, std::optional<std::int8_t> next) {
  auto row = testpop::row(z, 0, 0);
  for (auto& fit : row.fits) fit = Population::Fit{0, effect, next, 40};
  return row;
}

TEST(PopulationBuildCalibration, TheEffectCheckHoldsOutWholeWalletsAndComparesUsableKinds) {
  EXPECT_EQ(PB::effectCheck({}, {}, testpop::header(), 1), std::nullopt);

  // Many training wallets whose next effect varies around the current one, and held-out
  // wallets with the same habits.
  std::vector<Population::Row> rows;
  std::vector<std::string> wallets;
  int held = 0;
  // Goes on until at least 400 rows exist and three wallets fall in the held-out tenth. The hash
  // of the name decides that, so the number of rounds is the same on every run.
  for (int k = 0; held < 3 || rows.size() < 400; ++k) {
    const std::string wallet = "w" + std::to_string(k);
    const bool out = fnv1aHash("held|" + wallet) % 10 == 0;
    held += out ? 1 : 0;
    rows.push_back(fitted(0.01f * static_cast<float>(k % 10), static_cast<std::int8_t>(k % 5),
                          static_cast<std::int8_t>((k * 3) % 7)));
    wallets.push_back(wallet);
  }
  const auto check = PB::effectCheck(rows, wallets, testpop::header(5.0), 3);
  ASSERT_TRUE(check.has_value());
  // A held-out row brings all 14 kinds or none, hence a multiple of 14.
  EXPECT_EQ(check->rules % 14, 0) << "every kind of a row is usable and compared";
  EXPECT_GT(check->rules, 0);
  EXPECT_GE(check->prior, 0);
  EXPECT_GE(check->own, 0);
  // Repeating the call with the same seed must give the same check, including its floating-point
  // sums.
  EXPECT_EQ(PB::effectCheck(rows, wallets, testpop::header(5.0), 3), check);

  // Without next effects no slot is usable, so nothing is compared.
  for (auto& row : rows)
    for (auto& fit : row.fits) fit->effectNext.reset();
  EXPECT_EQ(PB::effectCheck(rows, wallets, testpop::header(5.0), 3), std::nullopt);

  // The first figure must be strictly below the second and rest on at least 200 rules. A count of
  // 199, equal figures or no check at all leave the prior off.
  EXPECT_TRUE(PB::effectPrior(PB::EffectCheck{0.9, 1.0, 200}));
  EXPECT_FALSE(PB::effectPrior(PB::EffectCheck{0.9, 1.0, 199}));
  EXPECT_FALSE(PB::effectPrior(PB::EffectCheck{1.0, 1.0, 300}));
  EXPECT_FALSE(PB::effectPrior(std::nullopt));
}

// ---- The build --------------------------------------------------------------------------------

PB::Window window(std::string wallet, std::int64_t bucket, std::uint8_t result, double value) {
  PB::Window w;
  w.wallet = std::move(wallet);
  w.bucket = bucket;
  w.family = 0;
  w.values.assign(Fingerprint::names().size(), value);
  // One value is always missing, so the assembly has to carry a gap through to the z-scores.
  w.values[3] = std::nullopt;
  w.result = result;
  w.fits.assign(Population::kinds().size(), std::nullopt);
  return w;
}

TEST(PopulationBuildAssembly, EmptyInputGivesAPopulationWithoutRows) {
  // With nothing to measure, the header still needs lists of full length and usable numbers:
  // centers of 0, scales of 1 and the start priors. The decoder refuses a header whose lists are
  // too short.
  const auto [population, report] = PB::build({}, {}, PB::Options{"2024-01", "2026-05", kStart, 9});
  EXPECT_TRUE(population.rows.empty());
  EXPECT_EQ(population.header.counts, (std::vector<std::int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(population.header.centers, std::vector<double>(15, 0.0));
  EXPECT_EQ(population.header.scales, std::vector<double>(15, 1.0));
  EXPECT_EQ(population.header.s2, std::vector<double>(14, 4.0));
  EXPECT_EQ(population.header.n0, std::vector<double>(14, 40.0));
  EXPECT_EQ(population.header.radius, 1.0);
  EXPECT_FALSE(population.header.effectPrior);
  EXPECT_EQ(population.header.from, "2024-01");
  EXPECT_EQ(report.wallets, 0);
  EXPECT_EQ(report.pairs.size(), 14u);
  EXPECT_EQ(report.effectCheck, std::nullopt);
  // The file writer takes it as it is.
  EXPECT_TRUE(Population::decode(population.encoded()).has_value());
}

TEST(PopulationBuildAssembly, PriorsCellsAndScalesFollowTheirThresholds) {
  std::vector<PB::WalletWindows> slots(3);
  // A dropped wallet keeps its slot and its reason, so it still counts among the wallets of the
  // report.
  slots[0].reason = "pace";
  // Cell 0|0|4|false: 5 rows (kept); cell 1|0|4|false: 4 rows (cut).
  for (int k = 0; k < 5; ++k) slots[1].windows.push_back(window("a", 0, 4, 2.0));
  for (int k = 0; k < 4; ++k) slots[2].windows.push_back(window("b", 1, 4, 2.0));
  // 29 pairs of kind 0 keep the start priors; 30 of kind 1 with no difference floor s2.
  for (int k = 0; k < 29; ++k) slots[1].windows[0].pairs.push_back({0, 3.0, 10});
  // The trade counts run from 10 to 39, whose middle is 24.5, the n0 expected below. These pairs
  // hang on a window whose cell is cut, yet they still feed the priors.
  for (int k = 0; k < 30; ++k) slots[2].windows[0].pairs.push_back({1, 0.0, 10 + k});

  const auto [population, report] = PB::assemble(slots, PB::Options{"a", "b", kStart, 4});
  EXPECT_EQ(report.wallets, 3);
  EXPECT_EQ(report.dropped, (std::map<std::string, std::int64_t>{{"pace", 1}}));
  // The report counts all 9 windows before the cut of 4; the header's row count is taken after it.
  EXPECT_EQ(report.windows, 9);
  EXPECT_EQ(report.cut, 4);
  EXPECT_EQ(report.pairs.at("timestop"), 29);
  EXPECT_EQ(report.pairs.at("pricestop"), 30);
  EXPECT_EQ(report.pairs.at("openlimit"), 0);
  EXPECT_EQ(population.header.s2[0], 4.0);
  EXPECT_EQ(population.header.n0[0], 40.0);
  // Differences of zero would give a variance of zero, so s2 stops at a floor of 0.25.
  EXPECT_EQ(population.header.s2[1], 0.25);
  EXPECT_EQ(population.header.n0[1], 24.5);
  EXPECT_EQ(population.header.rows, 5);
  EXPECT_EQ(population.header.counts, (std::vector<std::int64_t>{5, 0, 0, 0}));
  ASSERT_EQ(population.rows.size(), 5u);
  // Every value equal: scale 1 and z 0; a missing value stays NaN.
  EXPECT_EQ(population.header.scales[0], 1.0);
  EXPECT_EQ(population.header.centers[0], 2.0);
  for (const auto& row : population.rows) {
    EXPECT_EQ(row.z[0], 0.0f);
    EXPECT_TRUE(std::isnan(row.z[3]));
  }
}

TEST(PopulationBuildAssembly, ZScoresLieOnTheFilesGridAndTheShuffleFollowsTheSeed) {
  std::vector<PB::WalletWindows> slots(1);
  // The windows share one cell, so none is cut, and their values spread from 0 to 14.43.
  for (int k = 0; k < 40; ++k) slots[0].windows.push_back(window("w", 0, 4, k * 0.37));
  const auto [one, report] = PB::assemble(slots, PB::Options{"", "", kStart, 1});
  const auto [other, report2] = PB::assemble(slots, PB::Options{"", "", kStart, 2});
  ASSERT_EQ(one.rows.size(), 40u);
  EXPECT_NE(one.rows, other.rows) << "another seed, another order";
  // Sorting by the first z takes the shuffle out of the comparison. That z is present in all rows;
  // a NaN would break the ordering std::sort relies on.
  auto sortedZ = [](std::vector<Population::Row> rows) {
    std::vector<float> z;
    for (const auto& row : rows) z.push_back(row.z[0]);
    std::sort(z.begin(), z.end());
    return z;
  };
  EXPECT_EQ(sortedZ(one.rows), sortedZ(other.rows)) << "the same rows";
  // The z values are already rounded to the file's steps in memory, so a population used directly
  // and one read from its file hold the same numbers.
  for (const auto& row : one.rows) EXPECT_EQ(Population::restored(Population::quantised(row.z[0])), row.z[0]);
  // Written and read back, the rows are the same.
  const auto read = Population::decode(one.encoded());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(sortedZ(read->rows), sortedZ(one.rows));
}

TEST(PopulationBuildAssembly, TheBuildIsTheSameOnOneThreadOrMany) {
  std::vector<PB::Swap> swaps;
  // The wallets are out of alphabetical order and trade alike apart from their names.
  for (const char* wallet : {"0xb", "0xa", "0xc", "0xf", "0xe", "0xd", "0xh", "0xg"}) {
    auto rows = trader(wallet, 200);
    swaps.insert(swaps.end(), rows.begin(), rows.end());
  }
  const PB::Options options{"2023-11", "2024-05", kStart + 2'000 * kDay, 42};
  // The last argument is the number of threads; it may change the speed but not a byte of the
  // result.
  const auto single = PB::build(swaps, {}, options, 1);
  const auto many = PB::build(swaps, {}, options, 4);
  // Missing z values are NaN, which equals nothing, so the file images are compared.
  EXPECT_EQ(single.first.encoded(), many.first.encoded());
  EXPECT_EQ(single.second, many.second);
  EXPECT_EQ(single.second.wallets, 8);
  // Not a multiple of the 8 wallets, although their trades are the same, so the texts in the rows
  // influence how many windows come out. Renaming a wallet can therefore change this number.
  EXPECT_EQ(single.second.windows, 17);
  EXPECT_GT(single.first.rows.size(), 0u) << "some cells hold five rows or more";
}

}  // namespace population_build_tests
}  // namespace
}  // namespace qx
