#include "Market/Attempts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/JsonCoding.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {
namespace attempts_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

const std::string kMint = "Mint1111111111111111111111111111111111111111";

Try buyTry(Date at, std::string txID, std::string token = kMint, std::string wallet = "WalletA") {
  Try one;
  one.network = Network::solana();
  one.txID = std::move(txID);
  one.at = at;
  one.wallet = std::move(wallet);
  one.intent.side = OrderIntent::Side::buy;
  one.intent.token = std::move(token);
  one.fee = 0.00001;
  return one;
}

// A closed trip of the mint with one buy per time given and one sale after the last.
RoundTrip tripBuying(std::vector<Date> buys, std::string token = kMint) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), token);
  for (std::size_t i = 0; i < buys.size(); ++i) {
    Fill buy;
    buy.side = Fill::Side::buy;
    buy.qty = 10;
    buy.usd = 10;
    buy.time = buys[i];
    buy.txID = "buy" + std::to_string(i);
    trip.fills.push_back(buy);
  }
  trip.openedAt = buys.front();
  trip.closedAt = buys.back() + 1000;
  return trip;
}

TEST(TryCoding, RoundTripsWithDatesSince2001AndOptionalKeysOnlyWhenPresent) {
  Try full = buyTry(1'700'000'000, "sig1");
  full.intent.limitPrice = 0.5;
  full.priority = 0.0002;
  full.tip = 0.001;
  full.onSlippage = true;
  const json coded = full;
  EXPECT_EQ(coded["at"], 1'700'000'000 - kReferenceDateOffset);
  EXPECT_EQ(coded.get<Try>(), full);

  const Try bare = buyTry(1'700'000'000, "sig2");
  json bareJson = bare;
  for (const char* key : {"priority", "tip", "onSlippage"}) EXPECT_FALSE(bareJson.contains(key)) << key;
  bareJson["somethingNew"] = 3;
  EXPECT_EQ(bareJson.get<Try>(), bare);

  for (const char* key : {"network", "txID", "at", "wallet", "intent", "fee"}) {
    json broken = coded;
    broken.erase(key);
    EXPECT_THROW(broken.get<Try>(), DecodingError) << key;
  }
  json wrongType = coded;
  wrongType["fee"] = "0.1";
  EXPECT_THROW(wrongType.get<Try>(), DecodingError);
}

TEST(TryAsset, NormalisesTheTokenAndCountsWrappedSOLAsTheCoin) {
  EXPECT_EQ(buyTry(0, "a", " " + kMint + "\t").asset(), AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(buyTry(0, "a", "So11111111111111111111111111111111111111112").asset(), AssetID::native(Network::solana()));
  Try noToken = buyTry(0, "a");
  noToken.intent.token.reset();
  EXPECT_EQ(noToken.asset(), std::nullopt);
  // Solana mints keep their letter case; an EVM token does not.
  Try evm = buyTry(0, "a", "0xABCDEF0000000000000000000000000000000001");
  evm.network = Network::base();
  EXPECT_EQ(evm.asset()->address, "0xabcdef0000000000000000000000000000000001");
  EXPECT_EQ(buyTry(0, "a", "MintABC").asset()->address, "MintABC");
}

struct Run {
  std::vector<std::string> tries;
  std::optional<Date> landedAt;
};

std::vector<Run> runs(const std::vector<Boxed<Attempt>>& attempts) {
  std::vector<Run> out;
  for (const auto& attempt : attempts) {
    Run run;
    for (const auto& one : attempt->tries) run.tries.push_back(one->txID);
    if (const auto* landed = std::get_if<Attempt::Landed>(&attempt->outcome)) run.landedAt = landed->at;
    out.push_back(run);
  }
  return out;
}

TEST(AttemptsMake, GroupsRunsByGapAndLandsThemOnTheFirstBuyInReach) {
  constexpr Date t = 1'700'000'000;
  struct Case {
    const char* name;
    std::vector<Date> tries;
    std::vector<Date> buys;
    std::vector<std::vector<std::string>> groups;
    std::vector<std::optional<Date>> landed;
  };
  const Case cases[] = {
      {"120 s apart is one run", {t, t + 120}, {}, {{"s0", "s1"}}, {std::nullopt}},
      {"121 s apart are two", {t, t + 121}, {}, {{"s0"}, {"s1"}}, {std::nullopt, std::nullopt}},
      {"a buy at the first try lands", {t}, {t}, {{"s0"}}, {t}},
      {"a buy 120 s after the last try lands", {t, t + 30}, {t + 150}, {{"s0", "s1"}}, {t + 150}},
      {"a buy 121 s after the last try does not", {t, t + 30}, {t + 151}, {{"s0", "s1"}}, {std::nullopt}},
      {"a buy 1 s before the first try does not", {t, t + 30}, {t - 1}, {{"s0", "s1"}}, {std::nullopt}},
      {"a buy at the next try's time splits the run", {t, t + 30}, {t + 30}, {{"s0"}, {"s1"}}, {t + 30, t + 30}},
      // A buy that closes a run only by falling before the next try, far after the run.
      {"a late buy closes the run but does not land it", {t, t + 100, t + 400}, {t + 300},
       {{"s0", "s1"}, {"s2"}}, {std::nullopt, std::nullopt}},
      {"the earliest buy in reach lands", {t}, {t + 90, t + 10}, {{"s0"}}, {t + 10}},
  };
  for (const auto& c : cases) {
    std::vector<Boxed<Try>> tries;
    // Given newest first: the grouping sorts by time itself.
    for (std::size_t i = c.tries.size(); i-- > 0;) tries.push_back(buyTry(c.tries[i], "s" + std::to_string(i)));
    std::vector<RoundTrip> trips;
    if (!c.buys.empty()) trips.push_back(tripBuying(c.buys));
    const auto attempts = Attempts::make(tries, trips);
    const auto found = runs(attempts);
    ASSERT_EQ(found.size(), c.groups.size()) << c.name;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].tries, c.groups[i]) << c.name;
      EXPECT_EQ(found[i].landedAt, c.landed[i]) << c.name;
    }
  }
}

TEST(AttemptsMake, OnlyBuysOfAKnownTokenTakePartAndWalletsShareAToken) {
  constexpr Date t = 1'700'000'000;
  Try sell = buyTry(t, "sell");
  sell.intent.side = OrderIntent::Side::sell;
  Try noToken = buyTry(t + 1, "noToken");
  noToken.intent.token.reset();
  Try noSide = buyTry(t + 2, "noSide");
  noSide.intent.side.reset();
  const std::vector<Boxed<Try>> tries{sell, noToken, noSide, buyTry(t + 50, "b", kMint, "WalletB"),
                                      buyTry(t + 10, "a", kMint, "WalletA"),
                                      buyTry(t + 5, "w", "So11111111111111111111111111111111111111112")};
  const RoundTrip trip = tripBuying({t + 100});
  const auto attempts = Attempts::make(tries, {trip});
  ASSERT_EQ(attempts.size(), 2u);
  // Ordered by start: the wrapped-coin try counts against the coin.
  EXPECT_EQ(attempts[0]->asset, AssetID::native(Network::solana()));
  EXPECT_EQ(attempts[0]->id(), "solana:w");
  EXPECT_FALSE(attempts[0]->landed());
  EXPECT_EQ(runs({attempts[1]})[0].tries, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(attempts[1]->outcome, (Attempt::Outcome{Attempt::Landed{trip.id(), t + 100}}));
  EXPECT_EQ(attempts[1]->seconds(), 90);
  // The attempts hold the tries given, not copies of them.
  EXPECT_TRUE(attempts[0]->tries[0].sharesWith(tries[5]));
  EXPECT_TRUE(attempts[1]->tries[0].sharesWith(tries[4]));
  EXPECT_TRUE(attempts[1]->tries[1].sharesWith(tries[3]));

  EXPECT_TRUE(Attempts::make({}, {trip}).empty());
}

// A token is grouped by its asset, whatever text a try names it by: the letter cases of an
// EVM address and the wrapped coin's mint are one token, while one text on two networks,
// or a Solana mint in another case, is another.
TEST(AttemptsMake, TriesGroupByTheirAssetWhateverTextNamesIt) {
  constexpr Date t = 1'700'000'000;
  const auto on = [](Try one, const Network& network) {
    one.network = network;
    return one;
  };
  const std::string lower = "0xabcdef0000000000000000000000000000000001";
  const std::string mixed = "0xAbCdEf0000000000000000000000000000000001";
  const std::vector<Boxed<Try>> tries{
      on(buyTry(t, "base-lower", lower), Network::base()),
      on(buyTry(t + 1, "eth-lower", lower), Network::ethereum()),
      buyTry(t + 2, "mint", "MintX"),
      buyTry(t + 3, "wrapped", "So11111111111111111111111111111111111111112"),
      on(buyTry(t + 10, "base-mixed", mixed), Network::base()),
      buyTry(t + 11, "mint-lower", "mintx"),
      on(buyTry(t + 12, "eth-mixed", mixed), Network::ethereum()),
      buyTry(t + 13, "coin", "So11111111111111111111111111111111111111112"),
      on(buyTry(t + 20, "base-lower-again", lower), Network::base()),
  };
  const auto attempts = Attempts::make(tries, {});
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& attempt : attempts) groups.emplace_back(attempt->asset.priceKey(), runs({attempt})[0].tries);
  std::sort(groups.begin(), groups.end());
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {AssetID::token(Network::base(), lower).priceKey(), {"base-lower", "base-mixed", "base-lower-again"}},
      {AssetID::token(Network::ethereum(), lower).priceKey(), {"eth-lower", "eth-mixed"}},
      {AssetID::token(Network::solana(), "MintX").priceKey(), {"mint"}},
      {AssetID::token(Network::solana(), "mintx").priceKey(), {"mint-lower"}},
      {AssetID::native(Network::solana()).priceKey(), {"wrapped", "coin"}},
  };
  auto sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(groups, sorted);
}

