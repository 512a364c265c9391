#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/DecimalText.h"
#include "Records/PricePath.h"
#include "Records/SourceError.h"
#include "Records/TripRefs.h"
#include "Sample/SampleKept.h"
#include "Sample/SampleMarket.h"
#include "Sample/SampleReview.h"
#include "Sample/SampleSource.h"
#include "Standings/Seismograph.h"
#include "SampleTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using sample_test::kToday;
using sample_test::todaysSample;

namespace sample_market_tests {

/// The values of boxed readings, to set beside what the sample makes up itself.
template <class Value>
std::map<std::string, Value> unboxed(const std::map<std::string, Boxed<Value>>& boxed) {
  std::map<std::string, Value> out;
  for (const auto& [id, value] : boxed) out.emplace(id, *value);
  return out;
}

}  // namespace sample_market_tests

using sample_market_tests::unboxed;

/// The source's kept trader-state log of the trips reads as a log made from its pulses and
/// nights of them.
void expectLogOfPulsesAndNights(const Seismograph::Log& log, const SampleSource& source,
                                const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  const Seismograph::Log made(source.madeUpPulses(trips, calendar), source.madeUpNights(trips, calendar), calendar);
  EXPECT_EQ(log.calendar.timeZoneID(), calendar.timeZoneID());
  EXPECT_EQ(log.nights, made.nights);
  EXPECT_EQ(log.first(), made.first());
  EXPECT_EQ(log.timed(), made.timed());
  for (int k = 0; k <= static_cast<int>(Pulse::Kind::alive); ++k) {
    const auto kind = static_cast<Pulse::Kind>(k);
    EXPECT_TRUE(std::ranges::equal(log.ofKind(kind), made.ofKind(kind))) << toString(kind);
  }
}

/// The address of the first made-up token of a network (price keys sort by network id).
std::string tokenOn(const Sample& sample, const std::string& networkID) {
  for (const auto& [key, symbol] : sample.symbols) {
    if (key.starts_with(networkID + ":")) return key.substr(networkID.size() + 1);
  }
  return {};
}

