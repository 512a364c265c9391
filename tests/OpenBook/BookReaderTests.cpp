// The book reader: which positions it reads, its stages under a budget and a stop flag, its
// caches and their ages, and the two card reads.

#include "OpenBook/BookAnalysis.h"
#include "OpenBook/BookReader.h"

#include <cmath>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Hex.h"
#include "Foundation/ReadStop.h"
#include "Pools/PoolNow.h"
#include "Prices/PriceBook.h"
#include "Prices/PriceTape.h"
#include "Records/RoundTrip.h"
#include "Records/SolanaKey.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;

// Fixed clock reading at 08:00 UTC, so an hour before it still falls on the same UTC day; the tape
// test relies on that when it names a day file for kNow - 3,600.
constexpr Date kNow = 1'714'550'400;
const Network kEthereum = Network::ethereum();

/// Coin prices that count the series asked of them; `coin` tells which keys are coins.
class CountingCoins final : public PriceBook::Coins {
 public:
  struct Asked {
    std::string key;
    double step;
  };

  // With this default, each key counts as a coin, so its samples come from series() below. The
  // tape test narrows it to one key to send the other token to the tape.
  std::function<bool(std::string_view)> coin = [](std::string_view) { return true; };
  /// Called after each series read is recorded (a test moves its clock or sets a flag here).
  std::function<void()> afterRead = [] {};
  // Keys whose series read throws. The read is recorded first, so a failed one still counts in
  // asked().
  std::set<std::string> failing;

  bool isCoin(std::string_view key) const override { return coin(key); }
  // Only series() carries data here. This call and current() answer empty, so no expectation can
  // rest on a price from them.
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>&,
                                                               std::stop_token) override {
    return {};
  }
  std::map<std::string, double> current(const std::vector<std::string>&, std::stop_token) override { return {}; }
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step, std::stop_token) override {
    {
      // The lock ends with this block, before afterRead runs. A hook may call asked(), which takes
      // the same non-recursive mutex, so holding it longer would deadlock the stop test.
      std::lock_guard lock(mutex_);
      asked_.push_back({key, step});
    }
    afterRead();
    if (failing.contains(key)) throw std::runtime_error("feed unreadable");
    std::vector<PricePath::Sample> out;
    // Samples start one step after `from` and end at or before `to`. Values run in a cycle of
    // seven steps from 1 up to below 8, so they vary but never reach zero: a time that is 3 steps
    // past a multiple of seven steps gives 4.
    for (Date t = from + step; t <= to; t += step) out.push_back({t, 1 + std::fmod(t, 7 * step) / step});
    return out;
  }

  // Returns a copy taken under the lock, so a caller can walk it while further reads are recorded.
  std::vector<Asked> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::size_t count(double step) const {
    std::size_t n = 0;
    // Exact comparison of doubles works because the step is stored just as the reader passed it.
    // The step is also what tells the long series (seriesStep) from the day's samples
    // (recentStep).
    for (const auto& a : asked()) n += a.step == step ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Asked> asked_;
};

std::string tokenAddress(int n) {
  char digits[41];
  // 40 hex digits and the terminating zero fill the buffer exactly. Adding 1 keeps n = 0 away from
  // the all-zero address: it gives an address ending in 01.
  std::snprintf(digits, sizeof digits, "%040x", n + 1);
  return std::string("0x") + digits;
}

std::string mint(std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(32);
  // The cast wraps modulo 256. Since 13 is odd, two different seeds always differ in every byte,
  // so they give different mints; seed 1 starts 16, 21, 26.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 13 + i * 5 + 3);
  return SolanaKey::base58Encode(bytes);
}

// closedAt stays unset, which is what makes the position open. No mark price is set either; a test
// that needs one adds it.
RoundTrip open(AssetID asset, Date openedAt, double held = 10) {
  RoundTrip trip;
  trip.asset = std::move(asset);
  trip.symbol = "T";
  trip.openedAt = openedAt;
  trip.held = held;
  trip.peak = held;
  return trip;
}

