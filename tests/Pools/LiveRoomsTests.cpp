#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "PoolTestData.h"
#include "Pools/PoolBook.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace pooltest;
using test::FakeSolanaNode;

constexpr Date kNow = 1'700'500'000;
constexpr Date kOpen = kNow - 3'600;
const std::string kMint = key(1);
const std::string kTrader = key(3);

std::string wallet(int n) { return key(static_cast<std::uint8_t>(10 + n)); }

class LiveRooms : public ::testing::Test {
 protected:
  std::unique_ptr<FakeSolanaNode> node = std::make_unique<FakeSolanaNode>();
  test::FakeSleeper sleeper;
  test::FakeClock clock{kNow};
  test::FakeClock monotonic{0};
  PoolBook book{std::nullopt, clock, &monotonic};
  const std::string curve = *PlaceInLine::curve(kMint);
  /// The curve's listing, oldest first.
  std::vector<json> history;

  DataSources sources(bool publicEndpoint = true) const {
    SolanaSource solana = publicEndpoint
                              ? SolanaSource(std::nullopt, std::nullopt, HttpClient::make(), sleeper, node->url())
                              : SolanaSource(node->url(), std::nullopt, HttpClient::make(), sleeper);
    return DataSources{EVMSource(), std::move(solana)};
  }

  /// A curve trade of `signer` in a transaction of its own, in a slot of its second (a
  /// wallet that buys and sells in one slot would be left out of the room).
  static json curveTrade(bool buy, const std::string& signer, double tokens, Date time) {
    return transaction(signer,
                       {"Program data: " + base64(tradeEvent(kMint, buy, 100'000'000,
                                                             static_cast<std::uint64_t>(tokens * 1e6), signer,
                                                             30'000'000'000, 1'000'000'000'000'000))},
                       time, 250'000'000 + static_cast<std::int64_t>(time - kOpen) + 10'000);
  }

  /// The same, appended to the listing.
  void trade(const std::string& signature, bool buy, const std::string& signer, double tokens = 10,
             Date time = kOpen) {
    history.push_back(FakeSolanaNode::entry(signature, time, false));
    node->setTransaction(signature, curveTrade(buy, signer, tokens, time));
    publish();
  }
  void failed(const std::string& signature) {
    history.push_back(FakeSolanaNode::entry(signature, kOpen, true));
    publish();
  }
  void publish() { node->setSignatures(curve, std::vector<json>(history.rbegin(), history.rend())); }

  static RoundTrip openTrip(Date opened, std::string buyTx = "buy", Venue venue = Venue::pumpCurve) {
    RoundTrip out = trip(Network::solana(), kMint, {fill(Fill::Side::buy, 100, 10, opened, std::move(buyTx), std::nullopt, venue)});
    out.closedAt.reset();
    return out;
  }

  /// Two sales of strangers before the buy, the trader's buy, five wallets buying 10 each.
  void aRoom() {
    trade("p1", false, key(90));
    trade("p2", false, key(91));
    trade("buy", true, kTrader, 100);
    for (int i = 1; i <= 5; ++i) trade("b" + std::to_string(i), true, wallet(i));
  }

  std::map<std::string, Room> rooms(const std::vector<RoundTrip>& trips, double budget = 30,
                                    const ReadStop* stop = nullptr, bool publicEndpoint = true) {
    return book.rooms(trips, {kTrader}, sources(publicEndpoint), budget, stop);
  }

  std::vector<std::pair<std::string, std::int64_t>> held(const RoundTrip& t) const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    const auto live = book.live();
    for (const auto& swap : live.at(t.id()).swaps) out.emplace_back(swap.txID, swap.index);
    return out;
  }
};

TEST_F(LiveRooms, AFirstReadTakesAFewBeforeTheBuyTheBuyAndAllAfterInOrder) {
  for (int i = 1; i <= 7; ++i) trade("p" + std::to_string(i), false, key(static_cast<std::uint8_t>(90 + i)));
  trade("buy", true, kTrader, 100);
  for (int i = 1; i <= 5; ++i) trade("b" + std::to_string(i), true, wallet(i));
  trade("s1", false, wallet(1), 5, kOpen + 60);
  failed("f1");
  const RoundTrip t = openTrip(kOpen);

  const auto result = rooms({t});
  ASSERT_EQ(result.size(), 1u);
  const Room& room = result.at(t.id());
  EXPECT_EQ(room.members, 5);
  EXPECT_EQ(room.left, (std::vector<Room::Point>{{kOpen + 60, 0.1}}));
  EXPECT_EQ(held(t), (std::vector<std::pair<std::string, std::int64_t>>{
                         {"p3", 0}, {"p4", 1}, {"p5", 2}, {"p6", 3}, {"p7", 4}, {"buy", 5}, {"b1", 6}, {"b2", 7},
                         {"b3", 8}, {"b4", 9}, {"b5", 10}, {"s1", 11}}));
  const auto live = book.live().at(t.id());
  EXPECT_EQ(live.listed, curve);
  EXPECT_EQ(live.kind, PoolTape::Kind::curve);
  EXPECT_EQ(live.newest, "f1");  // failed or not, the newest listed
  const auto lists = node->calls("getSignaturesForAddress");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0][1], (json{{"limit", 1000}, {"until", "buy"}}));
  EXPECT_EQ(lists[1][1], (json{{"limit", 5}, {"before", "buy"}}));
}