TEST(SampleSourceReads, EachWalletReadsItsOwnMovementsInOrder) {
  const auto& sample = todaysSample();
  const SampleSource source(sample);
  for (const auto& wallet : Sample::wallets()) {
    for (const auto& network : {Network::solana(), Network::base(), Network::ethereum()}) {
      SCOPED_TRACE(wallet.address + " on " + network.id());
      std::vector<Movement> expected;
      for (const auto& movement : sample.movements) {
        if (movement.wallet == wallet.address && movement.network == network) expected.push_back(movement);
      }
      // `since` is not applied: the whole history comes back every time.
      const auto read = source.movements(wallet.address, network, kToday - 86'400, {});
      // Lent in place, never copied: the reviewer keeps what it reads, without room to spare.
      EXPECT_TRUE(read.movements.empty());
      std::vector<Movement> lent;
      read.forEach([&](const Movement& movement) { lent.push_back(movement); });
      EXPECT_EQ(lent, expected);
      const auto& own = source.sample().movements;
      for (const Movement* movement : read.lent) {
        EXPECT_TRUE(movement >= own.data() && movement < own.data() + own.size());
      }
      EXPECT_EQ(read.lent.capacity(), read.lent.size());
      EXPECT_EQ(read.size(), expected.size());
      EXPECT_FALSE(read.truncated);
      EXPECT_EQ(read.olderUnread, 0);
      EXPECT_EQ(read.newest, expected.empty() ? std::nullopt : std::optional(expected.back().txID));
      EXPECT_EQ(source.newest(wallet.address, network), read.newest);
      EXPECT_EQ(source.status(network), (SourceStatus{true, std::nullopt}));
      const bool home = network == wallet.networks.front();
      EXPECT_EQ(expected.empty(), !home);
    }
  }
  // Exact texts: a wallet in other letter case is another wallet.
  std::string upper(Sample::kBaseWallet);
  upper[2] = 'A';
  EXPECT_EQ(source.movements(upper, Network::base(), std::nullopt, {}).size(), 0U);
}

TEST(SampleSourceReads, CatchUpGivesBackWhatItWasGiven) {
  const SampleSource source(todaysSample());
  SourceResult earlier;
  earlier.truncated = true;
  earlier.olderUnread = 7;
  earlier.newest = "not-a-sample-tx";
  const auto again = source.catchUp(earlier, std::string(Sample::kSolanaWallet), Network::solana());
  EXPECT_TRUE(again.movements.empty());
  EXPECT_TRUE(again.truncated);
  EXPECT_EQ(again.olderUnread, 7);
  EXPECT_EQ(again.newest, "not-a-sample-tx");
}

TEST(SampleSourceReads, KeptReadingsFollowAChangedTrip) {
  // The source keeps its costlier readings between calls; a trip that changed in any fact
  // a reading reads, or another calendar, must get what the sample makes up for it now.
  const auto& sample = todaysSample();
  const SampleSource source(sample);
  const Calendar utc = Calendar::utc();
  const Calendar tokyo("Asia/Tokyo");
  std::vector<RoundTrip> trips = sample_test::todaysTrips();
  ASSERT_FALSE(trips.empty());

  const auto paths = *source.madeUpPaths(trips);
  EXPECT_EQ(*source.madeUpPaths(trips), paths);
  EXPECT_EQ(unboxed(paths), sample.paths(trips));
  // Asked again for the same trips, the kept paths are handed out, not copies of them.
  EXPECT_EQ(source.madeUpPaths(trips), source.madeUpPaths(trips));
  EXPECT_TRUE(source.madeUpPaths(trips)->begin()->second.sharesWith(paths.begin()->second));
  // So they are when the same trips come pointed at, as a review picks them.
  TripRefs picked;
  for (const RoundTrip& trip : trips) picked.push_back(trip);
  EXPECT_TRUE(source.madeUpPaths(picked)->begin()->second.sharesWith(paths.begin()->second));
  EXPECT_EQ(source.madeUpPulses(trips, utc), sample.pulses(trips, utc));
  EXPECT_EQ(source.madeUpPulses(trips, tokyo), sample.pulses(trips, tokyo));
  EXPECT_EQ(source.madeUpPulses(trips, tokyo), sample.pulses(trips, tokyo)) << "the kept pulses";
  EXPECT_EQ(source.madeUpNights(trips, tokyo), sample.nights(trips, tokyo));
  // The log of them is kept for the same trips in the same time zone, and only then.
  const auto log = source.madeUpLog(trips, utc);
  expectLogOfPulsesAndNights(*log, source, trips, utc);
  EXPECT_EQ(source.madeUpLog(trips, utc), log);
  const auto tokyoLog = source.madeUpLog(trips, tokyo);
  EXPECT_NE(tokyoLog, log);
  expectLogOfPulsesAndNights(*tokyoLog, source, trips, tokyo);

  // One scored trip's sale brings in more than it did: its path and its session move.
  const auto scored = std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& trip) {
    return trip.isScored() && paths.contains(trip.id());
  });
  ASSERT_NE(scored, trips.end());
  scored->proceeds += 5 * scored->costOfSold;
  auto fills = scored->fills.items();
  for (auto& fill : fills)
    if (fill.side == Fill::Side::sell) fill.usd *= 6;
  scored->fills = fills;

  const auto changed = *source.madeUpPaths(trips);
  EXPECT_EQ(unboxed(changed), sample.paths(trips));
  EXPECT_NE(changed, paths);
  EXPECT_EQ(source.madeUpLooks(trips), sample.looks(trips));
  EXPECT_EQ(unboxed(*source.madeUpPoolTapes(trips)), sample.poolTapes(trips));
  EXPECT_EQ(*source.madeUpLines(trips), Sample::lines(trips));
  EXPECT_EQ(source.madeUpPulses(trips, utc), sample.pulses(trips, utc));
  const auto makers = Sample::makers(trips);
  EXPECT_EQ(*source.madeUpMakers(trips), (MadeUpReadings::Makers{makers.creators, makers.funders}));
  const auto changedLog = source.madeUpLog(trips, utc);
  EXPECT_NE(changedLog, log);
  expectLogOfPulsesAndNights(*changedLog, source, trips, utc);

  // Fewer trips: nothing of the longer list is handed back.
  trips.pop_back();
  EXPECT_EQ(unboxed(*source.madeUpPaths(trips)), sample.paths(trips));
  EXPECT_EQ(source.madeUpLooks(trips), sample.looks(trips));
  expectLogOfPulsesAndNights(*source.madeUpLog(trips, utc), source, trips, utc);
}