TEST(AttemptsMake, LandsEachTokensTriesOnItsOwnBuysAmongManyTokensWithTheIdsGivenOrBuilt) {
  constexpr Date t = 1'700'000'000;
  const std::string mintB = "MintB";
  // Buys of two tried tokens interleaved across trips, out of time order, and an untried
  // token bought between them.
  const std::vector<RoundTrip> trips{tripBuying({t + 100}),         tripBuying({t + 10}, mintB),
                                     tripBuying({t + 10, t + 50}), tripBuying({t}, "MintUntried"),
                                     tripBuying({t + 5}, mintB)};
  // Both attempts start at `t`: the one whose id comes first goes first.
  const std::vector<Boxed<Try>> tries{buyTry(t, "z-a0"), buyTry(t + 5, "z-a1"), buyTry(t, "a-b", mintB)};
  std::vector<std::string> built;
  for (const auto& trip : trips) built.push_back(trip.id());
  const std::vector<std::string_view> given(built.begin(), built.end());
  const std::vector<std::string_view> tooFew(given.begin(), given.end() - 1);

  for (const auto& ids : {given, tooFew, std::vector<std::string_view>{}}) {
    const auto attempts = Attempts::make(tries, trips, ids);
    ASSERT_EQ(attempts.size(), 2u) << ids.size();
    EXPECT_EQ(attempts[0]->id(), "solana:a-b");
    EXPECT_EQ(attempts[0]->outcome, (Attempt::Outcome{Attempt::Landed{trips[4].id(), t + 5}})) << ids.size();
    EXPECT_EQ(runs({attempts[1]})[0].tries, (std::vector<std::string>{"z-a0", "z-a1"}));
    EXPECT_EQ(attempts[1]->outcome, (Attempt::Outcome{Attempt::Landed{trips[2].id(), t + 10}})) << ids.size();

    std::vector<RoundTrip> linked = trips;
    Attempts::addTries(linked, attempts, [](const RoundTrip&) { return true; }, ids);
    const std::vector<std::optional<std::int64_t>> counts{0, 0, 2, 0, 1};
    for (std::size_t row = 0; row < linked.size(); ++row) EXPECT_EQ(linked[row].tries, counts[row]) << row;
  }
}