TEST_F(LiveRooms, LaterCallsReadOnlyWhatIsNewAndNumberOnFromTheLastSwap) {
  aRoom();
  const RoundTrip t = openTrip(kOpen);
  const auto first = rooms({t});
  ASSERT_TRUE(first.contains(t.id()));
  const auto reads = node->count("getTransaction");

  // Nothing new: the same room, the same place to start from.
  EXPECT_EQ(rooms({t}), first);
  EXPECT_EQ(node->count("getTransaction"), reads);
  EXPECT_EQ(book.live().at(t.id()).newest, "b5");
  EXPECT_EQ(node->calls("getSignaturesForAddress").back()[1], (json{{"limit", 1000}, {"until", "b5"}}));

  // Only a failed transaction: nothing read, but the listing moves on past it.
  failed("f1");
  EXPECT_EQ(rooms({t}), first);
  EXPECT_EQ(node->count("getTransaction"), reads);
  EXPECT_EQ(book.live().at(t.id()).newest, "f1");

  // A sale: read and numbered after the last swap held (the failed one keeps no number).
  trade("s1", false, wallet(2), 10, kOpen + 100);
  const auto later = rooms({t});
  EXPECT_EQ(later.at(t.id()).left, (std::vector<Room::Point>{{kOpen + 100, 0.2}}));
  EXPECT_EQ(held(t).back(), (std::pair<std::string, std::int64_t>{"s1", 8}));
  EXPECT_EQ(node->count("getTransaction"), reads + 1);
}