TEST(SampleSourceReads, AKeyHandedOverKeepsTheReadingsAsTheTripsOwnDoes) {
  // A review works the trips' key out once and hands it to each reading: handed the trips'
  // own key, a reading finds what it kept for them without it; handed another key, it
  // makes the reading afresh under that one.
  const auto& sample = todaysSample();
  const SampleSource source(sample);
  const Calendar utc = Calendar::utc();
  const std::vector<RoundTrip> trips = sample_test::todaysTrips();
  ASSERT_FALSE(trips.empty());
  const std::uint64_t key = source.readingsKey(trips);
  EXPECT_EQ(key, madeUpDigest(trips));
  const std::uint64_t other = key + 1;

  using Kept = std::function<const void*(std::optional<std::uint64_t>)>;
  const std::pair<const char*, Kept> readings[] = {
      {"paths", [&](std::optional<std::uint64_t> k) { return static_cast<const void*>(source.madeUpPaths(trips, k).get()); }},
      {"tapes", [&](std::optional<std::uint64_t> k) { return static_cast<const void*>(source.madeUpPoolTapes(trips, k).get()); }},
      {"lines", [&](std::optional<std::uint64_t> k) { return static_cast<const void*>(source.madeUpLines(trips, k).get()); }},
      {"makers", [&](std::optional<std::uint64_t> k) { return static_cast<const void*>(source.madeUpMakers(trips, k).get()); }},
      {"log", [&](std::optional<std::uint64_t> k) { return static_cast<const void*>(source.madeUpLog(trips, utc, k).get()); }},
  };
  for (const auto& [name, kept] : readings) {
    const void* own = kept(std::nullopt);
    EXPECT_EQ(kept(key), own) << name;
    EXPECT_NE(kept(other), own) << name << ": made afresh under another key";
    EXPECT_EQ(kept(other), kept(other)) << name << ": and kept under it";
  }
  // What is made under a key handed over is what the sample makes up for the trips.
  EXPECT_EQ(unboxed(*source.madeUpPaths(trips, other)), sample.paths(trips));
  EXPECT_EQ(source.madeUpLooks(trips, key), sample.looks(trips));
  EXPECT_EQ(source.madeUpLooks(trips, other), sample.looks(trips));
  expectLogOfPulsesAndNights(*source.madeUpLog(trips, utc, other), source, trips, utc);
}

TEST(SampleSourceReads, PathsTheirTapesReplacedAreKeptNoMoreUnderTheirKeyOnly) {
  // A review tells the source which kept paths its trips' tapes priced in their place; the
  // source leaves those out of what it hands out under that key from then on, and nothing
  // else changes: not the other paths, not a map handed out before, not another key's.
  const auto& sample = todaysSample();
  const SampleSource source(sample);
  const std::vector<RoundTrip> trips = sample_test::todaysTrips();
  const std::uint64_t key = source.readingsKey(trips);
  const auto before = source.madeUpPaths(trips, key);
  ASSERT_GE(before->size(), 3U);
  auto first = before->begin();
  auto third = std::next(first, 2);
  std::vector<const PricePath*> replaced{first->second.get(), third->second.get()};
  std::sort(replaced.begin(), replaced.end());

  const PricePath unknown;
  source.forgetReplacedPaths(key + 1, replaced);
  source.forgetReplacedPaths(key, std::vector<const PricePath*>{&unknown});
  EXPECT_EQ(source.madeUpPaths(trips, key), before) << "nothing to leave out: the very map kept";

  source.forgetReplacedPaths(key, replaced);
  const auto after = source.madeUpPaths(trips, key);
  EXPECT_EQ(after->size(), before->size() - 2);
  EXPECT_FALSE(after->contains(first->first));
  EXPECT_FALSE(after->contains(third->first));
  for (const auto& [id, path] : *after) EXPECT_TRUE(path.sharesWith(before->at(id))) << id;
  EXPECT_EQ(unboxed(*before), sample.paths(trips)) << "the map handed out before";
  EXPECT_EQ(source.madeUpPaths(trips, key), after) << "kept as it is now";
  // Under another key the paths are made whole again, the same whether the tapes of that
  // key were made before them (the paths of trips with a tape are then made last) or not.
  EXPECT_EQ(unboxed(*source.madeUpPaths(trips, key + 1)), sample.paths(trips));
  ASSERT_FALSE(source.madeUpPoolTapes(trips, key + 2)->empty());
  EXPECT_EQ(unboxed(*source.madeUpPaths(trips, key + 2)), sample.paths(trips));
}