TEST(AttemptsAddTries, LinksOnlyTheFirstBuyAndCountsCoveredTripsWithoutAttemptsAsZero) {
  constexpr Date t = 1'700'000'000;
  RoundTrip tried = tripBuying({t + 60});
  RoundTrip addedLater = tripBuying({t + 5000, t + 5100}, "MintLater");
  RoundTrip fromTransfer = tripBuying({t + 8000}, "MintTransfer");
  fromTransfer.basisFromTransfer = true;
  RoundTrip received = tripBuying({t + 9000}, "MintReceived");
  received.fills.edit().front().side = Fill::Side::received;
  RoundTrip uncovered = tripBuying({t + 9500}, "MintUncovered");
  std::vector<RoundTrip> trips{tried, addedLater, fromTransfer, received, uncovered};

  const std::vector<Boxed<Try>> tries{buyTry(t, "a1"), buyTry(t + 30, "a2"), buyTry(t + 5050, "late", "MintLater"),
                                      buyTry(t + 7990, "tr", "MintTransfer")};
  const auto attempts = Attempts::make(tries, trips);
  ASSERT_EQ(attempts.size(), 3u);
  Attempts::addTries(trips, attempts, [](const RoundTrip& trip) { return trip.asset.address != "MintUncovered"; });

  EXPECT_EQ(trips[0].tries, 2);
  // The trip holds the attempt itself, not a copy of it.
  EXPECT_TRUE(trips[0].attempt.sharesWith(attempts[0]));
  // The attempt landed on the trip's second buy: the first buy went through at once.
  EXPECT_TRUE(attempts[1]->landed());
  EXPECT_EQ(trips[1].tries, 0);
  EXPECT_FALSE(trips[1].attempt);
  // A basis from a transfer, or no buy at all, leaves the trip alone even when covered.
  EXPECT_EQ(trips[2].tries, std::nullopt);
  EXPECT_FALSE(trips[2].attempt);
  EXPECT_EQ(trips[3].tries, std::nullopt);
  EXPECT_EQ(trips[4].tries, std::nullopt);

  // A trip an attempt landed on takes its count whether covered or not.
  std::vector<RoundTrip> again{tried};
  Attempts::addTries(again, attempts, [](const RoundTrip&) { return false; });
  EXPECT_EQ(again[0].tries, 2);
}

