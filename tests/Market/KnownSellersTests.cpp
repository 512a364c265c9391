#include <random>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/UUID.h"
#include "Market/KnownSellers.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

using nlohmann::json;
using Role = KnownSellers::Role;

/// A closed Solana trade of `token` with the given result, and who sold near the buy and
/// left the room.
RoundTrip trade(const std::string& token, Date openedAt, Date closedAt, double result,
                std::vector<std::string> soldNear = {}, std::optional<std::vector<std::string>> roomSellers = std::nullopt) {
  RoundTrip trip;
  trip.asset = AssetID{Network::solana(), token};
  trip.openedAt = openedAt;
  trip.closedAt = closedAt;
  trip.costOfSold = 100;
  trip.proceeds = 100 + result;
  trip.peak = 10;
  if (!soldNear.empty()) {
    SoldNear near;
    near.sellers = std::move(soldNear);
    trip.soldNear = near;
  }
  if (roomSellers) {
    Room room;
    room.sellers = std::move(roomSellers);
    trip.room = room;
  }
  return trip;
}

TEST(KnownSellers, MergesRolesAndNeedsTwoDifferentLosingTokens) {
  const KnownSellers::AddressMap creators{{"TokA", "Dev"}, {"TokB", "Dev"}, {"TokC", "Solo"}, {"TokD", ""}};
  const KnownSellers::AddressMap funders{{"Dev", "Bank"}, {"Solo", ""}};
  const std::vector<RoundTrip> trips{
      // Dev created A and also sold right after the buy: one trip, two roles.
      trade("TokA", 100, 200, -40, {"Dev", "Bot"}),
      trade("TokB", 300, 400, 0, {}, std::vector<std::string>{"Bot"}),  // break-even is a loss
      // Solo created C only: three losses on one token are one token.
      trade("TokC", 500, 600, -5), trade("TokC", 700, 800, -5), trade("TokC", 900, 1000, -5, {"Solo"}),
      trade("TokD", 1100, 1200, 50, {"Bot", "Dev"}),  // a winner links nobody
  };
  const auto report = KnownSellers::make(trips, creators, funders, {});

  ASSERT_EQ(report.wallets.size(), 3u);
  // Largest loss first; Bank and Bot lost the same, so the address order decides.
  EXPECT_EQ(report.wallets[0], (KnownSellers::Wallet{"Bank", {Role::funder}, {trips[0].id(), trips[1].id()}, 2, -40}));
  EXPECT_EQ(report.wallets[1].address, "Bot");
  EXPECT_EQ(report.wallets[1].roles, (std::set<Role>{Role::soldNear, Role::leftEarly}));
  EXPECT_EQ(report.wallets[2], (KnownSellers::Wallet{"Dev", {Role::creator, Role::soldNear}, {trips[0].id(), trips[1].id()}, 2, -40}));
  EXPECT_EQ(report.counts, (std::map<std::string, std::int64_t>{{"Bank", 2}, {"Bot", 2}, {"Dev", 2}}));
  EXPECT_EQ(report.losses, 5);
  EXPECT_EQ(report.flaggedLosses, 2);
  EXPECT_EQ(report.flaggedLost, -40);
}

TEST(KnownSellers, OnlyClosedSolanaTradesWithAFullSaleCount) {
  const KnownSellers::AddressMap creators{{"TokA", "Dev"}, {"TokB", "Dev"}, {"0xtoken", "Dev"}};
  RoundTrip transferredOut = trade("TokB", 300, 400, -10);
  transferredOut.endedByTransfer = true;
  RoundTrip unmatched = trade("TokB", 300, 400, -10);
  unmatched.unmatchedQty = 0.51;  // above 5 % of a peak of 10
  RoundTrip open = trade("TokB", 300, 400, -10);
  open.closedAt.reset();
  RoundTrip evm = trade("0xtoken", 300, 400, -10);
  evm.asset = AssetID{Network::base(), "0xtoken"};
  const RoundTrip loss = trade("TokA", 100, 200, -10);

  for (const RoundTrip& other : {transferredOut, unmatched, open, evm}) {
    const auto report = KnownSellers::make({loss, other}, creators, {}, {});
    EXPECT_TRUE(report.wallets.empty());
    EXPECT_EQ(report.losses, 1);
  }
  RoundTrip justMatched = trade("TokB", 300, 400, -10);
  justMatched.unmatchedQty = 0.5;
  EXPECT_EQ(KnownSellers::make({loss, justMatched}, creators, {}, {}).counts.at("Dev"), 2);
}

