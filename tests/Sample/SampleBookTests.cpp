/*
 * Checks the made-up market data a sample hands out: control tokens for an ask, price paths around
 * trades, and the holders and exit values of open positions. The path and open book tests share
 * one sample, and expected prices are read back from that sample's own curve instead of being
 * written down here. Times are set relative to a token's listing or to the sample's today, so the
 * cases stay inside the stretch that has prices. Several tests ask the same thing twice, or in
 * another order, because the data must depend on the question alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Stats.h"
#include "Reports/Controls.h"
#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kDay;
using sample_test::kToday;
using sample_test::todaysSample;

/// The made-up tokens of a network, as assets, in key order.
std::vector<AssetID> tokensOn(const Sample& sample, const Network& network) {
  std::vector<AssetID> out;
  for (const auto& [key, symbol] : sample.symbols) {
    // The colon belongs to the prefix, so a network whose id merely begins with this one's id does
    // not match. The extra 1 then cuts the colon off, leaving the bare address.
    if (key.starts_with(network.id() + ":")) out.push_back(AssetID::token(network, key.substr(network.id().size() + 1)));
  }
  return out;
}

/// A closed trip whose fills are priced from the sample's own curve.
RoundTrip pricedTrip(const Sample& sample, const AssetID& asset, Date open, double hold) {
  // Both prices are dereferenced unchecked: the asset must have a price at the open and at the
  // close. Bought at 2 and sold at 3, the trip is built with 1'000 × 2 = 2'000 and a return of 3 ÷
  // 2 − 1 = 0.5.
  const double buy = *sample.price(asset.priceKey(), open);
  const double sell = *sample.price(asset.priceKey(), open + hold);
  auto t = sample_test::trip(asset, open, hold, 1'000 * buy, sell / buy - 1);
  return t;
}

TEST(SampleControls, ThirtyPerAskWithTheAsksSuffixAndSomeUnsold) {
  Controls::Ask young{.chain = "solana", .entry = 1'749'000'000, .hold = 86'400, .ageLo = 0, .ageHi = 3'600,
                      .minUSD = 100};
  Controls::Ask older = young;
  older.ageLo = 21'600;
  older.ageHi = std::nullopt;
  // The young ask goes in twice and comes back once, as the lists are keyed by the ask's key.
  const auto controls = Sample::controls({young, older, young});
  ASSERT_EQ(controls.size(), 2u);
  const auto suffix = "-" + std::to_string(Stats::seed(young.key()) % 100'000);
  std::size_t unsold = 0;
  for (const auto& [key, list] : controls) {
    ASSERT_EQ(list.size(), 30u) << key;
    for (const auto& control : list) {
      EXPECT_GT(control.entryPrice, 0);
      // Counted over both lists together, so the bounds below mean 1 to 14 unsold out of 60.
      unsold += control.quiet() ? 1 : 0;
    }
  }
  const auto& first = controls.at(young.key());
  EXPECT_EQ(first[0].token, "SampleControl0" + suffix);
  EXPECT_EQ(first[29].token, "SampleControl29" + suffix);
  EXPECT_GT(unsold, 0u);
  EXPECT_LT(unsold, 15u);
  EXPECT_EQ(Sample::controls({young}).at(young.key()), first);  // the same ask, the same controls

  // Held a day, a token under an hour old loses far more than an older one.
  const auto meanMove = [](const std::vector<Controls::Control>& list) {
    // The mean of log moves, so that a halving and a doubling cancel out. Controls without an exit
    // price are left out of both the sum and the count; were none left, 0 ÷ 0 would give NaN and
    // the comparison below would fail.
    double sum = 0;
    int n = 0;
    for (const auto& c : list) {
      if (!c.exitPrice) continue;
      sum += std::log(*c.exitPrice / c.entryPrice);
      ++n;
    }
    return sum / n;
  };
  EXPECT_LT(meanMove(first), meanMove(controls.at(older.key())) - 0.1);
}

/// The sample's earliest listed token, for paths long before and after a trade.
AssetID oldestToken(const Sample& sample) {
  // The first entry is the starting best and is dereferenced at the end, so the sample must list
  // at least one token. On a tie the earlier entry stays.
  auto best = sample.listed.begin();
  for (auto it = sample.listed.begin(); it != sample.listed.end(); ++it) {
    if (it->second < best->second) best = it;
  }
  return *AssetID::fromSavedKey(best->first);
}

TEST(SamplePaths, TheStepFollowsTheHold) {
  const auto& sample = todaysSample();
  const AssetID token = oldestToken(sample);
  // Rounded up to a whole second so that the sample times below can be compared exactly. Three
  // days after the listing leaves room for the longest lead-in: two steps of a day still start at
  // least a day after it.
  const Date open = std::ceil(sample.listed.at(token.priceKey())) + 3 * kDay;
  ASSERT_LT(open + 25 * kDay, kToday);
  struct Case {
    const char* name;
    double hold;
    std::optional<double> step;
  };
  // An empty step means no samples at all: a hold of exactly 180 s is still too short, and one
  // second more gets minute steps.
  const Case cases[] = {
      {"held exactly 180 s", 180, std::nullopt},
      {"held 181 s", 181, 60},
      {"held 19 h", 19 * 3'600, 900},
      {"held 25 days", 25 * kDay, 86'400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto samples = sample.pathSamples(sample_test::trip(token, open, c.hold));
    ASSERT_EQ(samples.has_value(), c.step.has_value());
    if (!c.step) continue;
    ASSERT_GE(samples->size(), 2u);
    // The samples start two steps before the open and go on to the last step that fits within two
    // steps after the close. The next two checks pin that end from both sides, since the close
    // need not fall on a step.
    EXPECT_EQ(samples->front().time, open - 2 * *c.step);
    EXPECT_LE(samples->back().time, open + c.hold + 2 * *c.step);
    EXPECT_GT(samples->back().time + *c.step, open + c.hold + 2 * *c.step);
    for (std::size_t i = 1; i < samples->size(); ++i) {
      EXPECT_EQ((*samples)[i].time - (*samples)[i - 1].time, *c.step);
    }
    EXPECT_EQ(samples->front().price, *sample.price(token.priceKey(), open - 2 * *c.step));
  }
  // A 181 s hold gives three points strictly inside it, too few for the path check.
  EXPECT_EQ(sample.pathSamples(sample_test::trip(token, open, 181))->size(), 8u);
  // Those eight lie at −120, −60, 0 and so on up to 300 s from the open, the limit being 181 + 120
  // = 301. Only 60, 120 and 180 fall inside the hold.
  EXPECT_TRUE(sample.paths(std::vector<RoundTrip>{pricedTrip(sample, token, open, 181)}).empty());
}

TEST(SamplePaths, CountedTripsGetTheirCurveAndOthersNothing) {
  const auto& sample = todaysSample();
  const AssetID token = oldestToken(sample);
  const Date open = std::ceil(sample.listed.at(token.priceKey())) + 3 * kDay;
  const auto priced = pricedTrip(sample, token, open, 3'600);
  auto transferred = priced;
  transferred.endedByTransfer = true;
  const auto unknown = sample_test::trip(AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa"),
                                         open, 3'600);
  const auto coin = pricedTrip(sample, AssetID::native(Network::base()), open, 3'600);

  // A token without prices gives an empty list, unlike a hold that is too short, which gives no
  // list. Either way no path comes of it.
  EXPECT_TRUE(sample.pathSamples(unknown)->empty());
  const auto paths = sample.paths(std::vector<RoundTrip>{priced, transferred, unknown, coin});
  // Left are the priced trip and the coin: the transferred one is not counted and the unknown one
  // has no prices.
  ASSERT_EQ(paths.size(), 2u);
  const auto& path = paths.at(priced.id());
  // 1 h ÷ 300 s < 20: minute steps, 59 of them strictly inside the hour.
  EXPECT_EQ(path.samples.size(), 61u);
  // The path starts at the open itself, so the two lead-in steps of the raw samples are not
  // carried over. Its 61 points are the 59 inside and the two ends.
  EXPECT_EQ(path.samples.front().time, open);
  EXPECT_TRUE(paths.contains(coin.id()));  // the made-up coin price

  // Of two trips under one id (one buy time, two holds) the first listed keeps its path.
  const auto longer = pricedTrip(sample, token, open, 7'200);
  ASSERT_EQ(longer.id(), priced.id());
  const auto longerPath = sample.paths(std::vector<RoundTrip>{longer}).at(longer.id());
  // The two paths have to differ, or the order checks below would pass whichever trip won.
  ASSERT_NE(longerPath, path);
  EXPECT_EQ(sample.paths(std::vector<RoundTrip>{coin, priced, longer}).at(priced.id()), path);
  EXPECT_EQ(sample.paths(std::vector<RoundTrip>{longer, coin, priced}).at(priced.id()), longerPath);

  // On the sample's own trips every path belongs to a counted trip held over 180 s.
  const auto& trips = sample_test::todaysTrips();
  const auto all = sample.paths(trips);
  // Makes sure the loop below has plenty of trips to check and does not pass on an empty map.
  EXPECT_GT(all.size(), trips.size() / 3);
  // The reversed list gives the same map, so no path here hangs on which trip comes first.
  EXPECT_EQ(sample.paths(std::vector<RoundTrip>(trips.rbegin(), trips.rend())), all);
  for (const auto& trip : trips) {
    if (!all.contains(trip.id())) continue;
    EXPECT_TRUE(trip.isScored());
    EXPECT_GT(*trip.closedAt - trip.openedAt, 180);
  }
}

// The token lists are built from the sample, and members are initialized in the order they are
// declared, so the sample has to stay above them.
class SampleOpenBook : public ::testing::Test {
 protected:
  const Sample& sample = todaysSample();
  std::vector<AssetID> solana = tokensOn(sample, Network::solana());
  std::vector<AssetID> base = tokensOn(sample, Network::base());
  Date now = kToday + 3'600;

  RoundTrip open(const AssetID& asset, Date at) { return sample_test::trip(asset, at, std::nullopt); }
};

TEST_F(SampleOpenBook, TheThreeNewestSolanaPositionsShareTheRing) {
  ASSERT_GE(solana.size(), 5u);
  std::vector<RoundTrip> trips;
  // Opened one to five hours ago, the newest first. Position i in the trips is token i in the
  // Solana list, which the loop over the results relies on.
  for (int i = 0; i < 5; ++i) trips.push_back(open(solana[static_cast<std::size_t>(i)], now - 3'600.0 * (i + 1)));
  trips.push_back(open(base.front(), now - 100));  // the newest of all, but not on Solana
  trips.push_back(open(AssetID::native(Network::solana()), now - 50));
  trips.push_back(open(AssetID::token(Network::base(), "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"), now - 50));
  // Older than the five, so not one of the three ring tokens (an unpriced one would be).
  trips.push_back(open(AssetID::token(Network::solana(), "So1anaUnknownToken111111111111111111111111"), now - 7 * 3'600));
  // Newer than the five and on a ring token, yet already sold: it must neither take one of the
  // three places nor get an exit value.
  auto closed = open(solana[0], now - 40);
  closed.closedAt = now - 20;
  trips.push_back(closed);

  const auto read = sample.holderRing(trips, now);
  EXPECT_EQ(read.realizable.size(), 6u);  // the coin, the dollar, the unpriced and the closed one have none
  for (int i = 0; i < 5; ++i) {
    const auto& asset = solana[static_cast<std::size_t>(i)];
    const auto& holders = read.holders.at(asset);
    const bool ring = i < 3;
    // A ring token has 16 holders instead of 20. Its own numbered names are still there at 3 and
    // gone at 4, while the shared ring name appears; tokens 3 and 4 keep their own and have no
    // ring name.
    EXPECT_EQ(holders.size(), ring ? 16u : 20u) << i;
    EXPECT_EQ(holders.contains("SampleHolderRing0"), ring) << i;
    EXPECT_EQ(holders.contains("SampleHolder" + asset.address.substr(0, 6) + "3"), true) << i;
    EXPECT_EQ(holders.contains("SampleHolder" + asset.address.substr(0, 6) + "4"), !ring) << i;
    const auto& state = read.realizable.at(trips[static_cast<std::size_t>(i)].id()).state;
    EXPECT_TRUE(state.kind == PoolState::Kind::curve ? state.fee == 0.0125
                                                     : state.kind == PoolState::Kind::product && state.fee == 0.0025);
  }
  // The k-th holder holds (U + 0.5) × 0.08 ÷ k: between 0.04 ÷ k and 0.12 ÷ k.
  const auto& first = read.holders.at(solana[3]);
  // Names count from 0, so the one ending in 19 is the 20th holder and its share lies between
  // 0.002 and 0.006. The token at index 3 is the first outside the ring, so it still has a 20th
  // holder.
  const double k20 = first.at("SampleHolder" + solana[3].address.substr(0, 6) + "19");
  EXPECT_GE(k20, 0.04 / 20);
  EXPECT_LT(k20, 0.12 / 20);

  // Index 5 is the Base position, added right after the five Solana ones. It gets an exit value
  // and price series but no holders.
  const auto& onBase = read.realizable.at(trips[5].id());
  EXPECT_EQ(onBase.state.kind, PoolState::Kind::v2);
  EXPECT_EQ(onBase.state.fee, 0.003);
  EXPECT_EQ(onBase.state.cashAsset, AssetID::native(Network::base()));
  EXPECT_FALSE(read.holders.contains(base.front()));
  EXPECT_EQ(read.series.at(base.front()).size(), 169u);  // a week of hours, both ends
  EXPECT_EQ(read.recent.at(base.front()).size(), 97u);   // a day of quarter hours
  EXPECT_EQ(read.recent.at(base.front()).back().time, now);

  for (const auto& [id, value] : read.realizable) {
    const double fee = value.state.fee;
    // Beyond the fee, an exit loses between 1.5% and 44.5% of the marked value. At a fee of
    // 0.0125, $100 marked must bring $54.25 to $97.25. The tiny margin only absorbs rounding.
    EXPECT_LE(value.usd, value.marked * (1 - fee - 0.015) + 1e-9) << id;
    EXPECT_GE(value.usd, value.marked * (1 - fee - 0.445) - 1e-9) << id;
    // Selling into the returned pool must land within 5% of the stated dollars, so that the pool
    // and the value describe the same exit.
    EXPECT_NEAR(value.usd, value.state.sell(value.qty * (1 - fee) / (1 - fee)) * value.cashUSD, value.usd * 0.05)
        << id;
    EXPECT_EQ(value.method, ExitQuote::Method::exact);
    EXPECT_EQ(value.qty, 1'000);
    EXPECT_EQ(value.state.at, now);
  }
  // Asked again with the same trips and moment, the values must be identical, so nothing may be
  // drawn afresh on each call.
  EXPECT_EQ(sample.holderRing(trips, now).realizable, read.realizable);
}

TEST_F(SampleOpenBook, OnlyTheTwentyNewestPositionsAreRead) {
  std::vector<RoundTrip> trips;
  // The index wraps round when the sample has fewer than 21 Solana tokens, so a token may be held
  // in several positions. They still count one by one, because the values are keyed by trip and
  // not by token.
  for (int i = 0; i < 21; ++i) trips.push_back(open(solana[static_cast<std::size_t>(i) % solana.size()], now - 600.0 * (i + 1)));
  const auto read = sample.holderRing(trips, now);
  EXPECT_EQ(read.realizable.size(), 20u);
  // The last trip added is the oldest, 21 × 10 minutes back, so it is the one beyond the limit of
  // twenty.
  EXPECT_FALSE(read.realizable.contains(trips.back().id()));
}

}  // namespace
}  // namespace qx