// Wires a BookReader to fakes. Tests age entries by passing a later `now` to load or refresh, and
// spend the budget by advancing `monotonic`; `wall` stays at kNow. Members are initialised in the
// order they are declared, so the node, servers, clocks and coins must stay above the sources,
// pools and reader built from them.
class BookReaderTest : public ::testing::Test {
 protected:
  test::FakeSolanaNode solanaNode;
  test::FixtureServer unused;  // the EVM explorer, which nothing here may ask
  test::FakeSleeper sleeper;
  test::FakeClock wall{kNow};
  test::FakeClock monotonic{1'000};
  std::shared_ptr<CountingCoins> coins = std::make_shared<CountingCoins>();
  PriceBook prices{std::nullopt, HttpClient::make(), coins};
  SolanaSource solana{solanaNode.url(), std::nullopt, HttpClient::make(), sleeper};
  std::shared_ptr<PoolNow> pools = std::make_shared<PoolNow>(
      DataSources(EVMSource("KEY", HttpClient::make(), EVMExplorerOrigins{unused.baseURL(), unused.baseURL()}, sleeper),
                  solana),
      [](const Network&) { return std::optional<EVMNode>(); });
  BookReader reader{pools, wall, &monotonic};
  std::map<AssetID, double> usd{{AssetID::native(kEthereum), 3'000}, {AssetID::native(Network::solana()), 150}};

  /// A pool of 1,000 tokens against 10 of the network's coin, read at `at`.
  void pool(const AssetID& asset, Date at = kNow, double token = 1'000, double cash = 10, double fee = 0.003) {
    // The state goes straight into the kept pools, so a sale can be quoted with no network read.
    // The mid price is cash / token: 10 / 1,000 = 0.01 coin, or $30 a token when the coin is at
    // $3,000.
    pools->setKept(PoolNow::key(asset), PoolState{PoolState::Kind::v2, "pool-" + asset.address, token, cash,
                                                  AssetID::native(asset.network), fee, at});
  }

  BookReader::Read load(const std::vector<RoundTrip>& trips, Date now = kNow, double budget = BookReader::budget,
                        const ReadStop* stop = nullptr, const PriceTape* tape = nullptr) {
    return reader.load(trips, {}, usd, prices, tape, solana, {"Wallet"}, budget, stop, now);
  }

  /// Holders replies for one Solana mint: two accounts of one owner wallet and a pool vault.
  void holders(const std::string& token, const std::string& owner) {
    // The amounts are text, as the node sends them. With the supply of 1,000 set below, 300 + 100
    // makes a share of 0.4 for the owner.
    solanaNode.setResult("getTokenLargestAccounts",
                         {{"context", {{"slot", 1}}},
                          {"value", json::array({{{"address", "Acct1"}, {"uiAmountString", "300"}},
                                                 {{"address", "Acct2"}, {"uiAmountString", "100"}}})}});
    const auto parsed = [&](const std::string& who) {
      return json{{"data", {{"parsed", {{"info", {{"owner", who}, {"mint", token}}}}}}}};
    };
    // One entry for each account listed above, in the same order; both name the same owner, so
    // their amounts must be added up.
    solanaNode.setResult("getMultipleAccounts", {{"context", {{"slot", 1}}}, {"value", json::array({parsed(owner), parsed(owner)})}});
    solanaNode.setResult("getTokenSupply", {{"context", {{"slot", 1}}}, {"value", {{"uiAmountString", "1000"}}}});
  }
};

/// A wallet key: the encoding of the Ed25519 base point, a point of the curve.
const std::string kHolder = SolanaKey::base58Encode(*bytesFromHex("58" + std::string(62, '6')));

TEST_F(BookReaderTest, ReadsTheTwentyNewestPositionsAndForgetsTheRest) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 25; ++i) {
    // A higher i is a newer position, so the list runs from oldest to newest. Taking the first
    // twenty of the list instead of the twenty newest would fail the checks below.
    trips.push_back(open(AssetID{kEthereum, tokenAddress(i)}, kNow - 86'400 + i));
    pool(trips.back().asset);
  }
  // The oldest five are read first on their own, and a token nobody holds is refreshed.
  load({trips.begin(), trips.begin() + 5});
  // Held in no trip, so only refresh puts it in the cache; the next load must drop it along with
  // the five oldest.
  const AssetID stranger{kEthereum, tokenAddress(99)};
  reader.refresh(stranger, prices, nullptr, solana, {}, kNow);
  EXPECT_EQ(reader.cached().series.count(stranger), 1u);

  const BookReader::Read read = load(trips);
  EXPECT_EQ(read.realizable.size(), 20u);
  EXPECT_EQ(read.series.size(), 20u);
  EXPECT_EQ(read.recent.size(), 20u);
  EXPECT_TRUE(read.holders.empty());  // no Solana token
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(read.realizable.contains(trips[i].id()), i >= 5) << i;
    EXPECT_EQ(reader.sales().contains(trips[i].id()), i >= 5) << i;
    EXPECT_EQ(reader.cached().series.contains(trips[i].asset), i >= 5) << i;
  }
  EXPECT_FALSE(reader.cached().series.contains(stranger));

  // A sale of 10 of 1,000 tokens against 10 ETH at $3,000, at the mid price worth $300.
  const Realizable& value = read.realizable.at(trips[24].id());
  EXPECT_EQ(value.qty, 10);
  // Constant-product sale: after the 0.3 % fee 9.97 of the 10 tokens count, so the pool pays 10 *
  // 9.97 / 1,009.97 = 0.0987 ETH, about $296.15 against the $300 at mid.
  EXPECT_NEAR(value.usd, 3'000 * 10 * (9.97 / 1'009.97), 1e-9);
  EXPECT_NEAR(value.marked, 300, 1e-9);
  EXPECT_EQ(value.cashUSD, 3'000);
  EXPECT_EQ(value.method, ExitQuote::Method::exact);
  EXPECT_EQ(value.state, *pools->kept(PoolNow::key(trips[24].asset)));
}

TEST_F(BookReaderTest, CoinsStablecoinsAndEmptyPositionsAreNeverRead) {
  RoundTrip closed = open(AssetID{kEthereum, tokenAddress(3)}, kNow - 100);
  closed.closedAt = kNow - 50;
  const std::vector<RoundTrip> trips{open(AssetID::native(kEthereum), kNow - 100),
                                     open(AssetID{kEthereum, "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"}, kNow - 100),
                                     open(AssetID{kEthereum, tokenAddress(2)}, kNow - 100, 0), closed};
  // Each of them gets a pool, so an empty result shows that the position was passed over and not
  // that a quote was lacking.
  for (const auto& trip : trips) pool(trip.asset);
  const BookReader::Read read = load(trips);
  EXPECT_TRUE(read.realizable.empty() && read.series.empty() && read.recent.empty() && read.holders.empty());
  EXPECT_TRUE(coins->asked().empty());
  EXPECT_TRUE(reader.sales().empty());
}

TEST_F(BookReaderTest, ABudgetSpentMidStageStartsNoFurtherRead) {
  // Each price read takes 8 seconds of the 20: three series reads, then nothing.
  coins->afterRead = [this] { monotonic.advance(8); };
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 5; ++i) {
    trips.push_back(open(AssetID{kEthereum, tokenAddress(i)}, kNow - 1'000 + i));
    pool(trips.back().asset);
  }
  const BookReader::Read read = load(trips);
  EXPECT_EQ(read.realizable.size(), 5u);  // quoted from the kept pools, before any time passed
  // Reads start at 0, 8 and 16 seconds. The third ends at 24, past the budget, yet its samples are
  // kept; the fourth would start too late. All series reads come before any recent one, hence the
  // zero below.
  EXPECT_EQ(coins->count(BookReader::seriesStep), 3u);
  EXPECT_EQ(coins->count(BookReader::recentStep), 0u);
  EXPECT_EQ(read.series.size(), 3u);
  EXPECT_TRUE(read.recent.empty());

  // A zero budget reads nothing but still answers from the caches.
  const auto before = coins->asked().size();
  const BookReader::Read cachedOnly = load(trips, kNow + 60, 0);
  EXPECT_EQ(coins->asked().size(), before);
  EXPECT_EQ(cachedOnly.series.size(), 3u);
  EXPECT_EQ(cachedOnly.realizable.size(), 5u);
}

TEST_F(BookReaderTest, AStopSetDuringAReadLetsItEndAndStartsNoOther) {
  auto stop = ReadStop::make();
  coins->afterRead = [&] {
    // The hook runs inside the second read, after it was recorded, so that read still returns its
    // samples.
    if (coins->asked().size() == 2) stop->stop();
  };
  const AssetID sol{Network::solana(), mint(1)};
  std::vector<RoundTrip> trips{open(AssetID{kEthereum, tokenAddress(0)}, kNow - 10), open(sol, kNow - 20),
                               open(AssetID{kEthereum, tokenAddress(1)}, kNow - 30)};
  for (const auto& trip : trips) pool(trip.asset);
  // The replies are ready, so the zero count of holder calls below comes from the stop flag alone.
  holders(sol.address, kHolder);
  const BookReader::Read read = load(trips, kNow, BookReader::budget, stop.get());
  EXPECT_EQ(coins->asked().size(), 2u);
  EXPECT_EQ(read.series.size(), 2u);
  EXPECT_TRUE(read.recent.empty());
  EXPECT_TRUE(read.holders.empty());
  EXPECT_EQ(solanaNode.count("getTokenLargestAccounts"), 0u);

  // A flag set before the load reads nothing at all, not even a sale.
  BookReader fresh{pools, wall, &monotonic};
  EXPECT_TRUE(fresh.load(trips, {}, usd, prices, nullptr, solana, {}, BookReader::budget, stop.get(), kNow).realizable.empty());
}

TEST_F(BookReaderTest, HoldersAreReadForSolanaTokensOnly) {
  const AssetID sol{Network::solana(), mint(1)};
  const AssetID evm{kEthereum, tokenAddress(0)};
  std::vector<RoundTrip> trips{open(evm, kNow - 10), open(sol, kNow - 20)};
  for (const auto& trip : trips) pool(trip.asset);
  holders(sol.address, kHolder);
  // The expected holder rests on this: Solana's program-derived addresses lie off the curve, while
  // a wallet's key is a point on it.
  ASSERT_TRUE(SolanaKey::isOnCurve(*SolanaKey::base58Decode(kHolder)));
  const BookReader::Read read = load(trips);
  EXPECT_EQ(read.holders, (BookReport::HolderAmounts{{sol, {{kHolder, 0.4}}}}));
  // An assertion that ends the test, because the next line indexes the first call.
  ASSERT_EQ(solanaNode.count("getTokenLargestAccounts"), 1u);
  EXPECT_EQ(solanaNode.calls("getTokenLargestAccounts")[0].at(0), sol.address);
  // The Solana position's cash is valued at the coin's price.
  EXPECT_EQ(read.realizable.at(trips[1].id()).cashUSD, 150);
}

TEST_F(BookReaderTest, EntriesAreReturnedOnlyWithinTheirAgeLimits) {
  const AssetID sol{Network::solana(), mint(1)};
  RoundTrip trip = open(sol, kNow - 20);
  pool(sol);
  holders(sol.address, kHolder);
  load({trip});

  struct Case {
    const char* what;
    double later;
    bool series, recent, holders, sale;
  };
  // Each case loads with a zero budget, so nothing is read anew and entries keep their age from
  // kNow. The table fixes the limits only within bounds: the day's samples expire after one hour
  // but by two, the others after twenty hours but by a day and a second.
  const Case cases[] = {
      {"an hour later", 3'600, true, true, true, true},
      {"two hours later", 7'200, true, false, true, true},
      {"twenty hours later", 72'000, true, false, true, true},
      {"a day and a second later", 86'401, false, false, false, false},
  };
  for (const auto& c : cases) {
    const BookReader::Read read = load({trip}, kNow + c.later, 0);
    EXPECT_EQ(read.series.contains(sol), c.series) << c.what;
    EXPECT_EQ(read.recent.contains(sol), c.recent) << c.what;
    EXPECT_EQ(read.holders.contains(sol), c.holders) << c.what;
    EXPECT_EQ(read.realizable.contains(trip.id()), c.sale) << c.what;
  }
  // Still kept, only not returned.
  EXPECT_TRUE(reader.cached().recent.contains(sol));

  // A sale value whose quantity no longer matches the position is not returned either.
  trip.held = 10.011;
  // The stored sale was for 10 tokens. A difference of 0.011 is too much, while 0.01, a thousandth
  // of the position, is still accepted below.
  EXPECT_FALSE(load({trip}, kNow + 60, 0).realizable.contains(trip.id()));
  trip.held = 10.01;
  EXPECT_TRUE(load({trip}, kNow + 60, 0).realizable.contains(trip.id()));
}

TEST_F(BookReaderTest, ASaleWorthAlmostNothingIsMarkedAtWhatItBrings) {
  const RoundTrip trip = open(AssetID{kEthereum, tokenAddress(0)}, kNow - 10, 1e6);
  pool(trip.asset, kNow, 1, 1);
  // Must be a copy: the Read returned by load is a temporary, and a reference into it would dangle
  // after this statement.
  const Realizable value = load({trip}).realizable.at(trip.id());
  // At mid, a million tokens at 1 ETH each would be $3 billion, but the pool holds 1 ETH, so the
  // sale brings just under $3,000. That is about a millionth of mid, far below the thousandth
  // tested here.
  EXPECT_LT(value.usd, 0.001 * 1e6 * 3'000);
  EXPECT_EQ(value.marked, value.usd);
  // Without a dollar price of its cash the position gets no new sale value; the earlier one
  // is still returned, and a reader without one has none.
  usd.clear();
  // Equal to the whole earlier value, so the cached entry was left untouched by the load that
  // could not price the cash.
  EXPECT_EQ(load({trip}, kNow + 40).realizable.at(trip.id()), value);
  BookReader fresh{pools, wall, &monotonic};
  // The new reader shares the kept pool, so the missing dollar price is the only thing that stops
  // its quote.
  EXPECT_TRUE(fresh.load({trip}, {}, usd, prices, nullptr, solana, {}, BookReader::budget, nullptr, kNow).realizable.empty());
}

TEST_F(BookReaderTest, ACoinWhoseFeedFailsHasNoSamplesEvenWithATape) {
  test::TempDir folder;
  const AssetID coin{kEthereum, tokenAddress(0)};
  const AssetID taped{kEthereum, tokenAddress(1)};
  for (const auto& asset : {coin, taped}) {
    const auto day = *PriceTape::dayFileName(kNow - 3'600);
    std::filesystem::create_directories(folder.path() / "ethereum" / asset.address);
    // One "time,price" line at kNow - 3,600, inside the day the file is named for. Both tokens get
    // it, so the coin has a tape it could fall back on.
    AtomicFile::write(folder.path() / "ethereum" / asset.address / day, "1714546800,2.5\n");
  }
  PriceTape tape(folder.path(), HttpClient::make());
  coins->coin = [&](std::string_view key) { return key == coin.priceKey(); };
  coins->failing = {coin.priceKey()};
  const BookReader::Read read = load({open(coin, kNow - 10), open(taped, kNow - 20)}, kNow, BookReader::budget, nullptr, &tape);
  // A coin's failed feed is not replaced by the tape, and the exception does not leave load: the
  // second token is still read.
  EXPECT_FALSE(read.series.contains(coin));
  EXPECT_EQ(read.series.at(taped), (std::vector<PricePath::Sample>{{1'714'546'800, 2.5}}));
  EXPECT_EQ(read.recent.at(taped), (std::vector<PricePath::Sample>{{1'714'546'800, 2.5}}));
}

TEST_F(BookReaderTest, RefreshReadsOnlyStaleEntries) {
  const AssetID sol{Network::solana(), mint(2)};
  holders(sol.address, kHolder);
  reader.refresh(sol, prices, nullptr, solana, {}, kNow);
  EXPECT_EQ(coins->asked().size(), 2u);
  EXPECT_EQ(solanaNode.count("getTokenLargestAccounts"), 1u);
  // One second short of 900, so nothing is read. The day's samples go stale for refresh at exactly
  // 900 seconds, although load still returns them when they are an hour old.
  reader.refresh(sol, prices, nullptr, solana, {}, kNow + 899);
  EXPECT_EQ(coins->asked().size(), 2u);
  reader.refresh(sol, prices, nullptr, solana, {}, kNow + 900);  // only the day's samples are stale
  EXPECT_EQ(coins->count(BookReader::recentStep), 2u);
  EXPECT_EQ(coins->count(BookReader::seriesStep), 1u);
  EXPECT_EQ(solanaNode.count("getTokenLargestAccounts"), 1u);
  const BookReader::Read cached = reader.cached();
  EXPECT_TRUE(cached.series.contains(sol) && cached.recent.contains(sol) && cached.holders.contains(sol));
  // refresh quotes no sale, and no load has run in this test.
  EXPECT_TRUE(cached.realizable.empty());
}

// ---- Card reads ------------------------------------------------------------------------

TEST_F(BookReaderTest, BetsWeighTheBookBeforeAndAfterATrialBuy) {
  const AssetID token{kEthereum, tokenAddress(0)};
  // An empty book holds 0 bets, and the trial buy alone makes exactly 1.
  EXPECT_EQ(reader.bets(token, 500, {}, prices, nullptr, solana, {}, kNow), (std::pair<std::optional<double>, std::optional<double>>{0.0, 1.0}));
  EXPECT_EQ(coins->asked().size(), 2u);  // the token was refreshed first

  // A buy of the coin or of a stablecoin does not change the book.
  RoundTrip held = open(AssetID{kEthereum, tokenAddress(1)}, kNow - 100);
  // Gives the position a dollar value to weigh, so the book counts as one bet before the trial
  // buy.
  held.markPrice = 2;
  for (const AssetID& cash : {AssetID::native(kEthereum), AssetID{kEthereum, "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"}}) {
    const auto [now, after] = reader.bets(cash, 500, {held}, prices, nullptr, solana, {}, kNow);
    EXPECT_EQ(now, 1.0);
    EXPECT_EQ(after, now);
  }
  EXPECT_EQ(BookReader::trialPosition(token, 500, kNow).markPrice, 500);
  // The dollars of the buy become the mark price, and the analysis marks the position at the same
  // 500, so the trial weighs exactly what would be spent.
  EXPECT_EQ(BookAnalysis::make({BookReader::trialPosition(token, 500, kNow)}, {}, {}, {}, kNow).positions[0].marked, 500);
}

TEST_F(BookReaderTest, ExitImpactIsTheShareLostSellingThatManyDollars) {
  const AssetID token{kEthereum, tokenAddress(0)};
  pool(token, kNow - 5);
  // Selling 1 % of the pool's tokens with a 0.3 % fee.
  EXPECT_NEAR(*reader.exitImpact(token, 20, 2, {}), 1 - 0.997 / 1.00997, 1e-12);

  struct Case {
    const char* what;
    double usd;
    std::optional<double> price;
  };
  // Each case leaves no usable quantity. In the last one the price is positive, but 20 / 1e-320
  // exceeds the largest double and becomes infinite, so checking the price's sign is not enough.
  const Case none[] = {{"no price", 20, std::nullopt}, {"a price of 0", 20, 0}, {"a negative price", 20, -2},
                       {"no dollars", 0, 2},         {"an endless quantity", 20, 1e-320}};
  for (const auto& c : none) EXPECT_EQ(reader.exitImpact(token, c.usd, c.price, {}), std::nullopt) << c.what;

  EXPECT_EQ(reader.exitImpact(AssetID{Network::coinbase(), "BTC"}, 20, 2, {}), std::nullopt);
  // The asset has the form of an EVM token address, so it is the network that rules out an answer,
  // not the address.
  EXPECT_EQ(reader.exitImpact(AssetID{Network::hyperliquid(), tokenAddress(5)}, 20, 2, {}), std::nullopt);

  // A pool that pays more than its mid gives 0, and one without tokens 0 as well.
  pool(token, kNow, 1'000, 10, -0.5);
  // The negative fee makes 10 tokens count as 15, so the pool pays 0.148 coin against 0.1 at mid.
  // The raw impact of about -0.48 is raised to 0.
  EXPECT_EQ(reader.exitImpact(token, 20, 2, {}), 0.0);
  pool(token, kNow, 0, 10);
  EXPECT_EQ(reader.exitImpact(token, 20, 2, {}), 0.0);
  // All answers above, including those for the networks without a pool, came without asking the
  // explorer.
  EXPECT_TRUE(unused.requests().empty());
}

}  // namespace
}  // namespace qx
