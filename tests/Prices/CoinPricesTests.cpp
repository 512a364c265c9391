/*
 * Checks the price store, which answers questions about coins and times from a tape in memory and
 * extends that tape from Chainlink feeds when a time lies past what was checked. An extension
 * reads the feed's phase, then the latest round if the coin has no position yet, then batches of
 * rounds until one comes back empty; the result is marked checked and written to the cache file.
 * Harness ties a fake node, clock, sleeper and temp folder together, and the tests count the
 * node's requests to tell a stored answer from a fresh read. At the start the cache file is merged
 * into a bundled tape. CoinPrices::fixed puts a plain function in place of the feeds.
 */
#include "Prices/CoinPrices.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/AtomicFile.h"
#include "Foundation/Http.h"
#include "Foundation/LZFSE.h"
#include "Prices/ChainlinkRounds.h"
#include "Prices/CoinFeed.h"
#include "Records/PriceSnapshot.h"
#include "support/FakeChainlinkNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using test::FakeChainlinkNode;

constexpr std::uint32_t kNow = 1'700'100'000;
const std::string kBitcoin = "coingecko:bitcoin";
const std::string kEther = "coingecko:ethereum";

// Fixture rounds must be added under this address, since the store asks the coin's first feed.
std::string proxyOf(const std::string& key) { return CoinFeed::byCoin().at(key).front().proxy; }

/// A store over a fixture node that carries the feeds, a fake clock and a temp folder.
struct Harness {
  FakeChainlinkNode node;
  // The tests move this clock by hand, and a store built here follows it, so the one-minute rule
  // can be tested without waiting. Declare the harness before the store, so that the store is
  // destroyed first.
  test::FakeClock clock{kNow};
  test::FakeSleeper sleeper;
  test::TempDir dir;

  std::filesystem::path file() const { return dir / "coin-prices.bin"; }
  // Only Arbitrum is pointed at the fake node, while other networks keep their default entries.
  // That is enough because the coins in the feed table have their first feed on Arbitrum.
  EVMPublicNodes nodes() const {
    EVMPublicNodes nodes;
    nodes.byNetwork["arbitrum"] = node.url();
    return nodes;
  }
  std::unique_ptr<CoinPrices> store(const CoinTape& bundled = {}) {
    return std::make_unique<CoinPrices>(file(), HttpClient::shared(), bundled, nodes(), clock, sleeper);
  }
  // Reads the cache file back from disk and throws if there is none, so a store that failed to
  // write cannot pass as an empty tape.
  CoinTape saved() const {
    const auto bytes = AtomicFile::read(file());
    if (!bytes) throw std::runtime_error("no cache file");
    return CoinTape::fromFile(byteSpan(*bytes));
  }
  // Sums the three kinds of feed request. A total that stays the same means the store answered
  // from its tape.
  std::size_t reads() const { return node.count("phase") + node.count("latest") + node.count("rounds"); }
};

/// The tape as it reads back from its file (prices quantised).
CoinTape coded(const CoinTape& tape) { return CoinTape::fromPayload(tape.payload()); }

// Makes a series without samples that only says where to read on: the phase, the next round to ask
// for, and the time up to which it was checked.
CoinTape::Series positioned(std::uint16_t phase, std::uint64_t next, std::uint32_t checked) {
  CoinTape::Series series;
  series.phase = phase;
  series.next = next;
  series.checked = checked;
  return series;
}