TEST_F(LiveRooms, OpenSolanaTripsOfTheLastSevenDaysAreServed) {
  aRoom();
  struct Case {
    std::string name;
    RoundTrip trip;
    bool served;
  };
  RoundTrip closed = openTrip(kNow - 100);
  closed.closedAt = kNow - 50;
  RoundTrip evm = openTrip(kNow - 100);
  evm.asset.network = Network::base();
  const std::vector<Case> cases = {
      {"opened 604,800 s ago", openTrip(kNow - 604'800), true},
      {"opened 604,801 s ago", openTrip(kNow - 604'801), false},
      {"closed", closed, false},
      {"on another network", evm, false},
      {"bought on a venue the book cannot read", openTrip(kNow - 100, "buy", Venue::meteoraDLMM), false},
  };
  for (const auto& c : cases) {
    PoolBook fresh{std::nullopt, clock, &monotonic};
    const auto result = fresh.rooms({c.trip}, {kTrader}, sources(), 30);
    EXPECT_EQ(result.contains(c.trip.id()), c.served) << c.name;
    EXPECT_EQ(fresh.live().size(), c.served ? 1u : 0u) << c.name;
  }
}

TEST_F(LiveRooms, ATripThatCouldNotBeFollowedRestsHalfAnHour) {
  // A pool trip whose buy transaction the node does not have: nothing to follow.
  const RoundTrip t = openTrip(kOpen, "missing", Venue::pumpSwap);
  EXPECT_TRUE(rooms({t}).empty());
  EXPECT_EQ(book.busy(), (std::map<std::string, Date>{{t.id(), kNow}}));
  EXPECT_EQ(node->count("getTransaction"), 1u);

  clock.set(kNow + 1'799);
  rooms({t});
  EXPECT_EQ(node->count("getTransaction"), 1u);
  clock.set(kNow + 1'800);
  rooms({t});
  EXPECT_EQ(node->count("getTransaction"), 2u);
  EXPECT_EQ(book.busy().at(t.id()), kNow + 1'800);
}

TEST_F(LiveRooms, TheTenNewestAreServedAndNoBudgetReadsNothing) {
  // Eleven trips of the token, each with its own buy, then five wallets buying.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 11; ++i) {
    trade("buy" + std::to_string(i), true, kTrader, 100, kOpen + i);
    trips.push_back(openTrip(kOpen + i, "buy" + std::to_string(i)));
  }
  for (int i = 1; i <= 5; ++i) trade("b" + std::to_string(i), true, wallet(i), 10, kOpen + 20);

  const std::vector<RoundTrip> firstTen(trips.begin(), trips.begin() + 10);
  EXPECT_EQ(rooms(firstTen).size(), 10u);
  ASSERT_TRUE(book.live().contains(trips[0].id()));

  // The eleventh is newer: the oldest is no longer served and its tape goes, whatever the
  // budget; with none, nothing is read and the others keep the rooms of what is held.
  const auto calls = node->calls("getSignaturesForAddress").size();
  const auto result = rooms(trips, 0);
  EXPECT_EQ(node->calls("getSignaturesForAddress").size(), calls);
  EXPECT_EQ(result.size(), 9u);
  EXPECT_FALSE(result.contains(trips[0].id()));
  EXPECT_FALSE(result.contains(trips[10].id()));  // nothing held yet
  EXPECT_FALSE(book.live().contains(trips[0].id()));
  EXPECT_EQ(book.live().size(), 9u);

  // A stopped flag reads nothing either.
  const auto stop = ReadStop::make();
  stop->stop();
  EXPECT_EQ(rooms(trips, 30, stop.get()).size(), 9u);
  EXPECT_EQ(node->calls("getSignaturesForAddress").size(), calls);
}

TEST_F(LiveRooms, AFailedReadKeepsTheEarlierRoomAndSetsNoRest) {
  aRoom();
  const RoundTrip t = openTrip(kOpen);
  const auto first = rooms({t});
  ASSERT_EQ(first.size(), 1u);
  const auto live = book.live();

  trade("s1", false, wallet(1), 10, kOpen + 100);
  node->failNext("getSignaturesForAddress", test::FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node is behind")));
  EXPECT_EQ(rooms({t}), first);
  EXPECT_EQ(book.live(), live);
  EXPECT_TRUE(book.busy().empty());

  // The next call reads what it missed.
  EXPECT_EQ(rooms({t}).at(t.id()).now(), 0.2);
}

TEST_F(LiveRooms, AnEmptyHeldTapeIsReadAsAFirstReadAgain) {
  // The node does not have the buy's transaction yet: a state without swaps.
  history.push_back(FakeSolanaNode::entry("buy", kOpen, false));
  publish();
  const RoundTrip t = openTrip(kOpen);
  EXPECT_TRUE(rooms({t}).empty());
  ASSERT_TRUE(book.live().contains(t.id()));
  EXPECT_TRUE(book.live().at(t.id()).swaps.empty());
  EXPECT_TRUE(book.busy().empty());

  // Once it has it, the transactions before the buy and the buy are read again, from 0.
  node->setTransaction("buy", curveTrade(true, kTrader, 100, kOpen));
  rooms({t});
  EXPECT_EQ(held(t), (std::vector<std::pair<std::string, std::int64_t>>{{"buy", 0}}));
  const auto lists = node->calls("getSignaturesForAddress");
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[3][1], (json{{"limit", 5}, {"before", "buy"}}));
}

TEST_F(LiveRooms, ListingStopsAtFiveFullPagesAndReadingAtTheEndpointsLimit) {
  // Listings are as long as the node allows unless told otherwise, and never empty.
  EXPECT_EQ(PoolBook(std::nullopt, clock, &monotonic).signaturesPerPage(), 1'000);
  EXPECT_THROW(PoolBook(std::nullopt, clock, &monotonic, 0), std::invalid_argument);
  struct Case {
    std::string name;
    int failedNewer;  // failed transactions newer than the buy
    int goodNewer;    // readable ones
    bool publicEndpoint;
    bool followed;
    std::size_t listings;
  };
  const std::vector<Case> cases = {
      // Listings of 100 signatures.
      {"a full page asks for a second", 99, 1, true, true, 3},
      {"five full pages are too many", 500, 0, true, false, 5},
      {"60 to read on the public endpoint", 0, 59, true, true, 2},
      {"61 to read on the public endpoint", 0, 60, true, false, 2},
      {"61 to read on another node", 0, 60, false, true, 2},
  };
  for (const auto& c : cases) {
    node = std::make_unique<FakeSolanaNode>();
    history.clear();
    PoolBook fresh{std::nullopt, clock, &monotonic, 100};
    trade("buy", true, kTrader, 100);
    for (int i = 0; i < c.goodNewer; ++i) trade("g" + std::to_string(i), true, wallet(i % 7), 1);
    for (int i = 0; i < c.failedNewer; ++i) history.push_back(FakeSolanaNode::entry("x" + std::to_string(i), kOpen, true));
    publish();
    const RoundTrip t = openTrip(kOpen);
    fresh.rooms({t}, {kTrader}, sources(c.publicEndpoint), 30);
    EXPECT_EQ(fresh.live().contains(t.id()), c.followed) << c.name;
    EXPECT_EQ(fresh.busy().contains(t.id()), !c.followed) << c.name;
    EXPECT_EQ(node->count("getSignaturesForAddress"), c.listings) << c.name;
    if (c.followed) {
      EXPECT_EQ(fresh.live().at(t.id()).swaps.size(), static_cast<std::size_t>(1 + c.goodNewer)) << c.name;
    }
  }
}

}  // namespace
}  // namespace qx