TEST(KnownSellers, WalletsLinkedToMostTradesCountAsTheTradersOwn) {
  // Linked winners and losers, with a router seen in some of them.
  const auto basis = [](int winners, int losers, int routerWins, int routerLosses) {
    std::vector<RoundTrip> trips;
    for (int i = 0; i < winners; ++i) {
      std::vector<std::string> sellers{"Buyer" + std::to_string(i)};
      if (i < routerWins) sellers.push_back("Router");
      trips.push_back(trade("W" + std::to_string(i), i, i + 1, 5, sellers));
    }
    for (int i = 0; i < losers; ++i) {
      std::vector<std::string> sellers{"Seller" + std::to_string(i)};
      if (i < routerLosses) sellers.push_back("Router");
      trips.push_back(trade("L" + std::to_string(i), i, i + 1, -5, sellers));
    }
    return KnownSellers::commonWallets(trips, {}, {}, {"Mine"}).contains("Router");
  };
  struct Case {
    const char* name;
    int winners, losers, routerWins, routerLosses;
    bool common;
  };
  const Case cases[] = {
      {"9 winners: the basis is all 12 linked trades, 4 of 12 is over 30 %", 9, 3, 1, 3, true},
      {"3 of 12 is not", 9, 3, 0, 3, false},
      {"10 winners are the basis: 4 of them is over 30 %", 10, 5, 4, 0, true},
      {"3 of 10 winners is not, whatever the losses", 10, 5, 3, 5, false},
      {"20 winners: 7 is enough", 20, 0, 7, 0, true},
      {"6 is not", 20, 0, 6, 0, false},
      {"9 linked trades in all: nothing is added", 5, 4, 5, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(basis(c.winners, c.losers, c.routerWins, c.routerLosses), c.common) << c.name;

  // Trades without any linked wallet do not make the basis.
  std::vector<RoundTrip> unlinked(20, trade("U", 0, 1, 5));
  EXPECT_EQ(KnownSellers::commonWallets(unlinked, {}, {}, {"Mine"}), (KnownSellers::AddressSet{"Mine"}));

  // Such a wallet is left out of the report exactly like the trader's own.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::string> sellers{"Router", "Mine"};
    if (i < 2) sellers.push_back("Other");
    trips.push_back(trade("T" + std::to_string(i), i, i + 1, -5, sellers));
  }
  const auto report = KnownSellers::make(trips, {}, {}, {"Mine"});
  EXPECT_EQ(report.counts, (std::map<std::string, std::int64_t>{{"Other", 2}}));
}

TEST(KnownSellers, LinksCountEarlierLosingTokensOfTheCreatorAndItsFunder) {
  const KnownSellers::AddressMap creators{{"TokA", "Dev"}, {"TokB", "Dev"}, {"TokC", "Fresh"},
                                          {"TokE", ""}, {"TokF", "Other"}};
  const KnownSellers::AddressMap funders{{"Dev", "Bank"}, {"Other", "Bank"}};
  std::vector<RoundTrip> trips{
      trade("TokA", 100, 200, -10),
      trade("TokB", 300, 400, -10),
      trade("TokA", 400, 500, 20),   // opened when TokB's loss closed: counts it, not its own token
      trade("TokC", 600, 700, -1),   // a creator without earlier losses
      trade("TokE", 800, 900, -1),   // an empty creator entry
      trade("TokF", 350, 450, -1),   // another creator, the same funder: A only (B closed later)
      trade("TokG", 800, 900, -1),   // no creator entry at all
  };
  RoundTrip fromTransfer = trade("TokB", 1000, 1100, -1);
  fromTransfer.basisFromTransfer = true;
  fromTransfer.links = 7;
  RoundTrip evm = trade("TokA", 1000, 1100, -1);
  evm.asset.network = Network::base();
  trips.push_back(fromTransfer);
  trips.push_back(evm);

  KnownSellers::addLinks(trips, creators, funders, {});
  EXPECT_EQ(trips[0].links, 0);
  EXPECT_EQ(trips[1].links, 1);
  EXPECT_EQ(trips[2].links, 1);
  EXPECT_EQ(trips[3].links, 0);
  EXPECT_EQ(trips[4].links, std::nullopt);
  EXPECT_EQ(trips[5].links, 1);
  EXPECT_EQ(trips[6].links, std::nullopt);
  EXPECT_EQ(trips[7].links, 7);
  EXPECT_EQ(trips[8].links, std::nullopt);

  // A creator among the trader's own wallets links nothing.
  KnownSellers::addLinks(trips, creators, {}, {"Dev"});
  EXPECT_EQ(trips[2].links, 0);
}

TEST(KnownSellers, LinksCountATokenOnceWhenCreatorAndFunderBothLostOnIt) {
  // Losses near Dev (the creator of TokX) and Bank (Dev's funder): B lost near both, C
  // twice near Bank, and X is the trip's own token.
  std::vector<RoundTrip> losses{
      trade("TokA", 10, 100, -1, {"Dev"}),
      trade("TokB", 10, 200, -1, {"Dev", "Bank"}),
      trade("TokC", 10, 400, -1, {"Bank"}),
      trade("TokC", 10, 250, -1, {"Bank"}),
      trade("TokX", 10, 120, -1, {"Bank"}),
  };
  const KnownSellers::AddressMap creators{{"TokX", "Dev"}};
  const struct {
    const char* funder;
    Date openedAt;
    std::int64_t links;
  } cases[] = {
      {"Bank", 99, 0},
      {"Bank", 100, 1},   // a loss closed at the opening itself counts
      {"Bank", 200, 2},   // B once, though both wallets lost on it
      {"Bank", 250, 3},   // C at its first close
      {"Bank", 1000, 3},  // never the trip's own token
      {"Dev", 1000, 2},   // a creator that funds itself counts its tokens once
      {"", 1000, 2},      // an empty funder adds nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.funder << " at " << c.openedAt);
    auto trips = losses;
    RoundTrip open = trade("TokX", c.openedAt, 0, 0);
    open.closedAt.reset();
    trips.push_back(open);
    KnownSellers::addLinks(trips, creators, {{"Dev", c.funder}}, {});
    EXPECT_EQ(trips.back().links, c.links);
  }
}

TEST(KnownSellers, TripsOfOneIdCountOnceInARowAndAreFlaggedTogether) {
  // Two losing trips of one id in a row near Dev count once for Dev; a third of that id after
  // another trip counts again. Every trip of a flagged id is a flagged loss.
  const RoundTrip twin = trade("TokA", 100, 200, -10, {"Dev"});
  const RoundTrip other = trade("TokB", 300, 400, -1, {"Dev"});
  const RoundTrip alone = trade("TokC", 500, 600, -7, {"Solo"});
  const std::vector<RoundTrip> trips{twin, twin, other, twin, alone};
  const auto report = KnownSellers::make(trips, {}, {}, {});

  ASSERT_EQ(report.wallets.size(), 1u);
  EXPECT_EQ(report.wallets[0], (KnownSellers::Wallet{"Dev", {Role::soldNear}, {twin.id(), other.id(), twin.id()}, 2, -21}));
  EXPECT_EQ(report.losses, 5);
  EXPECT_EQ(report.flaggedLosses, 4);
  EXPECT_EQ(report.flaggedLost, -31);

  // Nothing to count.
  const auto none = KnownSellers::make({}, {}, {}, {});
  EXPECT_TRUE(none.wallets.empty());
  EXPECT_EQ(none.losses, 0);
  EXPECT_EQ(none.flaggedLosses, 0);
}

TEST(KnownSellers, LinksAgreeWithCountingEveryEarlierLossOnRandomTrades) {
  // Each trip's links counted the long way: the different tokens other than its own on which a
  // counted loss near its creator or the creator's funder closed by its opening. Small
  // pools of wallets, tokens and whole-number times make repeats and ties common.
  std::mt19937 random(20261220);
  const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  const auto wallet = [](int n) { return "Wallet" + std::to_string(n); };
  for (int round = 0; round < 60; ++round) {
    KnownSellers::AddressMap creators;
    KnownSellers::AddressMap funders;
    for (int token = 0; token < 6; ++token) {
      if (const int made = pick(8); made < 6) creators["Tok" + std::to_string(token)] = made == 5 ? "" : wallet(made);
    }
    for (int w = 0; w < 5; ++w) {
      if (const int funder = pick(7); funder < 5) funders[wallet(w)] = wallet(funder);
    }
    const KnownSellers::AddressSet own = pick(3) == 0 ? KnownSellers::AddressSet{wallet(4)} : KnownSellers::AddressSet{};
    std::vector<RoundTrip> trips;
    for (int i = 0, count = pick(30); i < count; ++i) {
      std::vector<std::string> near;
      for (int n = pick(3); n > 0; --n) near.push_back(wallet(pick(5)));
      const Date opened = pick(20);
      RoundTrip trip = trade("Tok" + std::to_string(pick(7)), opened, opened + pick(6), (pick(3) - 1) * 5.0, near);
      if (pick(6) == 0) trip.closedAt.reset();
      if (pick(8) == 0) trip.basisFromTransfer = true;
      trips.push_back(trip);
    }

    std::vector<RoundTrip> counted;
    for (const RoundTrip& trip : trips) {
      if (KnownSellers::isCounted(trip)) counted.push_back(trip);
    }
    const auto skipped = KnownSellers::commonWallets(counted, creators, funders, own);
    std::vector<std::optional<std::int64_t>> expected;
    for (const RoundTrip& trip : trips) {
      const auto creator = creators.find(trip.asset.address);
      if (trip.basisFromTransfer || creator == creators.end() || creator->second.empty()) {
        expected.push_back(trip.links);
        continue;
      }
      std::set<std::string> watched{creator->second};
      if (const auto funder = funders.find(creator->second); funder != funders.end() && !funder->second.empty()) {
        watched.insert(funder->second);
      }
      std::set<std::string> tokens;
      for (const RoundTrip& loss : counted) {
        if (loss.proceeds - loss.costOfSold > 0 || !(*loss.closedAt <= trip.openedAt) || loss.asset == trip.asset) continue;
        for (const auto& [address, role] : KnownSellers::linkedWallets(loss, creators, funders)) {
          if (watched.contains(address) && !skipped.contains(address)) tokens.insert(loss.asset.address);
        }
      }
      expected.push_back(static_cast<std::int64_t>(tokens.size()));
    }

    // One linking made before the links are set, as a review makes it, serves the links and
    // then the report, each as its own linking gives it.
    std::vector<RoundTrip> shared = trips;
    const KnownSellers::Linking linking(shared, creators, funders, own);
    const KnownSellers report = KnownSellers::make(trips, creators, funders, own);
    KnownSellers::addLinks(trips, creators, funders, own);
    KnownSellers::addLinks(shared, linking);
    for (std::size_t i = 0; i < trips.size(); ++i) {
      EXPECT_EQ(trips[i].links, expected[i]) << "round " << round << ", trip " << i;
      EXPECT_EQ(shared[i].links, expected[i]) << "round " << round << ", trip " << i;
    }
    EXPECT_EQ(KnownSellers::make(linking), report) << "round " << round;
    if (!trips.empty()) {
      std::vector<RoundTrip> fewer(trips.begin(), trips.end() - 1);
      EXPECT_THROW(KnownSellers::addLinks(fewer, linking), std::invalid_argument);
    }
  }
}

TEST(KnownSellersLive, DigestsAreSaltedSHA256PrefixesAndTakeTheLargerCount) {
  // The first 12 bytes of SHA-256("abc"); the salt goes in front with no separator.
  EXPECT_EQ(KnownSellers::Live::digest("abc", ""), "ba7816bf8f01cfea414140de");
  EXPECT_EQ(KnownSellers::Live::digest("c", "ab"), "ba7816bf8f01cfea414140de");

  KnownSellers report;
  report.counts = {{"Bank", 3}, {"Dev", 2}};
  const auto live = report.live("salt-1");
  EXPECT_EQ(live.salt, "salt-1");
  EXPECT_EQ(live.counts, (std::map<std::string, std::int64_t>{{KnownSellers::Live::digest("Bank", "salt-1"), 3},
                                                                {KnownSellers::Live::digest("Dev", "salt-1"), 2}}));
  EXPECT_NE(report.live("salt-2").counts, live.counts);

  struct Case {
    std::optional<std::string> creator, funder;
    std::int64_t links;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, 0}, {"Stranger", "Bank", 3}, {"Dev", std::nullopt, 2},
                        {"Dev", "Bank", 3}, {"", std::nullopt, 0}};
  for (const auto& c : cases) EXPECT_EQ(live.links(c.creator, c.funder), c.links) << c.creator.value_or("-");
  // The empty text is hashed like any other address.
  report.counts[""] = 4;
  EXPECT_EQ(report.live("s").links(std::string(), std::nullopt), 4);

  EXPECT_EQ(KnownSellers{}.live("kept"), (KnownSellers::Live{"kept", {}}));

  // A published salt is a fresh random UUID each time.
  const auto one = KnownSellers::Live::freshSalt();
  EXPECT_TRUE(UUID::parse(one));
  EXPECT_NE(one, KnownSellers::Live::freshSalt());
}

TEST(KnownSellersLive, JSONNeedsBothKeys) {
  const KnownSellers::Live live{"s", {{"00ff", 2}}};
  const json coded = live;
  EXPECT_EQ(coded, (json{{"salt", "s"}, {"counts", {{"00ff", 2}}}}));
  EXPECT_EQ(coded.get<KnownSellers::Live>(), live);
  EXPECT_ANY_THROW(json({{"salt", "s"}}).get<KnownSellers::Live>());
  EXPECT_ANY_THROW(json({{"counts", json::object()}}).get<KnownSellers::Live>());
  EXPECT_ANY_THROW(json({{"salt", "s"}, {"counts", {{"a", "2"}}}}).get<KnownSellers::Live>());

  for (auto role : {Role::creator, Role::funder, Role::soldNear, Role::leftEarly}) {
    EXPECT_EQ(knownSellerRole(toString(role)), role);
  }
  EXPECT_EQ(knownSellerRole("seller"), std::nullopt);
}

}  // namespace
}  // namespace qx