TEST(CoinPricesReading, AFirstQuestionReadsFromTheFeedsLatestRoundOn) {
  Harness h;
  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 6);
  h.node.addRounds(proxy, 6, {{kNow - 7200, 4'000'000'000'000}, {kNow - 3600, 4'100'000'000'000}, {kNow - 600, 4'200'000'000'000}});
  auto store = h.store();

  const auto prices = store->prices({{kBitcoin, {kNow - 601, kNow - 600, kNow}}, {"hyperliquid:BTC", {kNow}}});
  // "hyperliquid:BTC" has no feed and is left out without a failure. The time kNow - 601 is
  // missing as well, since reading starts at the latest round, from kNow - 600, and no earlier
  // price is known.
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices.at(kBitcoin), (std::map<std::int64_t, double>{{kNow - 600, 42'000}, {kNow, 42'000}}));

  // One phase read, one latest-round read, then batches from round 3 until one is empty.
  EXPECT_EQ(h.node.count("phase"), 1u);
  EXPECT_EQ(h.node.count("latest"), 1u);
  const auto batches = h.node.calls("rounds");
  ASSERT_EQ(batches.size(), 2u);
  // Round 3 is the latest, so rounds 1 and 2 are not asked for. The first batch brings one round,
  // and the second starts at 4 and ends the reading.
  EXPECT_EQ(batches[0][0]["data"], ChainlinkRounds::callData(CoinFeed::byCoin().at(kBitcoin).front(), 6, 3, 5000));
  EXPECT_EQ(batches[1][0]["data"], ChainlinkRounds::callData(CoinFeed::byCoin().at(kBitcoin).front(), 6, 4, 5000));

  CoinTape::Series expected = positioned(6, 4, kNow);
  expected.times = {kNow - 600};
  expected.prices = {42'000};
  expected.latest = {kNow - 600, 42'000};
  EXPECT_EQ(store->tape().coins.at(kBitcoin), expected);
  EXPECT_EQ(h.saved(), coded(store->tape()));
}

TEST(CoinPricesReading, OnlyTimesAfterCheckedReadAndNotWithinAMinute) {
  Harness h;
  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 6);
  h.node.addRounds(proxy, 6, {{kNow - 600, 4'200'000'000'000}});
  auto store = h.store();
  store->prices({{kBitcoin, {kNow}}});
  const std::size_t afterFirst = h.reads();

  // The clock now stands 30 seconds after the first read, which set checked to kNow.
  h.clock.advance(30);
  store->prices({{kBitcoin, {kNow - 100, kNow}}});  // at or before checked
  store->prices({{kBitcoin, {kNow + 20}}});         // after checked, but read 30 s ago
  EXPECT_EQ(h.reads(), afterFirst);

  // 61 seconds have passed since the first read, so a time after checked is read for again.
  h.clock.advance(31);
  h.node.addRounds(proxy, 6, {{kNow + 50, 4'300'000'000'000}});
  const auto later = store->prices({{kBitcoin, {kNow + 40, kNow + 50}}});
  EXPECT_GT(h.reads(), afterFirst);
  // The round at kNow + 50 does not reach back: kNow + 40 still gets the 42,000 of the earlier
  // round.
  EXPECT_EQ(later.at(kBitcoin), (std::map<std::int64_t, double>{{kNow + 40, 42'000}, {kNow + 50, 43'000}}));

  // A store built later over the same file starts where this one stopped.
  auto reopened = std::make_unique<CoinPrices>(h.file(), HttpClient::shared(), CoinTape{}, h.nodes(), h.clock, h.sleeper);
  const std::size_t before = h.reads();
  // The reopened store has its price from the file, where rounding can move it by half a step:
  // 43,000 x 0.00005 is 2.15.
  EXPECT_NEAR(reopened->prices({{kBitcoin, {kNow + 50}}}).at(kBitcoin).at(kNow + 50), 43'000, 43'000 * 0.00005);
  EXPECT_EQ(h.reads(), before);
}