TEST(SampleSourceReads, AFailingWalletReadsAsOfflineWhileTheOtherQuestionsStillAnswer) {
  const std::string wallet(Sample::kSolanaWallet);
  const SampleSource source(todaysSample(), {wallet});
  try {
    source.movements(wallet, Network::solana(), std::nullopt, {});
    FAIL() << "the read of a failing wallet answered";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::notConnectedToInternet);
    EXPECT_EQ(SourceError::cause(error), SourceError::Cause::offline);
  }
  EXPECT_TRUE(source.newest(wallet, Network::solana()));
  EXPECT_TRUE(source.status(Network::solana()).available);
  EXPECT_GT(source.movements(std::string(Sample::kBaseWallet), Network::base(), std::nullopt, {}).size(), 0U);
}

class SampleMarketRouting : public ::testing::Test {
 protected:
  const Sample& sample = todaysSample();
  test::FakeClock clock{kToday + 3'600};
  SampleMarket market{std::make_shared<const Sample>(sample), "https://api.dexscreener.com", clock};
  std::string solanaToken = tokenOn(sample, "solana");
  std::string baseToken = tokenOn(sample, "base");

  nlohmann::json pairs(const std::string& url) {
    HttpRequest request;
    request.url = url;
    const auto response = market.send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.headers.empty());
    return nlohmann::json::parse(response.body);
  }

  bool offline(const std::string& url) {
    HttpRequest request;
    request.url = url;
    try {
      market.send(request);
      return false;
    } catch (const TransportError& error) {
      return error.failure() == TransportFailure::notConnectedToInternet;
    }
  }
};

TEST_F(SampleMarketRouting, OnlyTheTokenPairsPathOfTheScreenersHostIsAnswered) {
  ASSERT_FALSE(solanaToken.empty());
  const std::string origin = "https://api.dexscreener.com";
  struct Case {
    const char* name;
    std::string url;
    bool answered;
  };
  const Case cases[] = {
      {"the reader's request", origin + "/tokens/v1/solana/" + solanaToken, true},
      {"doubled and trailing slashes", origin + "//tokens//v1/solana//" + solanaToken + "/", true},
      {"three pieces", origin + "/tokens/v1/solana", false},
      {"five pieces", origin + "/tokens/v1/solana/" + solanaToken + "/more", false},
      {"\"Tokens\"", origin + "/Tokens/v1/solana/" + solanaToken, false},
      {"another version", origin + "/tokens/v2/solana/" + solanaToken, false},
      {"a network outside the catalogue", origin + "/tokens/v1/Solana/" + solanaToken, false},
      {"the pairs endpoint", origin + "/latest/dex/pairs/solana/" + solanaToken, false},
      {"another host", "https://api.geckoterminal.com/tokens/v1/solana/" + solanaToken, false},
      {"a subdomain of the host", "https://x.api.dexscreener.com/tokens/v1/solana/" + solanaToken, false},
      {"an explorer", "https://api.etherscan.io/v2/api?chainid=8453", false},
      {"no URL", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answered) {
      EXPECT_EQ(pairs(c.url).size(), 1u);
    } else {
      EXPECT_TRUE(offline(c.url));
    }
  }
}

