// Rotation chains: buys linked to the unspent proceeds of earlier sales on the same network.


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/Keccak.h"
#include "Records/RoundTrip.h"
#include "Rules/RotationLinks.h"
#include "Rules/TripTable.h"

namespace qx {
namespace {
namespace rotation_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kT = 1'714'550'400;  // 2024-05-01 08:00 UTC

/// A trip bought for `invested`; when closed, sold for `proceeds` with all of it sold.
RoundTrip trip(std::string address, Date open, std::optional<Date> close, double invested, double proceeds = 0,
               Network network = Network::base(), double fee = 0) {
  RoundTrip t;
  t.asset = AssetID{network, std::move(address)};
  t.openedAt = open;
  t.closedAt = close;
  t.invested = invested;
  t.feeUSD = fee;
  t.peak = 1;
  if (close) {
    t.costOfSold = invested;
    t.proceeds = proceeds;
  }
  return t;
}

TEST(Rotation, AStraightLineCountsHopsAndTheResultBefore) {
  const auto a = trip("0xa", kT, kT + 100, 100, 90);          // −10
  const auto b = trip("0xb", kT + 200, kT + 300, 90, 120);   // +30
  const auto c = trip("0xc", kT + 400, std::nullopt, 100);   // open
  const auto links = Rotation::link({a, b, c});
  EXPECT_EQ(links.refs.at(a.id()), (ChainRef{a.id(), 0, 0}));
  EXPECT_EQ(links.refs.at(b.id()), (ChainRef{a.id(), 1, -10}));
  EXPECT_EQ(links.refs.at(c.id()), (ChainRef{a.id(), 2, 20}));
  EXPECT_EQ(links.edges, (std::vector<ChainEdge>{{a.id(), b.id(), 90}, {b.id(), c.id(), 100}}));
  ASSERT_EQ(links.pending.at(Network::base()).size(), 1u) << "the 20 left of b's sale waits for a later buy";
  EXPECT_DOUBLE_EQ(links.pending.at(Network::base())[0].left, 20);

  const auto chains = Rotation::chains({c, a, b});
  ASSERT_EQ(chains.size(), 1u);
  const Chain& chain = chains[0];
  EXPECT_EQ(chain.id, a.id());
  EXPECT_EQ(chain.trips, (std::vector<std::string>{a.id(), b.id(), c.id()}));
  EXPECT_EQ(chain.hops(), 2);
  EXPECT_DOUBLE_EQ(chain.stake, 100) << "only a's money came from outside";
  EXPECT_DOUBLE_EQ(chain.pnl, 20);
  EXPECT_DOUBLE_EQ(chain.drawdown, 10);
  EXPECT_EQ(chain.end, std::nullopt) << "c is still open";
  EXPECT_EQ(chain.start, kT);
}

TEST(Rotation, SalesComeFirstAtAnInstantAndProceedsLastThirtyMinutesInclusive) {
  const auto sale = trip("0xa", kT, kT + 1'000, 50, 60);
  const auto sameInstant = trip("0xb", kT + 1'000, std::nullopt, 10);
  EXPECT_EQ(Rotation::link({sameInstant, sale}).refs.at(sameInstant.id()).hop, 1);

  const auto atEdge = trip("0xc", kT + 1'000 + 1'800, std::nullopt, 10);
  EXPECT_EQ(Rotation::link({sale, atEdge}).refs.at(atEdge.id()).hop, 1);
  const auto late = trip("0xd", kT + 1'000 + 1'801, std::nullopt, 10);
  const auto links = Rotation::link({sale, late});
  EXPECT_EQ(links.refs.at(late.id()).hop, 0);
  EXPECT_TRUE(links.pending.at(Network::base()).empty()) << "the stale entry leaves at that buy";

  // Joining ignores a sale closed exactly at the moment; one 1,800 s before still counts.
  EXPECT_EQ(Rotation::joining({sale}, Network::base(), kT + 1'000), std::nullopt);
  EXPECT_EQ(Rotation::joining({sale}, Network::base(), kT + 2'800), (ChainRef{sale.id(), 1, 10}));
  EXPECT_EQ(Rotation::joining({sale}, Network::base(), kT + 2'801), std::nullopt);
}

TEST(Rotation, SalesAtOneInstantWaitAndBuysAtOneInstantTakeInOrderOfID) {
  // Listed against the order of their ids: the smaller id's sale is the first drawn on, and
  // the smaller id's buy draws first. Trips on another network, closing out of order, make
  // the lists long enough to be sorted a byte at a time, or leave them short.
  const auto laterSale = trip("0xb", kT + 10, kT + 100, 100, 100);
  const auto firstSale = trip("0xa", kT + 20, kT + 100, 100, 100);
  const auto secondBuy = trip("0xd", kT + 200, std::nullopt, 80);
  const auto firstBuy = trip("0xc", kT + 200, std::nullopt, 80);
  for (const std::size_t others : {0, 5'000}) {
    std::vector<RoundTrip> trips{laterSale, firstSale, secondBuy, firstBuy};
    for (std::size_t i = 0; i < others; ++i)
      trips.push_back(trip("0xe" + std::to_string(i), kT - 5'000 + static_cast<double>(i),
                           kT + static_cast<double>((i * 7'919) % 5'000), 10, 10, Network::polygon()));
    const auto links = Rotation::link(trips);
    EXPECT_EQ(links.edges, (std::vector<ChainEdge>{{firstSale.id(), firstBuy.id(), 80}, {firstSale.id(), secondBuy.id(), 20},
                                            {laterSale.id(), secondBuy.id(), 60}}))
        << others;
    EXPECT_EQ(links.refs.at(firstBuy.id()), (ChainRef{firstSale.id(), 1, 0})) << others;
    EXPECT_EQ(links.refs.at(secondBuy.id()).hop, 2) << others;
  }
}

TEST(Rotation, AmountsOfACentOrLessCountAsNothing) {
  // Proceeds of 0.01 never wait for a buy.
  const auto tiny = trip("0xa", kT, kT + 10, 5, 0.01);
  EXPECT_EQ(Rotation::joining({tiny}, Network::base(), kT + 20), std::nullopt);

  // A take of a cent or less makes no edge and leaves the buy out of the chain.
  const auto sale = trip("0xb", kT, kT + 10, 50, 40);
  const auto centBuy = trip("0xc", kT + 20, std::nullopt, 0.01);
  auto links = Rotation::link({sale, centBuy});
  EXPECT_TRUE(links.edges.empty());
  EXPECT_EQ(links.refs.at(centBuy.id()), (ChainRef{centBuy.id(), 0, 0}));

  // A remainder of a cent or less is dropped.
  const auto exact = trip("0xd", kT, kT + 10, 100, 100.005);
  const auto spend = trip("0xe", kT + 20, std::nullopt, 100);
  links = Rotation::link({exact, spend});
  EXPECT_TRUE(links.pending.at(Network::base()).empty());
}

TEST(Rotation, BigBuysTakeEveryLiveSaleOldestFirstAndSmallOnesLeaveTheRest) {
  const auto first = trip("0xa", kT, kT + 10, 40, 50);
  const auto second = trip("0xb", kT, kT + 20, 40, 30);
  const auto big = trip("0xc", kT + 30, std::nullopt, 100);
  const auto links = Rotation::link({first, second, big});
  EXPECT_EQ(links.edges, (std::vector<ChainEdge>{{first.id(), big.id(), 50}, {second.id(), big.id(), 30}}));
  const auto chains = Rotation::chains({first, second, big});
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_DOUBLE_EQ(chains[0].stake, 40 + 40 + 20) << "the 20 beyond the proceeds is fresh money";

  const auto small = trip("0xd", kT + 30, std::nullopt, 20);
  const auto after = Rotation::link({first, second, small});
  const auto& pending = after.pending.at(Network::base());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_DOUBLE_EQ(pending[0].left, 30);
  EXPECT_DOUBLE_EQ(pending[1].left, 30);
}

TEST(Rotation, ProceedsStayOnTheirNetwork) {
  const auto sale = trip("0xa", kT, kT + 10, 40, 50, Network::base());
  const auto elsewhere = trip("0xb", kT + 20, std::nullopt, 30, 0, Network::ethereum());
  EXPECT_EQ(Rotation::link({sale, elsewhere}).refs.at(elsewhere.id()).hop, 0);
  EXPECT_EQ(Rotation::joining({sale}, Network::ethereum(), kT + 20), std::nullopt);
  EXPECT_NE(Rotation::joining({sale}, Network::base(), kT + 20), std::nullopt);
}

TEST(Rotation, CoinStablecoinAndTransferTripsMakeNoBuyButTheirSalesFund) {
  const std::string stable = *Network::base().stablecoins().begin();
  auto received = trip("0xr", kT, kT + 10, 40, 50);
  received.basisFromTransfer = true;
  const auto coin = trip("native", kT + 20, kT + 30, 10, 12);
  const auto dollar = trip(stable, kT + 20, std::nullopt, 10);
  const auto buy = trip("0xb", kT + 40, std::nullopt, 30);
  const auto links = Rotation::link({received, coin, dollar, buy});
  for (const auto& none : {received, coin, dollar}) EXPECT_FALSE(links.refs.contains(none.id())) << none.id();
  EXPECT_EQ(links.refs.at(buy.id()).hop, 1) << "the received position's sale funds the buy";
  EXPECT_EQ(links.refs.at(buy.id()).id, received.id());
}

TEST(Rotation, TimesThatAreNotNumbersGiveNoEvents) {
  auto broken = trip("0xz", std::nan(""), std::nullopt, 40);
  const auto sale = trip("0xa", kT, kT + 10, 40, 50);
  const auto buy = trip("0xb", kT + 20, std::nullopt, 30);
  const auto links = Rotation::link({broken, sale, buy, broken});
  EXPECT_FALSE(links.refs.contains(broken.id()));
  EXPECT_EQ(links.refs.at(buy.id()), (ChainRef{sale.id(), 1, 10}));
  broken.openedAt = kT;
  broken.closedAt = std::nan("");
  EXPECT_EQ(Rotation::link({broken, buy}).refs.at(buy.id()).hop, 0) << "a sale at no time funds nothing";
}

TEST(Rotation, MergedChainsTakeTheSmallerIDAndListAsOne) {
  // Two separate lines, x1 → x2 and y1 → y2, both sold; one buy draws on both.
  const auto x1 = trip("0xa1", kT, kT + 10, 50, 50);
  const auto x2 = trip("0xa2", kT + 20, kT + 100, 50, 40);
  const auto y1 = trip("0x91", kT + 1, kT + 11, 50, 50);
  const auto y2 = trip("0x92", kT + 21, kT + 110, 50, 60);
  const auto join = trip("0xcc", kT + 200, std::nullopt, 100);
  const std::vector<RoundTrip> trips{x1, x2, y1, y2, join};
  const auto links = Rotation::link(trips);
  const std::string smaller = std::min(x1.id(), y1.id());
  EXPECT_EQ(links.refs.at(join.id()).id, smaller);
  EXPECT_EQ(links.refs.at(join.id()).hop, 4);
  EXPECT_DOUBLE_EQ(links.refs.at(join.id()).before, 0 - 10 + 0 + 10);

  const auto chains = Rotation::chains(trips);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].trips.size(), 5u);
  EXPECT_EQ(chains[0].id, x1.id()) << "the listing names a chain after its earliest trip";
}

TEST(Rotation, ATripThatOpensAndClosesAtOnceFundsItselfButIsNoChain) {
  const auto flash = trip("0xa", kT, kT, 50, 55);
  EXPECT_EQ(Rotation::link({flash}).refs.at(flash.id()), (ChainRef{flash.id(), 1, 5}));
  EXPECT_TRUE(Rotation::chains({flash}).empty());
}

TEST(Rotation, UnusedSalesMakeNoChainsYetCanBeJoined) {
  EXPECT_TRUE(Rotation::chains({}).empty());
  EXPECT_EQ(Rotation::joining(std::vector<RoundTrip>{}, Network::base(), kT), std::nullopt);
  const auto sale = trip("0xa", kT, kT + 10, 50, 40);
  EXPECT_TRUE(Rotation::chains({sale}).empty());
  EXPECT_EQ(Rotation::joining({sale}, Network::base(), kT + 100), (ChainRef{sale.id(), 1, -10}));
}

TEST(Rotation, ChainFiguresAndListingOrder) {
  // Chain one: −50 then +80; the second trip is a panic hop only while it lost.
  auto a = trip("0xa", kT, kT + 100, 100, 50);
  Fill fill;
  fill.feeUSD = 1.5;
  fill.toll = Toll{.impact = 2, .sandwich = 0.5};
  a.fills = {fill};
  const auto b = trip("0xb", kT + 200, kT + 300, 50, 130);   // +80 in 100 s: not a loss
  const auto c = trip("0xc", kT + 400, kT + 500, 130, 100);  // −30 in 100 s: a panic hop
  auto chains = Rotation::chains({a, b, c});
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_DOUBLE_EQ(chains[0].pnl, 0);
  EXPECT_DOUBLE_EQ(chains[0].drawdown, 50);
  EXPECT_EQ(chains[0].panicHops, 1);
  EXPECT_DOUBLE_EQ(chains[0].toll, 4);
  EXPECT_EQ(chains[0].end, kT + 500);

  // Chains are listed newest first; two that start together by id.
  const auto d = trip("0xd", kT + 5'000, kT + 5'010, 10, 10);
  const auto e = trip("0xe", kT + 5'020, std::nullopt, 10);
  const auto f = trip("0xf", kT + 5'000, kT + 5'010, 10, 10, Network::ethereum());
  const auto g = trip("0x1", kT + 5'020, std::nullopt, 10, 0, Network::ethereum());
  chains = Rotation::chains({a, b, c, f, g, d, e});
  ASSERT_EQ(chains.size(), 3u);
  EXPECT_EQ(chains[0].id, std::min(d.id(), f.id()));
  EXPECT_EQ(chains[1].id, std::max(d.id(), f.id()));
  EXPECT_EQ(chains[2].id, a.id());
}

TEST(Rotation, EqualTripsInAnyOrderGiveBitForBitEqualResults) {
  // Results whose sum depends on the order of adding: the sums run in id order.
  const auto huge = trip("0xa", kT, kT + 10, 1e16, 2e16);
  const auto one = trip("0xb", kT, kT + 11, 10, 11);
  const auto back = trip("0xc", kT, kT + 12, 2e16, 1e16);
  const auto buy = trip("0xd", kT + 20, std::nullopt, 3e16);
  std::vector<RoundTrip> trips{huge, one, back, buy};
  const ChainRef first = Rotation::link(trips).refs.at(buy.id());
  std::sort(trips.begin(), trips.end(), [](const RoundTrip& x, const RoundTrip& y) { return x.id() > y.id(); });
  do {
    EXPECT_EQ(Rotation::link(trips).refs.at(buy.id()), first);
    EXPECT_EQ(Rotation::joining(trips, Network::base(), kT + 15), Rotation::joining({huge, one, back}, Network::base(), kT + 15));
  } while (std::prev_permutation(trips.begin(), trips.end(), [](const RoundTrip& x, const RoundTrip& y) { return x.id() < y.id(); }));
}

TEST(Rotation, StampingSetsEveryBuysPlace) {
  std::vector<RoundTrip> trips{trip("0xa", kT, kT + 10, 50, 40), trip("0xb", kT + 20, std::nullopt, 30),
                               trip("native", kT + 30, std::nullopt, 5)};
  Rotation::addChains(trips);
  EXPECT_EQ(trips[0].chain, (ChainRef{trips[0].id(), 0, 0}));
  EXPECT_EQ(trips[1].chain, (ChainRef{trips[0].id(), 1, -10}));
  EXPECT_EQ(trips[2].chain, std::nullopt);
}

TEST(Rotation, TheTripsTableRanksAsTheirOwnIDsDo) {
  // Shared ids (the first trip of an id gives its result), a second network, merged lines; and
  // a table of other trips, which the linking must not take for theirs.
  const std::vector<std::vector<RoundTrip>> cases = {
      {},
      {trip("0xa", kT, kT, 50, 55), trip("0xa", kT, kT, 50, 60), trip("0xb", kT + 10, kT + 3'000, 55, 40),
       trip("0xa", kT, kT, 50, 55), trip("0xc", kT + 3'100, std::nullopt, 40)},
      {trip("0xa1", kT, kT + 10, 50, 50), trip("0xa2", kT + 20, kT + 100, 50, 40), trip("0x91", kT + 1, kT + 11, 50, 50),
       trip("0x92", kT + 21, kT + 110, 50, 60), trip("0xcc", kT + 200, std::nullopt, 100),
       trip("0xe", kT + 5, kT + 30, 20, 80, Network::ethereum()), trip("0xf", kT + 50, std::nullopt, 10, 0, Network::ethereum())},
  };
  const TripTable other = TripTable::of(std::vector<RoundTrip>{trip("0xz", kT, kT + 1, 1, 1)});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<RoundTrip> own = cases[i];
    Rotation::addChains(own);
    const TripTable ids = TripTable::of(cases[i]);
    for (const TripTable* table : {&ids, &other}) {
      std::vector<RoundTrip> ranked = cases[i];
      Rotation::addChains(ranked, table);
      for (std::size_t t = 0; t < own.size(); ++t) EXPECT_EQ(ranked[t].chain, own[t].chain) << "case " << i << " trip " << t;
      EXPECT_EQ(Rotation::chains(own, table), Rotation::chains(own)) << "case " << i;
      // One linking that sets the places and lists the chains gives what the two calls give.
      std::vector<RoundTrip> listed = cases[i];
      EXPECT_EQ(Rotation::addChainsListed(listed, table), Rotation::chains(own)) << "case " << i;
      for (std::size_t t = 0; t < own.size(); ++t) EXPECT_EQ(listed[t].chain, own[t].chain) << "case " << i << " trip " << t;
    }
  }
}

TEST(Rotation, ASubsetsTableRanksAsItsOwnTripsIDsDo) {
  // A subset's table also numbers the ids of the rows left out: those must not become ranks,
  // and where the first trip of an id is left out, the next one gives its result.
  const std::vector<RoundTrip> whole = {trip("0xa", kT, kT, 50, 55),
                                        trip("0xb", kT + 10, kT + 3'000, 55, 40),
                                        trip("0xa", kT, kT, 50, 60),
                                        trip("0xc", kT + 3'100, std::nullopt, 40),
                                        trip("0xa1", kT + 20, kT + 100, 50, 40),
                                        trip("0x92", kT + 101, kT + 110, 40, 60),
                                        trip("0xe", kT + 5, kT + 30, 20, 80, Network::ethereum()),
                                        trip("0xf", kT + 50, std::nullopt, 10, 0, Network::ethereum())};
  const TripTable ids = TripTable::of(whole);
  const std::vector<std::vector<std::size_t>> picks = {
      {}, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3}, {2, 1, 3, 5, 4}, {0, 4, 5, 7}, {6, 7}, {3, 2, 2, 1}};
  for (const std::vector<std::size_t>& rows : picks) {
    std::vector<RoundTrip> picked;
    for (const std::size_t row : rows) picked.push_back(whole[row]);
    const TripTable table = TripTable::subset(ids, rows);
    const auto refs = Rotation::refs(picked);
    const Rotation::ChainPlaces byTable(picked, &table);
    const Rotation::ChainPlaces byTexts(picked);
    std::vector<RoundTrip> own = picked;
    Rotation::addChains(own);
    std::vector<RoundTrip> ranked = picked;
    const std::vector<Chain> chains = Rotation::addChainsListed(ranked, &table);
    EXPECT_EQ(chains, Rotation::chains(own)) << rows.size() << " rows";
    for (std::size_t t = 0; t < picked.size(); ++t) {
      const std::string id = picked[t].id();
      const auto found = refs.find(id);
      const std::optional<ChainRef> expected = found == refs.end() ? std::nullopt : std::optional(found->second);
      EXPECT_EQ(byTable.at(t), expected) << "row " << rows[t];
      EXPECT_EQ(byTable.of(id), expected) << "row " << rows[t];
      EXPECT_EQ(byTexts.at(t), expected) << "row " << rows[t];
      EXPECT_EQ(ranked[t].chain, own[t].chain) << "row " << rows[t];
    }
    // An id only a row left out has is no trip of the list.
    for (const RoundTrip& left : whole)
      if (!refs.contains(left.id())) {
        EXPECT_EQ(byTable.of(left.id()), std::nullopt);
      }
  }
}

TEST(Rotation, AnIDSharedByTripsCountsTheResultOfItsFirstTrip) {
  // Two trips with one id (one token, one opening) sold for 55 and for 60 at one instant: the
  // buy both fund holds the id once, with the result of the first in the list, in every form;
  // and it takes the sales in the list's order.
  const RoundTrip low = trip("0xa", kT, kT + 10, 50, 55);
  const RoundTrip high = trip("0xa", kT, kT + 10, 50, 60);
  const RoundTrip buy = trip("0xb", kT + 100, std::nullopt, 110);
  for (const bool lowFirst : {true, false}) {
    const std::vector<RoundTrip> trips = lowFirst ? std::vector{low, high, buy} : std::vector{high, low, buy};
    const ChainRef want{low.id(), 1, lowFirst ? 5.0 : 10.0};
    const TripTable table = TripTable::of(trips);
    const Rotation::Links links = Rotation::link(trips);
    EXPECT_EQ(links.refs.at(buy.id()), want) << lowFirst;
    const double first = lowFirst ? 55 : 60;
    EXPECT_EQ(links.edges, (std::vector<ChainEdge>{{low.id(), buy.id(), first}, {low.id(), buy.id(), 110 - first}}))
        << lowFirst;
    EXPECT_EQ(Rotation::ChainPlaces(trips, &table).at(2), want) << lowFirst;
    EXPECT_EQ(Rotation::ChainPlaces(trips).at(2), want) << lowFirst;
    std::vector<RoundTrip> stamped = trips;
    Rotation::addChainsListed(stamped, &table);
    EXPECT_EQ(stamped[2].chain, want) << lowFirst;
  }
}

TEST(Rotation, ChainPlacesOutliveTheTableAndListTheyWereLinkedBy) {
  // The places keep no more than views of the ids: whatever holds their texts must live as
  // long as the places and their copies, long after the table and the trips are gone.
  const std::vector<RoundTrip> trips = {trip("0xa1", kT, kT + 10, 50, 50),       trip("0xa2", kT + 20, kT + 100, 50, 40),
                                        trip("0x91", kT + 1, kT + 11, 50, 50),   trip("0x92", kT + 21, kT + 110, 50, 60),
                                        trip("0xcc", kT + 200, std::nullopt, 100), trip("0xa1", kT, kT + 10, 50, 50)};
  const auto refs = Rotation::refs(trips);
  const auto made = [&trips](bool byTable) {
    std::vector<RoundTrip> copy = trips;
    if (!byTable) return std::optional<Rotation::ChainPlaces>(std::in_place, copy);
    const TripTable table = TripTable::of(copy);
    return std::optional<Rotation::ChainPlaces>(std::in_place, copy, &table);
  };
  for (const bool byTable : {true, false}) {
    std::optional<Rotation::ChainPlaces> first = made(byTable);
    const Rotation::ChainPlaces copied = *first;
    first.reset();
    for (std::size_t t = 0; t < trips.size(); ++t) {
      const auto found = refs.find(trips[t].id());
      const std::optional<ChainRef> expected = found == refs.end() ? std::nullopt : std::optional(found->second);
      EXPECT_EQ(copied.at(t), expected) << t << (byTable ? " by the table" : " by the texts");
      EXPECT_EQ(copied.of(trips[t].id()), expected) << t << (byTable ? " by the table" : " by the texts");
    }
    EXPECT_EQ(copied.of("base:0xbb:0.0"), std::nullopt);
  }
}

TEST(Rotation, TheSlimFormsAgreeWithTheWholeLinking) {
  // Merged lines, a flash trip, a second network, an open buy and proceeds still waiting.
  const std::vector<std::vector<RoundTrip>> cases = {
      {},
      {trip("0xa", kT, kT + 100, 100, 90), trip("0xb", kT + 200, kT + 300, 90, 120),
       trip("0xc", kT + 400, std::nullopt, 100)},
      {trip("0xa1", kT, kT + 10, 50, 50), trip("0xa2", kT + 20, kT + 100, 50, 40), trip("0x91", kT + 1, kT + 11, 50, 50),
       trip("0x92", kT + 21, kT + 110, 50, 60), trip("0xcc", kT + 200, std::nullopt, 100),
       trip("0xe", kT + 5, kT + 30, 20, 80, Network::ethereum()), trip("0xf", kT + 50, std::nullopt, 10, 0, Network::ethereum())},
      {trip("0xa", kT, kT, 50, 55), trip("0xa", kT, kT, 50, 55), trip("0xd", kT + 3'000, kT + 3'100, 5, 4)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto whole = Rotation::link(cases[i]);
    const auto refs = Rotation::refs(cases[i]);
    const std::map<std::string, ChainRef> sorted(refs.begin(), refs.end());
    EXPECT_EQ(sorted, whole.refs) << "case " << i;
    for (const Date moment : {kT, kT + 25, kT + 150, kT + 5'000})
      EXPECT_EQ(Rotation::pending(cases[i], moment), Rotation::link(cases[i], moment).pending)
          << "case " << i << " at " << moment - kT;
  }
}

TEST(Rotation, JsonForms) {
  const DateFormScope form(DateForm::since1970);
  Chain chain;
  chain.id = "base:0xa:1.0";
  chain.network = Network::base();
  chain.trips = {"base:0xa:1.0", "base:0xb:2.0"};
  chain.edges = {{"base:0xa:1.0", "base:0xb:2.0", 12.5}};
  chain.stake = 100;
  chain.pnl = -3;
  chain.start = 1;
  const nlohmann::json written = chain;
  EXPECT_EQ(written, nlohmann::json::parse(R"({"id":"base:0xa:1.0","network":"base","trips":["base:0xa:1.0","base:0xb:2.0"],
    "edges":[{"from":"base:0xa:1.0","to":"base:0xb:2.0","usd":12.5}],"stake":100.0,"pnl":-3.0,"toll":0.0,"drawdown":0.0,
    "panicHops":0,"start":1.0})"));
  EXPECT_EQ(written.get<Chain>(), chain);
  chain.end = 9;
  EXPECT_EQ(nlohmann::json(chain).get<Chain>(), chain);
  EXPECT_EQ(nlohmann::json(ChainRef{"x", 2, 1.5}), nlohmann::json::parse(R"({"id":"x","hop":2,"before":1.5})"));

  for (const char* bad : {R"({"id":"x","hop":1.5,"before":0})", R"({"id":"x","before":0})", R"({"id":1,"hop":1,"before":0})"})
    EXPECT_THROW(nlohmann::json::parse(bad).get<ChainRef>(), DecodingError) << bad;
  EXPECT_THROW(nlohmann::json(ChainRef{"x", 1, std::numeric_limits<double>::infinity()}), EncodingError);
}

// Long, branching chains: every buy's upstream set is the trips its money came through,
// however the chains it joins met before.

/// What the edges imply of each funded buy: the trips upstream of it (its sources and
/// everything upstream of them), and its chain's root, the smallest of its sources' roots,
/// where a source that nothing funded is its own root.
struct Implied {
  std::map<std::string, std::set<std::string>> upstream{};
  std::map<std::string, std::string> root{};
};

Implied closure(const std::vector<ChainEdge>& edges) {
  Implied implied;
  // Edges come in creation order, so a source's own set is complete before it funds a buy.
  for (const ChainEdge& edge : edges) {
    std::set<std::string>& into = implied.upstream[edge.to];
    into.insert(edge.from);
    std::string root = edge.from;
    if (const auto found = implied.upstream.find(edge.from); found != implied.upstream.end()) {
      into.insert(found->second.begin(), found->second.end());
      root = implied.root.at(edge.from);
    }
    const auto kept = implied.root.find(edge.to);
    if (kept == implied.root.end() || root < kept->second) implied.root[edge.to] = root;
  }
  return implied;
}

/// Checks every buy's upstream set, hop count, root and result before against the edges.
void expectPlacesFollowTheEdges(const std::vector<RoundTrip>& trips) {
  const Rotation::Links links = Rotation::link(trips);
  const auto expected = closure(links.edges);
  std::map<std::string, double> results;
  for (const RoundTrip& t : trips) results[t.id()] = t.isScored() ? t.realizedPnL() : 0.0;
  const auto refs = Rotation::refs(trips);
  std::vector<RoundTrip> chained = trips;
  Rotation::addChains(chained);
  ASSERT_EQ(refs.size(), links.refs.size());
  for (const RoundTrip& t : chained) {
    const std::string id = t.id();
    const auto ref = links.refs.find(id);
    if (ref == links.refs.end()) {
      EXPECT_EQ(t.chain, std::nullopt) << id;
      continue;
    }
    const auto want = expected.upstream.find(id);
    const std::set<std::string> none;
    const std::set<std::string>& set = want == expected.upstream.end() ? none : want->second;
    EXPECT_EQ(links.upstream.at(id), set) << id;
    EXPECT_EQ(ref->second.hop, static_cast<std::int64_t>(set.size())) << id;
    // Whole-dollar results: the sum is exact in any order.
    double before = 0;
    for (const std::string& up : set) before += results.at(up);
    EXPECT_EQ(ref->second.before, before) << id;
    // The chain is named by its root, the buy itself when nothing funds it.
    EXPECT_EQ(ref->second.id, set.empty() ? id : expected.root.at(id)) << id;
    EXPECT_EQ(refs.at(id), ref->second) << id;
    EXPECT_EQ(t.chain, ref->second) << id;
  }
}

TEST(RotationLinks, ABuyFundedByTwoChainsThatShareASourceCountsItOnce) {
  const auto a = trip("0xa", kT, kT + 100, 100, 200);                  // +100, funds b and c
  const auto b = trip("0xb", kT + 200, kT + 300, 100, 130);            // +30
  const auto c = trip("0xc", kT + 200, kT + 400, 100, 80);             // −20
  const auto x = trip("0x0", kT + 50, kT + 450, 50, 57);               // +7, a chain of its own
  const auto d = trip("0xd", kT + 500, kT + 600, 260, 300);            // takes b, c and x: +40
  const auto e = trip("0xe", kT + 700, std::nullopt, 250);             // open, takes d's proceeds
  const std::vector<RoundTrip> trips{a, b, c, x, d, e};
  const Rotation::Links links = Rotation::link(trips);
  EXPECT_EQ(links.upstream.at(d.id()), (std::set<std::string>{a.id(), b.id(), c.id(), x.id()}));
  EXPECT_EQ(links.refs.at(d.id()), (ChainRef{x.id(), 4, 100 + 30 - 20 + 7}));
  EXPECT_EQ(links.refs.at(e.id()), (ChainRef{x.id(), 5, 100 + 30 - 20 + 7 + 40}));
  expectPlacesFollowTheEdges(trips);
}

TEST(RotationLinks, LongBranchingChainsMatchTheClosureOfTheirEdges) {
  // A busy made-up day: a buy every few minutes, each of a size that uses one, two or three
  // waiting sales, so chains run hundreds of hops, split and join again.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  std::vector<RoundTrip> trips;
  Date at = kT;
  for (int i = 0; i < 400; ++i) {
    at += static_cast<double>(60 + next(240));
    const double invested = static_cast<double>(20 + next(200));
    const bool open = i % 97 == 96;
    const double proceeds = invested + static_cast<double>(next(81)) - 40;
    // Addresses whose text order differs from their time order.
    const std::string address = "0x" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i);
    trips.push_back(trip(address, at, open ? std::nullopt : std::optional<Date>(at + 30 + next(900)), invested,
                         open ? 0 : proceeds));
  }
  const Rotation::Links links = Rotation::link(trips);
  std::size_t longest = 0, shared = 0;
  for (const auto& [id, ref] : links.refs) longest = std::max<std::size_t>(longest, static_cast<std::size_t>(ref.hop));
  std::map<std::string, int> sources;
  for (const ChainEdge& edge : links.edges) ++sources[edge.to];
  for (const auto& [id, count] : sources) shared += count > 1 ? 1 : 0;
  ASSERT_GT(longest, 100u) << "the history should make long chains";
  ASSERT_GT(shared, 50u) << "and buys that several sales fund";
  expectPlacesFollowTheEdges(trips);
}

/// A trader who rolls each sale into the next buy: a buy of one of 150 tokens, its sale 20
/// minutes later, the next buy 5 minutes after that, sized from 90 % to 115 % of the last
/// proceeds (the rest waiting for a later buy, or fresh money joining); about one roll in 25
/// also buys a second token a minute later and holds it for one to four days (one in six of
/// those still open), and its sale joins the roll again. Results carry cents and fees, so the
/// sums over a chain depend on the order they are added in.
std::vector<RoundTrip> rollingTrader(std::size_t count) {
  std::uint64_t state = 0x52011ULL;
  const auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % below;
  };
  const auto unit = [&next] { return static_cast<double>(next(1U << 30)) / static_cast<double>(1U << 30); };
  const auto address = [](std::size_t token) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%03zx%02x", token, static_cast<unsigned>(token * 37 % 256));
    return std::string(text);
  };
  std::vector<RoundTrip> trips;
  trips.reserve(count);
  Date at = kT;
  double money = 500;
  std::vector<Date> busyUntil(150, 0);
  while (trips.size() < count) {
    auto token = static_cast<std::size_t>(next(150));
    while (busyUntil[token] > at) token = (token + 1) % 150;
    const double invested = (0.8 * money + 100) * (0.9 + 0.25 * unit());
    const double proceeds = invested * (1 + (unit() - 0.49) * 0.12);
    trips.push_back(trip(address(token), at, at + 1'200, invested, proceeds, Network::base(), invested * 0.003));
    busyUntil[token] = at + 1'200;
    if (next(25) == 0 && trips.size() < count) {
      auto side = static_cast<std::size_t>(next(150));
      while (busyUntil[side] > at + 60) side = (side + 1) % 150;
      const double hold = 86'400.0 * (1 + 3 * unit());
      const bool open = next(6) == 0;
      const double size = 40 + 100 * unit();
      trips.push_back(trip(address(side), at + 60, open ? std::nullopt : std::optional<Date>(at + 60 + hold), size,
                           size * (0.7 + 0.6 * unit()), Network::base(), size * 0.003));
      busyUntil[side] = at + 60 + hold;
    }
    money = proceeds;
    at += 1'500;
  }
  return trips;
}

TEST(RotationLinks, HeldTripsThatJoinTheRollAgainMatchTheClosureOfTheirEdges) {
  // Results in cents: each buy's result before must be its set's results added in id order.
  expectPlacesFollowTheEdges(rollingTrader(600));
}

TEST(RotationLinks, ARollingTraderOf30000TripsIsOneChainWithTheAnswersItAlwaysHad) {
  // Every buy stands downstream of nearly every trip before it: 450 million upstream entries
  // if each buy kept its own list. The digest is of the places the linking gave when it did.
  std::vector<RoundTrip> trips = rollingTrader(30'000);
  Rotation::addChains(trips);
  std::string text;
  std::int64_t longest = 0;
  for (const RoundTrip& t : trips) {
    text += t.id();
    if (t.chain) {
      char number[40];
      std::snprintf(number, sizeof number, "%a", t.chain->before);
      text += "|" + t.chain->id + "|" + std::to_string(t.chain->hop) + "|" + number;
      longest = std::max(longest, t.chain->hop);
    }
    text += "\n";
  }
  EXPECT_EQ(longest, 29'752);
  EXPECT_EQ(Keccak::hexOfText(text), "0xad17371c338a9d17075bd4284ee0a829e238e6e741c8a00715d1f46fbe7f4349");
  const auto chains = Rotation::chains(trips);
  ASSERT_EQ(chains.size(), 1U);
  EXPECT_EQ(chains[0].trips.size(), 29'991U) << "held trips still open, and no buy used, stand apart";
  // Ranked by the trips' shared table instead, the linking gives the very same places and chains.
  const TripTable ids = TripTable::of(trips);
  std::vector<RoundTrip> byTable = trips;
  for (RoundTrip& t : byTable) t.chain.reset();
  Rotation::addChains(byTable, &ids);
  for (std::size_t i = 0; i < trips.size(); ++i) ASSERT_EQ(byTable[i].chain, trips[i].chain) << i;
  EXPECT_EQ(Rotation::chains(trips, &ids), chains);
  for (RoundTrip& t : byTable) t.chain.reset();
  EXPECT_EQ(Rotation::addChainsListed(byTable, &ids), chains);
  for (std::size_t i = 0; i < trips.size(); ++i) ASSERT_EQ(byTable[i].chain, trips[i].chain) << i;
  // The other forms give the same places.
  const Rotation::ChainPlaces places(trips);
  const auto refs = Rotation::refs(trips);
  for (std::size_t i = 0; i < trips.size(); i += 97) {
    EXPECT_EQ(places.at(i), trips[i].chain) << i;
    EXPECT_EQ(refs.contains(trips[i].id()) ? std::optional(refs.at(trips[i].id())) : std::nullopt, trips[i].chain) << i;
  }
  // A buy a minute after the last sale would join the chain one hop further on.
  EXPECT_EQ(Rotation::joining(trips, Network::base(), trips.back().openedAt + 1'260),
            (ChainRef{"base:0x00000:1729067460.0", 29'753, -0x1.e34da88d8cd8ap+14}));
}

}  // namespace rotation_tests
}  // namespace
}  // namespace qx