TEST(CoinPricesReading, TimesOutsideThirtyTwoBitsAskLikeTheNearestEnd) {
  Harness h;
  CoinTape bundled;
  // The assignment yields the element inside the map, so the samples appended below land in the
  // bundled tape and not in a copy.
  CoinTape::Series& series = bundled.coins[kBitcoin] = positioned(6, 9, 4'294'967'295u);
  const std::vector<CoinTape::Sample> samples = {{0, 7}, {4'000'000'000u, 9}};
  series.append(samples, CoinTape::band);
  // Without a node for the feed's network the coin is simply not extended: no failure.
  EVMPublicNodes none;
  none.byNetwork.clear();
  CoinPrices store(h.file(), HttpClient::shared(), bundled, none, h.clock, h.sleeper);
  const auto prices = store.prices({{kBitcoin, {-5, 5'000'000'000}}});
  // -5 is looked up as 0 and 5,000,000,000 as 4,294,967,295, but the answer keeps the times as
  // they were asked.
  EXPECT_EQ(prices.at(kBitcoin), (std::map<std::int64_t, double>{{-5, 7}, {5'000'000'000, 9}}));
  EXPECT_EQ(h.reads(), 0u);
  EXPECT_FALSE(std::filesystem::exists(h.file()));
}

TEST(CoinPricesReading, TwoConcurrentQuestionsShareOneExtension) {
  Harness h;
  const std::string proxy = proxyOf(kEther);
  h.node.addFeed(proxy, 3);
  h.node.addRounds(proxy, 3, {{kNow - 60, 250'000'000'000}, {kNow - 30, 250'100'000'000}});
  // Holds the first question inside its phase read for half a second, long enough for the second
  // to arrive while the extension is still under way.
  h.node.delay("phase", 0.5);
  auto store = h.store();

  std::map<std::string, double> first, second;
  std::thread a([&] { first = store->current({kEther}); });
  while (h.node.count("phase") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Starts only once the node has counted the first thread's phase request. Naming ether twice
  // must give a single entry and no further read.
  std::thread b([&] { second = store->current({kEther, kEther}); });
  a.join();
  b.join();
  EXPECT_EQ(h.node.count("phase"), 1u);
  EXPECT_EQ(first, (std::map<std::string, double>{{kEther, 2501}}));
  EXPECT_EQ(second, first);

  h.node.delay("phase", 0);
  h.clock.advance(30);
  store->current({kEther});
  EXPECT_EQ(h.node.count("phase"), 1u);
  h.clock.advance(31);
  h.node.addRounds(proxy, 3, {{kNow + 40, 250'200'000'000}});
  // The newest round, though it moved too little to enter the series.
  EXPECT_EQ(store->current({kEther}), (std::map<std::string, double>{{kEther, 2502}}));
  EXPECT_EQ(h.node.count("phase"), 2u);
  // Reading began at round 2, the latest then, so 2500 was not read. The step from 2501 to 2502 is
  // 0.04 percent, under the band: it shows in the newest price but not in the stored series.
  EXPECT_EQ(store->tape().coins.at(kEther).prices, std::vector<float>{2501});
}

TEST(CoinPricesExtension, NoNewRoundStillMarksTheSeriesChecked) {
  Harness h;
  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 6);
  h.node.addRounds(proxy, 6, {{100, 100'000'000}, {200, 200'000'000}, {300, 300'000'000}});
  CoinTape bundled;
  // Round 4 is next while the feed ends at round 3, so the first batch is already empty and
  // checked is all that changes.
  bundled.coins[kBitcoin] = positioned(6, 4, 400);
  auto store = h.store(bundled);

  store->prices({{kBitcoin, {kNow}}});
  EXPECT_EQ(h.node.count("latest"), 0u);  // a series with a position reads on from it
  EXPECT_EQ(h.node.count("rounds"), 1u);
  EXPECT_EQ(store->tape().coins.at(kBitcoin), positioned(6, 4, kNow));
  EXPECT_EQ(h.saved(), coded(store->tape()));
}

TEST(CoinPricesExtension, AFailedBatchLeavesTheTapeAsItWas) {
  Harness h;
  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 6);
  h.node.addRounds(proxy, 6, {{100, 100'000'000}, {200, 200'000'000}, {300, 300'000'000}});
  CoinTape bundled;
  bundled.coins[kBitcoin] = positioned(6, 2, 400);
  auto store = h.store(bundled);

  // The first batch, rounds 2 and 3, gets through. The second then fails on all three tries, which
  // accounts for the waits of two and four seconds.
  h.node.failNext("rounds", 3, FakeChainlinkNode::failure(), /*skip=*/1);
  EXPECT_THROW(store->prices({{kBitcoin, {kNow}}, {kEther, {kNow}}}), EVMNode::Failure);
  // Rounds 2 and 3 had already arrived, yet neither they nor a new position show: an extension
  // enters the tape whole or not at all.
  EXPECT_EQ(store->tape().coins.at(kBitcoin), positioned(6, 2, 400));
  EXPECT_EQ(h.sleeper.waits(), (std::vector<double>{2, 4}));
  EXPECT_FALSE(std::filesystem::exists(h.file()));
  // One phase read for two coins: the failure ended the question before the other coin was
  // started.
  EXPECT_EQ(h.node.count("phase"), 1u);

  // Nothing was marked as read: the next question reads again at once.
  const auto prices = store->prices({{kBitcoin, {kNow}}});
  EXPECT_EQ(h.node.count("phase"), 2u);
  // The clock has not moved, so a failed read does not count towards the one-minute rule. Round 3
  // answers 300,000,000 / 10^8 = 3.
  EXPECT_EQ(prices.at(kBitcoin).at(kNow), 3);
  EXPECT_EQ(store->tape().coins.at(kBitcoin).next, 4u);
}

TEST(CoinPricesExtension, ANodeWhoseNameIsNotFoundEndsTheQuestionAtOnce) {
  // Without a network the review's current prices fail at the first answer, with no wait
  // between tries: the machine has a route out, but no name resolves.
  setNetworkPathProbe([] { return true; });
  struct Restore {
    ~Restore() { setNetworkPathProbe({}); }
  } restore;
  test::FakeClock clock{kNow};
  test::FakeSleeper sleeper;
  EVMPublicNodes nodes;
  // Rewrites the default entry of each network to a host that cannot resolve, so that no request
  // leaves for a real node.
  for (auto& [network, url] : nodes.byNetwork) url = "http://" + network + ".node.invalid/rpc";
  // Without a path the store has no cache file, so neither an old tape nor a write plays a part
  // here.
  CoinPrices store(std::nullopt, HttpClient::shared(), CoinTape{}, nodes, clock, sleeper);
  try {
    store.current({kEther, kBitcoin, "coingecko:solana"});
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::cannotFindHost) << error.what();
  }
  EXPECT_TRUE(sleeper.waits().empty()) << sleeper.waits().size() << " waits";
  EXPECT_TRUE(store.tape().coins.empty());
}

TEST(CoinPricesExtension, ReadsOnIntoTheNextPhase) {
  Harness h;
  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 6);
  h.node.addRounds(proxy, 5, {{100, 100'000'000}, {200, 200'000'000}});
  h.node.addRounds(proxy, 6, {{300, 300'000'000}, {400, 400'000'000}});
  CoinTape bundled;
  bundled.coins[kBitcoin] = positioned(5, 2, 150);
  auto store = h.store(bundled);

  store->prices({{kBitcoin, {kNow}}});
  // Copied into a local first, so that the reference taken next points into a tape that stays
  // alive.
  const CoinTape tape = store->tape();
  const CoinTape::Series& series = tape.coins.at(kBitcoin);
  EXPECT_EQ(series.phase, 6);
  EXPECT_EQ(series.next, 3u);
  EXPECT_EQ(series.times, (std::vector<std::uint32_t>{200, 300, 400}));
  EXPECT_EQ(series.latest, (CoinTape::Latest{400, 4}));
  std::vector<std::string> asked;
  // Skips "0x" and the selector (10 characters), the feed's word (64) and the leading 60 digits of
  // the phase word. What is left starts with the phase's last four digits, and the first round's
  // last four follow 4 + 60 characters in.
  for (const auto& call : h.node.calls("rounds")) asked.push_back(call[0]["data"].get<std::string>().substr(10 + 64 + 60));
  // phase 5 from 2, phase 5 from 3 (empty), phase 6 from 1, phase 6 from 3 (empty)
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].substr(0, 4), "0005");
  EXPECT_EQ(asked[2].substr(0, 4), "0006");
  EXPECT_EQ(asked[2].substr(4 + 60, 4), "0001");
}

TEST(CoinPricesSeries, BucketsFromFromToTheEarlierOfToAndNow) {
  test::FakeClock clock(kNow);
  std::vector<Date> asked;
  // The function returns the time it is asked for, so each sample's price shows which time it was
  // priced at.
  auto store = CoinPrices::fixed(
      [&](const std::string&, Date t) -> std::optional<double> {
        asked.push_back(t);
        return t;
      },
      clock);
  const Date day = 1'699'920'000;  // a midnight
  const auto samples = store->series(kBitcoin, day + 36'000, day + 43'200, 3600);
  // Both ends count: 10:00, 11:00 and 12:00 of that day, three buckets of an hour.
  EXPECT_EQ(asked, (std::vector<Date>{day + 36'000, day + 39'600, day + 43'200}));
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples.front(), (PricePath::Sample{day + 36'000, day + 36'000}));

  asked.clear();
  // A step of 30, a coin without a feed and a from later than to each give an empty series before
  // a price is asked for.
  EXPECT_TRUE(store->series(kBitcoin, kNow - 600, kNow, 30).empty());
  EXPECT_TRUE(store->series("hyperliquid:BTC", kNow - 600, kNow, 60).empty());
  EXPECT_TRUE(store->series(kBitcoin, kNow, kNow - 3600, 60).empty());
  EXPECT_TRUE(asked.empty());

  const auto future = store->series(kBitcoin, kNow - 900, kNow + 86'400, 300);
  ASSERT_FALSE(future.empty());
  // The range runs a day past the clock, but the last bucket is the one that holds now.
  EXPECT_EQ(future.back().time, *PriceSnapshot::bucket(kNow, 300));
}

TEST(CoinPricesFixed, PricesComeFromTheFunctionAlone) {
  test::FakeClock clock(kNow);
  auto store = CoinPrices::fixed(
      [](const std::string& key, Date t) -> std::optional<double> {
        if (t == 1) return std::nullopt;
        if (t == 2) return std::numeric_limits<double>::quiet_NaN();
        if (t == 3) return std::numeric_limits<double>::infinity();
        return key == kBitcoin ? 50'000 : 3'000;
      },
      clock);
  const auto prices = store->prices({{kBitcoin, {0, 1, 2, 3}}, {kEther, {}}, {"solana:native", {0}}});
  // A missing price, a NaN and an infinity are dropped alike, leaving time 0. Ether was asked for
  // no times and keeps an empty entry, while "solana:native" is left out altogether although the
  // function would have priced it.
  EXPECT_EQ(prices, (std::map<std::string, std::map<std::int64_t, double>>{{kBitcoin, {{0, 50'000}}}, {kEther, {}}}));
  EXPECT_EQ(store->current({kEther, "base:native"}), (std::map<std::string, double>{{kEther, 3'000}}));
  EXPECT_TRUE(store->tape().coins.empty());
}

TEST(CoinPricesStart, MergesTheCacheFileIntoTheBundledTapeByChecked) {
  Harness h;
  CoinTape bundled;
  bundled.coins[kBitcoin] = positioned(1, 1, 200);
  bundled.coins[kEther] = positioned(1, 1, 50);
  CoinTape cached;
  // For a coin in both tapes the greater checked wins whole: bitcoin stays bundled (200 against
  // 100), ether comes from the cache (60 against 50).
  cached.coins[kBitcoin] = positioned(2, 2, 100);
  cached.coins[kEther] = positioned(2, 2, 60);
  // A cached series with checked 0 is not taken over, even though the bundle has no such coin; a
  // checked of 5 is enough.
  cached.coins["coingecko:solana"] = positioned(2, 2, 0);
  cached.coins["coingecko:binancecoin"] = positioned(2, 2, 5);
  const auto file = cached.file();
  AtomicFile::write(h.file(), std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));

  const CoinTape tape = h.store(bundled)->tape();
  EXPECT_EQ(tape.coins.at(kBitcoin), positioned(1, 1, 200));
  EXPECT_EQ(tape.coins.at(kEther), positioned(2, 2, 60));
  EXPECT_FALSE(tape.coins.contains("coingecko:solana"));
  EXPECT_EQ(tape.coins.at("coingecko:binancecoin"), positioned(2, 2, 5));
}

TEST(CoinPricesStart, AnUndecodableCacheIsLeftAloneUntilTheNextWrite) {
  Harness h;
  // The first four bytes are a real LZFSE block mark, so the text looks like a stream and fails
  // only in decoding.
  const std::string garbage = "bvx2 not a stream";
  AtomicFile::write(h.file(), garbage);
  CoinTape bundled;
  bundled.coins[kEther] = positioned(1, 1, 50);
  auto store = h.store(bundled);
  EXPECT_EQ(store->tape(), bundled);
  EXPECT_EQ(AtomicFile::read(h.file()), garbage);

  const std::string proxy = proxyOf(kBitcoin);
  h.node.addFeed(proxy, 1);
  h.node.addRounds(proxy, 1, {{kNow - 5, 100'000'000}});
  store->current({kBitcoin});
  EXPECT_EQ(h.saved(), coded(store->tape()));
  // Ether was not part of the question: a write saves the whole tape, bundled series included.
  EXPECT_EQ(h.saved().coins.at(kEther), positioned(1, 1, 50));
}

}  // namespace
}  // namespace qx