TEST_F(SampleMarketRouting, APairCarriesTheSamplesFactsAndTheAddressAsWritten) {
  const auto reply = pairs("https://api.dexscreener.com/tokens/v1/solana/So1ana1Unknown1Token11111111111111111111111," +
                           solanaToken);
  ASSERT_EQ(reply.size(), 1u);
  const auto& pair = reply[0];
  const auto key = "solana:" + solanaToken;
  EXPECT_EQ(pair["baseToken"]["address"], solanaToken);
  EXPECT_EQ(pair["baseToken"]["symbol"], sample.symbols.at(key));
  EXPECT_EQ(pair["pairCreatedAt"].get<double>(), sample.listed.at(key) * 1000);
  EXPECT_EQ(pair["dexId"], "pumpswap");
  EXPECT_EQ(pair["pairAddress"], "pool-" + solanaToken);
  const auto price = parseDecimalText(pair["priceUsd"].get<std::string>());
  ASSERT_TRUE(price);
  EXPECT_EQ(*price, *sample.price(key, clock.now()));  // round-trips exactly
  EXPECT_DOUBLE_EQ(pair["fdv"].get<double>(), *price * 1e9);
  EXPECT_EQ(pair["liquidity"], (nlohmann::json{{"usd", 50000}}));

  // On an EVM network the lookup lower-cases the address, but the pair echoes it as written.
  std::string mixed = baseToken;
  for (std::size_t i = 2; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::toupper(mixed[i]));
  ASSERT_NE(mixed, baseToken);
  const auto evm = pairs("https://api.dexscreener.com/tokens/v1/base/" + mixed);
  ASSERT_EQ(evm.size(), 1u);
  EXPECT_EQ(evm[0]["baseToken"]["address"], mixed);
  EXPECT_EQ(evm[0]["pairAddress"], "pool-" + mixed);
  EXPECT_EQ(evm[0]["dexId"], "uniswap");

  // Unknown tokens and the wrapped coin (the sample lists no native coin) give an empty array.
  EXPECT_EQ(pairs("https://api.dexscreener.com/tokens/v1/base/0x4200000000000000000000000000000000000006"),
            nlohmann::json::array());
}

TEST_F(SampleMarketRouting, RepliesAreWrittenAsTheJsonLibraryWritesThem) {
  // The reply text is written by hand; parsed and written again by the library it must come
  // out the same, members in name order, numbers in the library's digits.
  Sample odd = sample;
  const std::string key = "solana:" + solanaToken;
  const auto replyTo = [&](const std::string& networkID) {
    std::string url = "https://api.dexscreener.com/tokens/v1/" + networkID + "/";
    for (const auto& [priceKey, symbol] : odd.symbols) {
      if (priceKey.starts_with(networkID + ":")) url += priceKey.substr(networkID.size() + 1) + ",";
    }
    const auto answer = SampleMarket::reply(url + "unknown", odd, "api.dexscreener.com", clock.now());
    EXPECT_TRUE(answer);
    return answer ? answer->second : std::string();
  };
  for (const std::string symbol : {"PLAIN", "a \"b\" \\c/ ~\x7F", "tab\there\x01", "caf\xC3\xA9 \xF0\x9F\x9A\x80"}) {
    odd.symbols[key] = symbol;
    for (const auto* network : {"solana", "base"}) {
      SCOPED_TRACE(std::string(network) + " with " + symbol);
      const auto body = replyTo(network);
      const auto parsed = nlohmann::json::parse(body);
      EXPECT_EQ(body, parsed.dump());
      EXPECT_GT(parsed.size(), 1u);
    }
  }
  // A time beyond a double writes as null, as the library writes it.
  odd.listed[key] = 1e306;
  const auto far = nlohmann::json::parse(replyTo("solana"));
  const auto pair = std::find_if(far.begin(), far.end(), [&](const auto& p) { return p["baseToken"]["address"] == solanaToken; });
  ASSERT_NE(pair, far.end());
  EXPECT_TRUE((*pair)["pairCreatedAt"].is_null());
  // A symbol that is not UTF-8 leaves the reply without any pair.
  odd.symbols[key] = "\xFF";
  EXPECT_EQ(replyTo("solana"), "");
  EXPECT_EQ(nlohmann::json::parse(replyTo("base")).dump(), replyTo("base"));
}

