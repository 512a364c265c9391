/*
 * Checks the pure steps between a trade and its controls, without a service or a file. A closed
 * trip becomes an Ask with rounded times, size and bands; asks are grouped by chain and time into
 * batches; a batch yields the query parameters and turns result rows back into controls. The key
 * text of an ask ties these together, since it drops repeats, orders asks within a batch and
 * indexes the answers.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Records/Field.h"
#include "Reports/Controls.h"
#include "Reports/ReportsTestData.h"

namespace qx {
namespace {

using nlohmann::json;
using Controls::Ask;
using Controls::Control;
using reporttest::trade;

TEST(FieldDuneChain, NamesTheNetworksDuneCovers) {
  std::map<std::string, std::optional<std::string>> names;
  // Runs over Network::all(), so a network added there fails this test until its Dune name, or the
  // lack of one, is listed.
  for (const auto& network : Network::all()) names[network.id()] = Field::duneChain(network);
  EXPECT_EQ(names, (std::map<std::string, std::optional<std::string>>{
                       {"ethereum", "ethereum"}, {"base", "base"}, {"arbitrum", "arbitrum"}, {"optimism", "optimism"},
                       {"polygon", "polygon"}, {"bsc", "bnb"}, {"avalanche", "avalanche_c"}, {"solana", "solana"},
                       {"hyperliquid", std::nullopt}, {"coinbase", std::nullopt}, {"kraken", std::nullopt},
                       {"binance", std::nullopt}}));
  EXPECT_TRUE(Field::isDuneChain("avalanche_c"));
  // The check takes Dune's own names and not network ids: the network "bsc" is called "bnb" there.
  EXPECT_FALSE(Field::isDuneChain("bsc"));
}

TEST(ControlAsk, KeysWriteTheEightFieldsInOrder) {
  // A bound of 0 is written as "0" while an absent bound leaves its place empty, so the two never
  // share a key and the number of separators stays the same.
  EXPECT_EQ((Ask{"solana", 960, 300, 0, 3600, 50, 100, 300}.key()), "solana|960|300|0|3600|50|100|300");
  EXPECT_EQ((Ask{"base", 960, 120, 21600, std::nullopt, std::nullopt, std::nullopt, 1000}.key()), "base|960|120|21600||||1000");
  EXPECT_EQ((Ask{"bnb", -60, 60, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10}.key()), "bnb|-60|60|||||10");
  // The extreme values give the longest numbers a key can hold, 19 digits and a sign, so any fixed
  // room for digits must cover them.
  constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ((Ask{"x", kLeast, kMost, kLeast, kMost, 0, std::nullopt, kLeast}.key()),
            "x|-9223372036854775808|9223372036854775807|-9223372036854775808|9223372036854775807|0||-9223372036854775808");
  // One room written over, a long key first: each key as made alone.
  std::string room = "left over from a longer key|1|2|3|4|5|6|7";
  // The keys run from long to short, so a keyInto that appended, or left the tail of the previous
  // text in place, would show.
  for (const Ask& each : {Ask{"x", kLeast, kMost, kLeast, kMost, 0, std::nullopt, kLeast},
                          Ask{"solana", 960, 300, 0, 3600, 50, 100, 300},
                          Ask{"bnb", -60, 60, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10}}) {
    each.keyInto(room);
    EXPECT_EQ(room, each.key());
  }
  EXPECT_EQ(room, "bnb|-60|60|||||10");
  // The exit is entry plus hold and stops at the largest integer: here the sum would pass it by
  // 55, and signed overflow is undefined in C++.
  EXPECT_EQ((Ask{"base", std::numeric_limits<std::int64_t>::max() - 5, 60, {}, {}, {}, {}, 10}.exit()),
            std::numeric_limits<std::int64_t>::max());

  const Ask ask{"base", 960, 120, 21600, std::nullopt, 5, std::nullopt, 1000};
  const json coded = ask;
  // Absent bounds are left out of the JSON rather than written as null, though null is accepted
  // when reading.
  EXPECT_EQ(coded, (json{{"chain", "base"}, {"entry", 960}, {"hold", 120}, {"ageLo", 21600}, {"lineLo", 5}, {"minUSD", 1000}}));
  EXPECT_EQ(coded.get<Ask>(), ask);
  json withNull = coded;
  withNull["ageHi"] = nullptr;
  EXPECT_EQ(withNull.get<Ask>(), ask);
  for (const char* required : {"chain", "entry", "hold", "minUSD"}) {
    json missing = coded;
    missing.erase(required);
    EXPECT_ANY_THROW(missing.get<Ask>()) << required;
  }
}

TEST(ControlAsk, OfATrip) {
  const Date minute = 1'700'000'040;  // a whole minute
  struct Case {
    const char* name;
    Date buyAt;
    double held;
    std::optional<double> age;
    std::optional<std::int64_t> line;
    bool atLeast;
    double invested;
    Ask ask;
  };
  // Takes the numbers in the order of the Ask fields with the chain fixed, so each row below shows
  // just what the trip should turn into.
  const auto a = [](std::int64_t entry, std::int64_t hold, std::optional<std::int64_t> ageLo,
                    std::optional<std::int64_t> ageHi, std::optional<std::int64_t> lineLo,
                    std::optional<std::int64_t> lineHi, std::int64_t minUSD) {
    return Ask{"solana", entry, hold, ageLo, ageHi, lineLo, lineHi, minUSD};
  };
  const std::int64_t m = 1'700'000'040;
  const Case cases[] = {
      {"held 29 s: one minute", minute, 29, {}, {}, false, 100, a(m, 60, {}, {}, {}, {}, 100)},
      {"held 90 s rounds up", minute, 90, {}, {}, false, 100, a(m, 120, {}, {}, {}, {}, 100)},
      {"held 150 s rounds away from zero", minute, 150, {}, {}, false, 100, a(m, 180, {}, {}, {}, {}, 100)},
      {"a buy 59 s past the minute", minute + 59.9, 600, {}, {}, false, 100, a(m, 600, {}, {}, {}, {}, 100)},
      {"invested 9.99", minute, 60, {}, {}, false, 9.99, a(m, 60, {}, {}, {}, {}, 10)},
      {"invested 250", minute, 60, {}, {}, false, 250, a(m, 60, {}, {}, {}, {}, 300)},
      {"invested 1,449", minute, 60, {}, {}, false, 1449, a(m, 60, {}, {}, {}, {}, 1000)},
      {"invested 1,500", minute, 60, {}, {}, false, 1500, a(m, 60, {}, {}, {}, {}, 2000)},
      {"invested 99.5", minute, 60, {}, {}, false, 99.5, a(m, 60, {}, {}, {}, {}, 100)},
      {"invested exactly 1,000", minute, 60, {}, {}, false, 1000, a(m, 60, {}, {}, {}, {}, 1000)},
      {"invested not a number", minute, 60, {}, {}, false, std::nan(""), a(m, 60, {}, {}, {}, {}, 10)},
      {"a size past the integers saturates", minute, 60, {}, {}, false, 1e300,
       a(m, 60, {}, {}, {}, {}, std::numeric_limits<std::int64_t>::max())},
      {"age 3,599 s, line 49", minute, 60, 3599, 49, false, 100, a(m, 60, 0, 3600, 0, 50, 100)},
      {"line 50", minute, 60, 10, 50, false, 100, a(m, 60, 0, 3600, 50, 100, 100)},
      {"line 2,999", minute, 60, 10, 2999, false, 100, a(m, 60, 0, 3600, 1000, 3000, 100)},
      {"line 3,000", minute, 60, 10, 3000, false, 100, a(m, 60, 0, 3600, 3000, {}, 100)},
      {"line 120 at least", minute, 60, 10, 120, true, 100, a(m, 60, 0, 3600, 100, {}, 100)},
      {"young without a line", minute, 60, 10, {}, false, 100, a(m, 60, 0, 3600, {}, {}, 100)},
      {"age 3,600 s", minute, 60, 3600, 49, false, 100, a(m, 60, 3600, 21600, {}, {}, 100)},
      {"age 21,600 s", minute, 60, 21600, 49, false, 100, a(m, 60, 21600, {}, {}, {}, 100)},
  };
  for (const auto& c : cases) {
    RoundTrip trip = trade("Token", c.buyAt, c.buyAt + c.held);
    trip.invested = c.invested;
    trip.tokenAgeAtEntry = c.age;
    trip.lineAtEntry = c.line;
    trip.lineAtLeast = c.atLeast;
    EXPECT_EQ(Controls::ask(trip), c.ask) << c.name;
  }

  // The earliest buy counts; among equal times the first in fill order.
  RoundTrip twoBuys = trade("Token", minute + 300, minute + 900);
  Fill early = twoBuys.fills[0];
  // The earlier buy is appended behind the later one, so only a search by time finds it. Its 61
  // seconds past the minute are cut down to 60.
  early.time = minute + 61;
  twoBuys.fills.push_back(early);
  EXPECT_EQ(Controls::ask(twoBuys)->entry, m + 60);
}

TEST(ControlAsk, NoneForTradesWithoutComparableControls) {
  // Each case starts from this trip and changes what its name says. The last check confirms that
  // the unchanged trip does get an ask, so a refusal comes from the change.
  const auto base = [] { return trade("Token", 1'700'000'000, 1'700'000'600); };
  std::vector<std::pair<const char*, RoundTrip>> cases;
  RoundTrip open = base();
  open.closedAt.reset();
  cases.emplace_back("open", open);
  RoundTrip received = base();
  received.fills.edit()[0].side = Fill::Side::received;
  cases.emplace_back("received, never bought", received);
  cases.emplace_back("a stablecoin", trade(*Network::base().stablecoins().begin(), 1'700'000'000, 1'700'000'600, 100, 110, 0,
                                          Network::base()));
  cases.emplace_back("the network's coin", trade("native", 1'700'000'000, 1'700'000'600));
  cases.emplace_back("no Dune chain", trade("PURR/USDC", 1'700'000'000, 1'700'000'600, 100, 110, 0, Network::hyperliquid()));
  RoundTrip transferred = base();
  transferred.basisFromTransfer = true;
  cases.emplace_back("basis from a transfer", transferred);
  // A hold of zero gives no ask at all; the minimum of one minute applies only to trades held for
  // some time.
  cases.emplace_back("closed when opened", trade("Token", 1'700'000'000, 1'700'000'000));
  // A 64-bit integer ends near 9.2e18, so 1e30 seconds cannot become an entry, and the trade is
  // refused instead of converted.
  RoundTrip farFuture = trade("Token", 1e30, 1e30 + 60);
  cases.emplace_back("a time beyond the integers", farFuture);
  for (const auto& [name, trip] : cases) EXPECT_EQ(Controls::ask(trip), std::nullopt) << name;
  EXPECT_TRUE(Controls::ask(base()));
}

std::vector<Ask> asksAt(const std::string& chain, std::vector<std::int64_t> entries, std::int64_t hold = 60) {
  std::vector<Ask> asks;
  for (auto entry : entries) asks.push_back(Ask{chain, entry, hold, {}, {}, {}, {}, 100});
  return asks;
}

TEST(ControlBatches, HoldFiftyAsksWithinTwoDaysNewestFirst) {
  // 51 asks in one minute, told apart by size 1 to 51: a batch of the 50 smallest keys in
  // text order, then one.
  std::vector<Ask> sameMinute;
  // The asks differ only in minUSD, the end of the key, and keys compare as text: 1, 10, 11 and so
  // on up to 8, then 9. That leaves 9, not 51, for the second batch.
  for (int i = 1; i <= 51; ++i) sameMinute.push_back(Ask{"base", 960, 60, {}, {}, {}, {}, i});
  sameMinute.push_back(sameMinute[3]);  // a repeat is dropped
  const auto full = Controls::batches(sameMinute);
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].asks.size(), 50u);
  EXPECT_EQ(full[1].asks.size(), 1u);
  EXPECT_EQ(full[1].asks[0].minUSD, 9) << "\"9\" ends the largest key text";
  EXPECT_EQ(full[0].asks[0].minUSD, 1);
  EXPECT_EQ(full[0].asks[1].minUSD, 10);

  // Entries exactly two days apart share a batch; a minute more and they do not.
  EXPECT_EQ(Controls::batches(asksAt("base", {0, 172'800})).size(), 1u);
  EXPECT_EQ(Controls::batches(asksAt("base", {0, 172'860})).size(), 2u);
  // Close entries whose exits lie further apart than two days split too.
  auto spread = asksAt("base", {0});
  // The entries are 60 seconds apart, but this ask exits at 172,920 and the other at 60, a gap of
  // 172,860 and so one minute too wide.
  spread.push_back(Ask{"base", 60, 172'860, {}, {}, {}, {}, 100});
  EXPECT_EQ(Controls::batches(spread).size(), 2u);

  // Chains never share a batch; equal latest entries put "solana" first.
  auto mixed = asksAt("base", {1000, 2000});
  for (const auto& ask : asksAt("solana", {500, 2000})) mixed.push_back(ask);
  for (const auto& ask : asksAt("bnb", {400'000})) mixed.push_back(ask);
  const auto ordered = Controls::batches(mixed);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].chain, "bnb");
  EXPECT_EQ(ordered[1].chain, "solana");
  EXPECT_EQ(ordered[2].chain, "base");
  // The windows use the first and last entry, 1000 and 2000, and the exits 60 seconds later, 1060
  // and 2060.
  EXPECT_EQ((std::tuple{ordered[2].lo, ordered[2].hi, ordered[2].lo2, ordered[2].hi2}),
            (std::tuple{1000 - 25'200, 2000 + 600, 1060 - 600, 2060 + 600}));
}

TEST(ControlBatches, ParametersNameEveryAskByItsPosition) {
  const auto batch = Controls::Batch::make("solana", {Ask{"solana", 960, 300, 0, 3600, 50, 100, 300},
                                                      Ask{"solana", 3600, 600, 21600, {}, {}, {}, 1000}});
  ASSERT_TRUE(batch);
  // The entries are 960 and 3600 and the exits 1260 and 4200, so lo is 960 - 25,200 = -24,240 and
  // lo2 is 1260 - 600 = 660. A negative bound is passed on, not raised to zero.
  EXPECT_EQ(batch->parameters("ev"), (std::map<std::string, std::string>{{"chain", "solana"},
                                                                          {"asks", "0|960|300|0|3600|50|100|300;1|3600|600|21600||||1000"},
                                                                          {"lo", "-24240"},
                                                                          {"hi", "4200"},
                                                                          {"lo2", "660"},
                                                                          {"hi2", "4800"},
                                                                          {"per_ask", "30"},
                                                                          {"seed", "ev"}}));
  // A batch needs at least one ask, as its windows come from the first and last of them.
  EXPECT_EQ(Controls::Batch::make("solana", {}), std::nullopt);
}

TEST(ControlBatches, ResultRowsBecomeControlsPerAsk) {
  // The last two asks are equal, so five positions share four keys.
  const auto batch = *Controls::Batch::make(
      "base", {Ask{"base", 960, 60, {}, {}, {}, {}, 10}, Ask{"base", 960, 60, {}, {}, {}, {}, 20},
               Ask{"base", 960, 60, {}, {}, {}, {}, 30}, Ask{"base", 960, 60, {}, {}, {}, {}, 40},
               Ask{"base", 960, 60, {}, {}, {}, {}, 40}});
  // A key may be a number, cut down to a whole one (2.9 reads as 2), or numeric text without
  // spaces, and must lie from 0 to 4 here. A row also needs a text token and an entry price above
  // 0. If any of that fails, the row is skipped; a bad, null or zero exit price only leaves the
  // exit empty.
  const std::vector<json> rows{
      {{"key", 2.9}, {"token", "0xb"}, {"entry_price", 2}, {"exit_price", 3}, {"other", true}},
      {{"key", "3"}, {"token", "0xa"}, {"entry_price", "1.5"}, {"exit_price", 0}},
      {{"key", 2}, {"token", "0xa"}, {"entry_price", 1}, {"exit_price", nullptr}},
      {{"key", 2}, {"token", "0xb"}, {"entry_price", 5}},
      {{"key", -1}, {"token", "0xc"}, {"entry_price", 1}},
      {{"key", 5}, {"token", "0xc"}, {"entry_price", 1}},  // a position equal to the number of asks
      {{"key", " 1"}, {"token", "0xc"}, {"entry_price", 1}},
      {{"key", 1e300}, {"token", "0xc"}, {"entry_price", 1}},
      {{"token", "0xc"}, {"entry_price", 1}},
      {{"key", 1}, {"token", 7}, {"entry_price", 1}},
      {{"key", 1}, {"token", "0xc"}, {"entry_price", 0}},
      {{"key", 1}, {"token", "0xc"}, {"entry_price", "1 "}},
      {{"key", 1}, {"token", "0xd"}, {"entry_price", "2e-3"}, {"exit_price", "x"}},
      json::array({1, 2}),
  };
  const auto found = batch.controls(rows);
  // Controls are ordered by token and not by arrival: for ask 2 the rows came as 0xb, 0xa, 0xb.
  // Ask 0 got no rows and still has an entry.
  EXPECT_EQ(found, (Controls::Map{
                       {batch.asks[0].key(), {}},
                       {batch.asks[1].key(), {Control{"0xd", 0.002, std::nullopt}}},
                       {batch.asks[2].key(), {Control{"0xa", 1, std::nullopt}, Control{"0xb", 2, 3}, Control{"0xb", 5, std::nullopt}}},
                       {batch.asks[3].key(), {Control{"0xa", 1.5, std::nullopt}}},
                   }));
  // Even without rows each key gets an empty list, which is how a ControlBook can tell an ask
  // answered with nothing from one still missing.
  EXPECT_EQ(batch.controls({}).size(), 4u);
  // This control's exit price of 0 was dropped, so it has no exit, and quiet() holds for it.
  EXPECT_TRUE(found.at(batch.asks[3].key())[0].quiet());
}

}  // namespace
}  // namespace qx