TEST(AttemptsAddTries, AnAttemptLinksOnlyItsOwnTripWhenAnotherBuysAtTheSameInstant) {
  constexpr Date t = 1'700'000'000;
  // Two tokens bought at one instant, only one of them tried first; and a buy landed at 0
  // beside a trip bought at −0, which compares equal but is another trip ("-0.0").
  RoundTrip tried = tripBuying({t + 60});
  RoundTrip sameInstant = tripBuying({t + 60}, "MintOther");
  RoundTrip atZero = tripBuying({0.0}, "MintZero");
  std::vector<RoundTrip> trips{tried, sameInstant, atZero};
  const auto attempts = Attempts::make({buyTry(t, "a1"), buyTry(-10, "z1", "MintZero")}, trips);
  ASSERT_EQ(attempts.size(), 2u);
  ASSERT_TRUE(attempts[1]->landed());

  std::vector<RoundTrip> negativeZero{tried, sameInstant, tripBuying({-0.0}, "MintZero")};
  Attempts::addTries(trips, attempts, [](const RoundTrip&) { return true; });
  Attempts::addTries(negativeZero, attempts, [](const RoundTrip&) { return true; });

  EXPECT_EQ(trips[0].tries, 1);
  EXPECT_EQ(trips[1].tries, 0);
  EXPECT_FALSE(trips[1].attempt);
  EXPECT_EQ(trips[2].tries, 1);
  EXPECT_EQ(negativeZero[2].tries, 0);
  EXPECT_FALSE(negativeZero[2].attempt);
}

}  // namespace attempts_tests
}  // namespace
}  // namespace qx