TEST_F(SampleMarketRouting, TheTokenReaderReadsTheMadeUpPairs) {
  TokenInfoBook tokens(std::nullopt, std::make_shared<SampleMarket>(std::make_shared<const Sample>(sample),
                                                                    std::string(DexScreener::kDefaultOrigin), clock));
  const AssetID asset = AssetID::token(Network::base(), baseToken);
  const auto names = tokens.names({asset});
  ASSERT_TRUE(names.contains(asset));
  EXPECT_EQ(names.at(asset), sample.symbols.at(asset.priceKey()));
  const auto first = tokens.firstTraded({asset});
  ASSERT_TRUE(first.contains(asset));
  EXPECT_NEAR(first.at(asset), sample.listed.at(asset.priceKey()), 0.001);
}

TEST(SampleMarketBinding, EachTransportAnswersFromItsOwnSampleAndKeepsABoundedLog) {
  test::FakeClock clock{kToday};
  auto today = std::make_shared<const Sample>(todaysSample());
  auto later = std::make_shared<const Sample>(kToday + 40 * sample_test::kDay, Calendar::utc());
  const SampleMarket first(today, "https://api.dexscreener.com", clock);
  const SampleMarket second(later, "https://api.dexscreener.com", clock);
  // The samples of two days share their token addresses but not their listing times.
  const std::string token = tokenOn(*today, "solana");
  const auto key = "solana:" + token;
  ASSERT_TRUE(later->listed.contains(key));
  ASSERT_NE(later->listed.at(key), today->listed.at(key));
  HttpRequest request;
  request.url = "https://api.dexscreener.com/tokens/v1/solana/" + token;
  const auto listedBy = [&](const SampleMarket& market) {
    return nlohmann::json::parse(market.send(request).body).at(0).at("pairCreatedAt").get<double>() / 1000;
  };
  EXPECT_EQ(listedBy(second), later->listed.at(key));
  EXPECT_EQ(listedBy(first), today->listed.at(key));
  EXPECT_EQ(first.asked(), std::vector<std::string>{request.url});
  EXPECT_EQ(second.asked(), std::vector<std::string>{request.url});

  for (std::size_t i = 0; i < SampleMarket::kAskedKept + 10; ++i) {
    request.url = "https://example.invalid/" + std::to_string(i);
    EXPECT_THROW(first.send(request), TransportError);
  }
  const auto asked = first.asked();
  ASSERT_EQ(asked.size(), SampleMarket::kAskedKept);
  EXPECT_EQ(asked.back(), request.url);
  EXPECT_EQ(asked.front(), "https://example.invalid/10");
}

TEST(SampleReviewParts, EveryReaderReachesOnlyTheSamplesMarket) {
  test::FakeClock clock{kToday + 3'600};
  auto sample = std::make_shared<const Sample>(todaysSample());
  const auto parts = SampleReview::make(sample, std::nullopt, {std::string(Sample::kBaseWallet)}, clock);

  ASSERT_EQ(SampleReview::of(parts.sources), sample.get());
  EXPECT_EQ(SampleReview::of(DataSources(EVMSource())), nullptr);
  const auto& standIn = dynamic_cast<const SampleSource&>(parts.sources.source(Network::base()));
  EXPECT_EQ(standIn.failing(), (std::set<std::string, std::less<>>{std::string(Sample::kBaseWallet)}));

  // Every reader shares the one transport, which fails all but the token pairs as offline.
  EXPECT_EQ(parts.sources.solana.session(), parts.market);
  HttpRequest rpc;
  rpc.url = parts.sources.solana.rpcURL();
  EXPECT_THROW(parts.market->send(rpc), TransportError);
  EXPECT_EQ(parts.market->asked(), std::vector<std::string>{rpc.url});

  // Coin and pool prices come from the sample's curves.
  const AssetID sol = AssetID::native(Network::solana());
  const Date at = kToday - 5 * sample_test::kDay;
  EXPECT_EQ(parts.poolPrices->isFixed(), true);
  const auto coins = parts.prices->coins()->series(sol.priceKey(), at, at + 600, 300, {});
  ASSERT_FALSE(coins.empty());
  EXPECT_EQ(coins.front().price, *sample->price(sol.priceKey(), coins.front().time));
  EXPECT_FALSE(parts.prices->cacheURL());
}

}  // namespace
}  // namespace qx
