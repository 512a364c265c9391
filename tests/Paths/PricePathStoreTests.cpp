// The price path store: its cache file, which trips are read, what load returns and the
// texts of describe.

#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/AtomicFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "Paths/PathFixtures.h"
#include "Prices/PriceFixtures.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {
namespace price_path_store_tests {  // the file's own names, apart from its folder's in the unity build

using test::evmAddress;
using test::FixtureReply;
using test::json;
using test::kNow;
using test::PathRig;
using test::tripOf;

AssetID eth(int i) { return AssetID::token(Network::ethereum(), evmAddress(i)); }

// The cache file holds dates in reference seconds and not in Unix time, so expected values must
// pass through the same conversion as the store's.
double ref(Date date) { return referenceSecondsFromDate(date); }

json samplesJSON(const std::vector<PricePath::Sample>& samples) {
  json out = json::array();
  for (const auto& s : samples) out.push_back({{"time", ref(s.time)}, {"price", s.price}});
  return out;
}

/// An entry of the cache file as another program would have written it.
json entryJSON(const RoundTrip& trip, Date fetchedAt, std::optional<std::string> source,
               const std::vector<PricePath::Sample>& samples, std::optional<std::string> note = std::nullopt,
               std::optional<double> period = 900) {
  // The trip must be closed, since its close is dereferenced. A missing source, period or note is
  // left out of the object instead of being written as null, as the store does with a missing
  // note.
  json out{{"closedAt", ref(*trip.closedAt)}, {"fetchedAt", ref(fetchedAt)}, {"samples", samplesJSON(samples)}};
  if (source) out["source"] = *source;
  if (period) out["period"] = *period;
  if (note) out["note"] = *note;
  return out;
}

void writeFile(const std::filesystem::path& path, const json& contents) { AtomicFile::write(path, contents.dump()); }

// A file that cannot be read gives an empty text, so a comparison with expected contents fails
// without throwing.
std::string readFile(const std::filesystem::path& path) { return AtomicFile::read(path).value_or(""); }

/// 100 trips of an hour, closed a day apart before kNow, newest first.
std::vector<RoundTrip> dailyTrips(int count) {
  std::vector<RoundTrip> trips;
  // Trip i opens i + 1 days before kNow and closes an hour later, so the last one is the oldest.
  // Each has its own token address, which keeps the trips apart.
  for (int i = 0; i < count; ++i) trips.push_back(tripOf(eth(i + 1), kNow - 86'400.0 * (i + 1), 3600));
  return trips;
}

// With no budget, load serves what the file holds and reports the rest as pending. It sends no
// request, calls no progress callback and leaves the file byte for byte as it was.
TEST(PricePathStore, AZeroBudgetAnswersFromTheCacheAlone) {
  PathRig rig;
  const auto cached = tripOf(eth(1), kNow - 86'400, 9900);
  const auto unread = tripOf(eth(2), kNow - 86'400, 9900);
  writeFile(rig.file(), {{"entries", {{cached.id(), entryJSON(cached, kNow - 3600, "geckoterminal", test::linearSamples(cached, 900))}}},
                         {"pools", json::object()}});
  const std::string before = readFile(rig.file());
  auto store = rig.store(rig.file());
  test::FakeCoins coins;

  int progressCalls = 0;
  const auto loaded = store->load(std::vector<RoundTrip>{cached, unread}, coins, 0, nullptr, [&](int, int) { ++progressCalls; });
  EXPECT_EQ(loaded.paths.size(), 1u);
  ASSERT_TRUE(loaded.paths.contains(cached.id()));
  EXPECT_EQ(loaded.paths.at(cached.id()).returns.back(), 0.2);
  EXPECT_EQ(loaded.pending, 1);
  EXPECT_TRUE(rig.server.requests().empty());
  EXPECT_EQ(readFile(rig.file()), before);
  EXPECT_EQ(progressCalls, 0);
  EXPECT_EQ(store->describe(unread), "not read");
}

// An entry that gives no path may only have been read too early. It is tried again if it was
// fetched soon after the close, its samples stop short of the close, and some time has passed
// since. The rows place the limits between one and three days after the close, and between 50
// minutes and two hours since the read.
TEST(PricePathStore, AnUnusableEntryIsReadAgainOnlyWhileFreshAndShort) {
  struct Row {
    const char* name;
    double readAfterClose;  // fetchedAt − closedAt
    double readAgo;         // now − fetchedAt
    bool reachesClose;      // a sample at the close
    // Since the budget is 0, this tells whether the store would read the trip, without any
    // request: 1 for another read, 0 for leaving the entry as it is.
    int pending;
  };
  const std::vector<Row> rows{
      {"read a day after the close, two hours ago", 86'400, 7200, false, 1},
      {"read a day after the close, 50 minutes ago", 86'400, 3000, false, 0},
      {"read three days after the close", 3 * 86'400, 7200, false, 0},
      {"samples that reach the close", 86'400, 7200, true, 0},
  };
  for (const auto& row : rows) {
    PathRig rig;
    // Worked backwards from now. In the first row the read was 7200 seconds ago, the close 86,400
    // before that and the open another 9900 earlier, so the trip opened 103,500 seconds before
    // kNow.
    const auto trip = tripOf(eth(1), kNow - row.readAgo - row.readAfterClose - 9900, 9900);
    std::vector<PricePath::Sample> samples{{trip.openedAt + 100, 1.0}, {trip.openedAt + 200, 1.0}};
    if (row.reachesClose) samples.push_back({*trip.closedAt, 1.2});
    writeFile(rig.file(), {{"entries", {{trip.id(), entryJSON(trip, *trip.closedAt + row.readAfterClose, "geckoterminal", samples)}}},
                           {"pools", json::object()}});
    test::FakeCoins coins;
    EXPECT_EQ(rig.store(rig.file())->load(std::vector<RoundTrip>{trip}, coins, 0).pending, row.pending) << row.name;
  }

  // Never read: a hold of 180 seconds; always: an entry read for an earlier close.
  PathRig rig;
  const auto moved = tripOf(eth(2), kNow - 86'400, 9900);
  auto earlier = moved;
  earlier.closedAt = *moved.closedAt - 600;
  // Stored under the moved trip's id but with a close 600 seconds earlier. The entry is complete
  // and only a minute old, so nothing but the differing close can make the store set it aside.
  writeFile(rig.file(), {{"entries", {{moved.id(), entryJSON(earlier, kNow - 60, "geckoterminal", test::linearSamples(earlier, 900))}}},
                         {"pools", json::object()}});
  test::FakeCoins coins;
  auto store = rig.store(rig.file());
  const auto loaded = store->load(std::vector<RoundTrip>{tripOf(eth(3), kNow - 86'400, 180), moved}, coins, 0);
  // Only the moved trip is pending. The one held for 180 seconds is too short for prices a minute
  // apart and is not counted as waiting.
  EXPECT_EQ(loaded.pending, 1);
  EXPECT_TRUE(loaded.paths.empty());
  EXPECT_EQ(store->describe(moved), "not read");
}

// The limit is checked on both sides: at 400 trips the oldest is merely unread, at 401 it drops
// out and gets its own reason. The pending count stays at 400 because a trip beyond the limit is
// not waiting for a read.
TEST(PricePathStore, OnlyTheNewestFourHundredTripsAreRead) {
  test::LocaleScope locale;
  for (int count : {400, 401}) {
    PathRig rig;
    const auto trips = dailyTrips(count);
    const RoundTrip& oldest = trips.back();
    test::FakeCoins coins;
    auto store = rig.store();
    const auto loaded = store->load(trips, coins, 0);
    EXPECT_EQ(loaded.pending, 400) << count;
    EXPECT_EQ(store->describe(oldest), count == 401 ? "not in the last 400 trades" : "not read");
    EXPECT_EQ(store->unfetched().size(), count == 401 ? 1u : 0u);
  }

  // The cap holds back reading, not serving: a path read earlier stays with its trip.
  PathRig rig;
  auto trips = dailyTrips(401);
  const RoundTrip oldest = trips.back();
  writeFile(rig.file(), {{"entries", {{oldest.id(), entryJSON(oldest, kNow - 60, "chainlink", test::linearSamples(oldest, 300), std::nullopt, 300)}}},
                         {"pools", json::object()}});
  test::FakeCoins coins;
  auto store = rig.store(rig.file());
  const auto loaded = store->load(trips, coins, 0);
  EXPECT_TRUE(loaded.paths.contains(oldest.id()));
  // The file holds 15 samples, from 300 seconds before the open to 300 after the close. The path
  // uses those from open to close: 3600 / 300 + 1 = 13.
  EXPECT_EQ(store->describe(oldest), "Chainlink, 13 samples at intervals of 5 minutes");
}

TEST(PricePathStore, DescribeTellsWhereAPathCameFromOrWhyThereIsNone) {
  test::LocaleScope locale;
  PathRig rig;
  const auto usable = tripOf(AssetID{Network::hyperliquid(), "@107"}, kNow - 86'400, 9900);
  const auto sparse = tripOf(eth(2), kNow - 86'400, 5400);
  const auto noted = tripOf(eth(3), kNow - 86'400, 5400);
  const auto empty = tripOf(eth(4), kNow - 86'400, 5400);
  // Samples every 900 seconds from the open: ten inside the hold, twelve on the path.
  std::vector<PricePath::Sample> hourly;
  // The spacing is 900 seconds, which the text reports as 15 minutes. Sample 11 falls exactly on
  // the close, 11 × 900 = 9900, and its price matches the trip's return of 0.2.
  for (int i = 0; i <= 11; ++i) hourly.push_back({usable.openedAt + 900.0 * i, 1 + 0.2 * 900 * i / 9900});
  writeFile(rig.file(), {{"entries",
                          {{usable.id(), entryJSON(usable, kNow - 60, "hyperliquid", hourly)},
                           {sparse.id(), entryJSON(sparse, kNow - 60, "geckoterminal",
                                                   {{sparse.openedAt + 600, 1}, {sparse.openedAt + 1200, 1}, {sparse.openedAt + 1800, 1}})},
                           {noted.id(), entryJSON(noted, kNow - 60, std::nullopt, {}, "no candles", std::nullopt)},
                           {empty.id(), entryJSON(empty, kNow - 60, std::nullopt, {}, std::nullopt, std::nullopt)}}},
                         {"pools", json::object()}});
  auto store = rig.store(rig.file());

  // Without a close there is no hold to measure, so this trip must be recognised before anything
  // is computed from its times. A trip that has a close but ended by a transfer gets the same
  // answer.
  auto open = tripOf(eth(5), kNow - 86'400, 3600);
  open.closedAt.reset();
  auto transferred = tripOf(eth(6), kNow - 86'400, 3600);
  transferred.endedByTransfer = true;
  // The cases cover the order of the answers: first whether the trip counts and is held long
  // enough, then its entry. An entry without samples gives its note, or "not found" if it has
  // none; no entry at all gives "not read". Nothing is fetched, so describe works from the file
  // alone.
  const std::vector<std::pair<RoundTrip, std::string>> cases{
      {open, "not a counted trade"},
      {transferred, "not a counted trade"},
      {tripOf(eth(7), kNow - 86'400, 180), "held 3 minutes, prices are a minute apart"},
      {usable, "Hyperliquid, 12 samples at intervals of 15 minutes"},
      {sparse, "3 samples in 1.5 hours"},
      {noted, "no candles"},
      {empty, "not found"},
      {tripOf(eth(8), kNow - 86'400, 3600), "not read"},
  };
  for (const auto& [trip, text] : cases) EXPECT_EQ(store->describe(trip), text) << trip.id();
}

TEST(PricePathStore, SavesMergeByFetchTimeAndReadBack) {
  PathRig rig;
  const auto trip = tripOf(AssetID{Network::hyperliquid(), "@107"}, kNow - 86'400, 3600);
  const auto candles = [&](int count) {
    json out = json::array();
    // Cast to whole seconds first and then multiplied, so the times are exact milliseconds one
    // minute apart. The number of candles marks which read an entry came from.
    for (int i = 0; i < count; ++i) out.push_back({{"t", static_cast<std::int64_t>(trip.openedAt + 60.0 * i) * 1000}, {"c", "1.5"}});
    return FixtureReply::json(out.dump());
  };
  // The replies are handed out in the order of the requests, so the first store gets 3 candles,
  // the second 5 and the third 7. Changing the order of the fetches below changes the expected
  // counts.
  rig.server.script("/info", {candles(3), candles(5), candles(7)});
  test::FakeCoins coins;

  // Two programs over one file; the second reads later.
  auto first = rig.store(rig.file());
  auto second = rig.store(rig.file());
  first->fetch({trip}, coins, 90);
  rig.clock.advance(10);
  second->fetch({trip}, coins, 90);
  second->save();
  first->save();  // its older read gives way to the file's newer one
  EXPECT_EQ(rig.store(rig.file())->entries().at(trip.id()).samples.size(), 5u);
  // Saving merges in both directions: the store that lost also takes the file's newer entry into
  // memory.
  EXPECT_EQ(first->entries().at(trip.id()).samples.size(), 5u);

  // With equal fetch times the saving program keeps its own read.
  auto third = rig.store(rig.file());
  third->fetch({trip}, coins, 90);  // seven candles, read at the same instant as the file's five
  third->save();
  EXPECT_EQ(rig.store(rig.file())->entries().at(trip.id()).samples.size(), 7u);

  // A whole round trip keeps every field, pools included.
  PathRig other;
  auto store = other.store(other.file());
  TokenInfo info;
  info.supplyAt = kNow - 5;
  // Mixed case and missing values on purpose. The EVM address comes back in lower case, a missing
  // creation time stays missing and a missing reserve becomes 0.
  info.pools = {{"0xAbC1", "uniswap", kNow - 86'400, 2500.5}, {"0xabc2", "uniswap", std::nullopt, std::nullopt}};
  store->seed({{eth(9), info}});
  other.server.reply("/info", candles(4));
  store->fetch({trip}, coins, 90);
  store->save();
  auto reread = other.store(other.file());
  EXPECT_EQ(reread->entries(), store->entries());
  EXPECT_EQ(reread->pools(), store->pools());
  EXPECT_EQ(reread->pools().at(eth(9).priceKey()),
            (PricePaths::PoolList{kNow - 5, {{"0xabc1", kNow - 86'400, 2500.5}, {"0xabc2", std::nullopt, 0}}, false}));
  const json written = json::parse(readFile(other.file()));
  EXPECT_EQ(written["entries"][trip.id()]["source"], "hyperliquid");
  EXPECT_EQ(written["entries"][trip.id()]["fetchedAt"], ref(kNow));
  EXPECT_FALSE(written["entries"][trip.id()].contains("note"));
  EXPECT_EQ(written["pools"][eth(9).priceKey()]["complete"], false);
}

TEST(PricePathStore, AFileThatDoesNotReadStartsEmptyAndIsKeptAsideOnSave) {
  const auto trip = tripOf(eth(1), kNow - 86'400, 3600);
  const auto older = tripOf(eth(2), kNow - 86'400, 3600);
  // The first entry names a source the store does not know. It alone is skipped; the other, with
  // just a note, still decodes.
  const json entries{{trip.id(), entryJSON(trip, kNow - 60, "defillama", test::linearSamples(trip, 60))},
                     {older.id(), entryJSON(older, kNow - 60, std::nullopt, {}, "not found", std::nullopt)}};
  {
    PathRig rig;
    writeFile(rig.file(), {{"entries", entries}, {"pools", json::object()}});
    const auto kept = rig.store(rig.file())->entries();
    EXPECT_FALSE(kept.contains(trip.id()));
    EXPECT_TRUE(kept.contains(older.id()));
  }
  // A file that is not the store's object as a whole does not read.
  for (const json& bad : {json{{"entries", entries}}, json{{"entries", entries}, {"pools", json::array()}},
                          json::array({entries})}) {
    PathRig rig;
    writeFile(rig.file(), bad);
    auto store = rig.store(rig.file());
    EXPECT_TRUE(store->entries().empty()) << bad.dump();
    // An empty candle list still makes an entry with a note, which gives the save below something
    // new to write.
    rig.server.reply("/info", FixtureReply::json("[]"));
    test::FakeCoins coins;
    store->fetch({tripOf(AssetID{Network::hyperliquid(), "@1"}, kNow - 86'400, 3600)}, coins, 90);
    store->save();
    // Just the new entry. The two from the bad file are not rescued, although the second would
    // decode by itself; they live on in the file kept aside.
    EXPECT_EQ(json::parse(readFile(rig.file())).at("entries").size(), 1u);
    EXPECT_EQ(json::parse(readFile(rig.file().string() + ".unreadable")), bad);
  }
}

// Decoding goes entry by entry, so one the store cannot read is not served but is carried along as
// raw JSON. This covers an unknown source, a pool list with a wrong type and an unknown member at
// the top level. The exception is a trip that has been read anew: its fresh entry takes the place
// of the damaged one.
TEST(PricePathStore, WhatThisBuildCannotReadIsKeptThroughRewrites) {
  PathRig rig;
  const auto kept = tripOf(eth(1), kNow - 86'400, 3600);
  const auto newer = tripOf(eth(2), kNow - 86'400, 3600);
  const auto reread = tripOf(AssetID{Network::hyperliquid(), "@1"}, kNow - 86'400, 3600);
  json newerEntry = entryJSON(newer, kNow - 60, "coingecko", test::linearSamples(newer, 60));
  newerEntry["venue"] = "a newer build's member";
  json damagedEntry = entryJSON(reread, kNow - 60, "hyperliquid", {});
  damagedEntry["samples"] = "none";
  const json newerPools{{"fetchedAt", ref(kNow)}, {"pools", json::array()}, {"complete", "partly"}};
  const json windows{{"w1", {1, 2, 3}}};
  writeFile(rig.file(), {{"entries",
                          {{kept.id(), entryJSON(kept, kNow - 60, "geckoterminal", test::linearSamples(kept, 60))},
                           {newer.id(), newerEntry},
                           {reread.id(), damagedEntry}}},
                         {"pools", {{eth(7).priceKey(), newerPools}}},
                         {"windows", windows}});
  auto store = rig.store(rig.file());
  EXPECT_EQ(store->entries().size(), 1u) << "only what decodes is served";

  // A read of the trip whose entry was damaged replaces that entry; what this build cannot
  // read stays as it was written.
  rig.server.reply("/info", FixtureReply::json("[]"));
  test::FakeCoins coins;
  store->fetch({reread}, coins, 90);
  store->save();
  const json written = json::parse(readFile(rig.file()));
  EXPECT_EQ(written.at("entries").at(newer.id()), newerEntry);
  EXPECT_EQ(written.at("entries").at(reread.id()).at("fetchedAt"), ref(kNow));
  EXPECT_TRUE(written.at("entries").contains(kept.id()));
  EXPECT_EQ(written.at("pools").at(eth(7).priceKey()), newerPools);
  EXPECT_EQ(written.at("windows"), windows);
  // Setting the file aside is for a file that fails as a whole. Here the outer object is sound, so
  // it is rewritten in place.
  EXPECT_FALSE(std::filesystem::exists(rig.file().string() + ".unreadable"));
  // Two of the three entries decode now: the one that always did and the one read again. The newer
  // one is in the file but still not served.
  EXPECT_EQ(rig.store(rig.file())->entries().size(), 2u);
}

TEST(PricePathStore, AStoreWithNothingNewWritesNothing) {
  PathRig rig;
  const auto kept = tripOf(eth(1), kNow - 86'400, 3600);
  // Written as another program, or a newer build, would write it: spacing and a member
  // this build does not know that a rewrite would change or drop.
  const std::string text = "{ \"entries\": " +
                           json{{kept.id(), entryJSON(kept, kNow - 60, "geckoterminal", test::linearSamples(kept, 60))}}.dump() +
                           ", \"pools\": {}, \"windows\": [1] }";
  AtomicFile::write(rig.file(), text);
  auto store = rig.store(rig.file());
  // Saving before anything has been read or seeded must leave the file alone too.
  store->save();
  test::FakeCoins coins;
  // The budget is 90 here, so it is the cached path and not an empty budget that keeps the store
  // from reading.
  EXPECT_EQ(store->load(std::vector<RoundTrip>{kept}, coins, 90).paths.size(), 1u) << "served from the cache, nothing read";
  store->seed({{eth(1), TokenInfo{}}});  // no pools: nothing to keep
  store->save();
  // Compared as text and not as JSON, because a rewrite of equal contents would already change the
  // spacing.
  EXPECT_EQ(readFile(rig.file()), text);
}

TEST(PricePathStore, AFailedWriteIsNotedOnceUntilAWriteGoesThrough) {
  PathRig rig;
  SystemLogMemory system;
  // Declared ahead of the store, which is given a plain pointer to it, so that the log is
  // destroyed after the store. Its own file lies outside the blocked folder and can still be
  // written.
  ProblemLog problems(rig.dir / "problems.json", system);
  test::blockFolder(rig.dir / "Quarvenix");
  auto store = rig.store(rig.file(), &problems);
  const auto info = [](const std::string& pool) {
    TokenInfo facts;
    facts.pools = {{pool, "uniswap", std::nullopt, 10.0}};
    return facts;
  };
  store->seed({{eth(1), info("0xaaa1")}});
  store->save();
  store->seed({{eth(2), info("0xaaa2")}});
  store->save();
  EXPECT_EQ(test::notedProblems(system, "paths"), 1u) << "the same failure again is not noted again";
  const auto entries = problems.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].message.find("could not be written"), std::string::npos) << entries[0].message;

  // What could not be written is still news: the next save that can write carries it.
  std::filesystem::remove(rig.dir / "Quarvenix");
  // Nothing is seeded between the failures and this save. Both pools reach the file only because a
  // failed save leaves the store's changes marked as unsaved.
  store->save();
  EXPECT_EQ(rig.store(rig.file())->pools().size(), 2u);
  test::blockFolder(rig.dir / "Quarvenix");
  store->seed({{eth(3), info("0xaaa3")}});
  store->save();
  EXPECT_EQ(test::notedProblems(system, "paths"), 2u) << "after a good write a failure is news again";
}

TEST(PricePathStore, SeedKeepsTokenFactsPoolsUnlessANewerListIsHeld) {
  PathRig rig;
  auto store = rig.store();
  // Solana addresses are case sensitive, so this mint and its pool must keep their letters, while
  // the EVM pool below is put in lower case.
  const std::string mint = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";
  const auto facts = [](std::string pool, std::optional<Date> at) {
    TokenInfo info;
    info.supplyAt = at;
    info.pools = {{std::move(pool), "raydium", std::nullopt, 10.0}};
    return info;
  };
  store->seed({{AssetID::token(Network::solana(), mint), facts("PoolMixedCase9", kNow - 100)},
               {eth(1), facts("0xPOOLABC", std::nullopt)},
               {AssetID{Network::hyperliquid(), "@107"}, facts("0xabc", kNow)},
               {eth(2), TokenInfo{}}});
  auto pools = store->pools();
  // Two of the four are kept: the Hyperliquid asset has no use for a pool list, and empty token
  // facts bring none. The list without a time of its own is dated by the store's clock, which is
  // why it shows kNow.
  EXPECT_EQ(pools.size(), 2u);
  EXPECT_EQ(pools.at(AssetID::token(Network::solana(), mint).priceKey()), (PricePaths::PoolList{kNow - 100, {{"PoolMixedCase9", std::nullopt, 10}}, false}));
  EXPECT_EQ(pools.at(eth(1).priceKey()), (PricePaths::PoolList{kNow, {{"0xpoolabc", std::nullopt, 10}}, false}));

  // A list at least as new stays; an older one is replaced.
  store->seed({{AssetID::token(Network::solana(), mint), facts("Other", kNow - 100)}, {eth(1), facts("0xdef", kNow + 1)}});
  pools = store->pools();
  EXPECT_EQ(pools.at(AssetID::token(Network::solana(), mint).priceKey()).pools[0].address, "PoolMixedCase9");
  EXPECT_EQ(pools.at(eth(1).priceKey()).pools[0].address, "0xdef");
}

// The result has three states: samples, an empty list for a query that was answered with nothing,
// and no key at all for one the budget did not reach. Callers must tell the last two apart, since
// only the missing ones are worth asking again.
TEST(PricePathStore, RawSamplesAnswerForWhatTheReaderReached) {
  PathRig rig;
  const auto facts = [](const std::string& pool) {
    TokenInfo info;
    info.supplyAt = kNow;
    info.pools = {{pool, "uniswap", std::nullopt, 10.0}};
    return info;
  };
  const Date from = kNow - 86'400;
  rig.server.reply(PathRig::candlesPath(evmAddress(0xa1)), FixtureReply::json(test::candlesReply(test::flatRows(from + 600, from + 1200, 60))));
  rig.server.reply(PathRig::candlesPath(evmAddress(0xa2)), FixtureReply::json("{}", 404));
  auto store = rig.store();
  // The third token has a pool but no candle reply, as its query should run out of budget before a
  // request is made. The rig's sleeper moves the monotonic clock, so the limit of 1.5 seconds
  // passes without real waiting.
  store->seed({{eth(1), facts(evmAddress(0xa1))}, {eth(2), facts(evmAddress(0xa2))}, {eth(3), facts(evmAddress(0xa3))}});
  // Newest first: found at 1000, refused at 1001; the third cannot start before 1001.5.
  const auto samples = store->rawSamples({{"old", eth(3), from - 7200, from - 3600},
                                          {"found", eth(1), from, from + 3600},
                                          {"twin", eth(1), from, from + 1800},
                                          {"refused", eth(2), from - 600, from + 3600},
                                          {"coin", AssetID::native(Network::ethereum()), from, from + 3600}},
                                         1.5);
  // "old" and "twin" are missing. The twin has the same token and start as "found" but is not
  // answered from that query's candles.
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples.at("found").size(), 12u);
  EXPECT_TRUE(samples.at("refused").empty());
  // A native coin has no token pool to read, so it is answered with an empty list and takes none
  // of the request budget.
  EXPECT_TRUE(samples.at("coin").empty());
  // Raw samples go to the caller alone. No entry or reason is recorded, so these queries cannot
  // change what load or describe say about a trip.
  EXPECT_TRUE(store->entries().empty());
  EXPECT_TRUE(store->unfetched().empty());
}

}  // namespace price_path_store_tests
}  // namespace
}  // namespace qx
