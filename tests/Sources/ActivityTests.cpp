/*
 * Checks how ActivityBuilder folds wallet movements into one TxActivity per network and
 * transaction id, and how kind() reads the result. Deltas, fees, costs and values are summed over
 * a transaction's movements, while rent, payments to outsiders and rounding residue are kept out
 * of the net changes, so that these tell a swap from a send or a receipt. Further tests pin the
 * order of the activities and show that grouping works wherever the movements lie in the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Records/TxActivity.h"
#include "Records/Venue.h"
#include "Sources/ActivityBuilder.h"

namespace qx {
namespace {

const std::string kOrderProgram = "6Vo3245eszAb5wuqEMw8mGdbfRUdKbHhDHP5LcaGuTAB";

// Symbols, costs, programs and peers stay at their defaults until a test sets them. Deltas are
// negative for what left the wallet and keyed by address, with "native" for the network's own
// coin.
Movement move(Network network, std::string tx, Date time, std::string wallet, std::map<std::string, double> deltas,
              double fee = 0, bool initiated = true) {
  Movement m;
  m.network = network;
  m.txID = std::move(tx);
  m.time = time;
  m.wallet = std::move(wallet);
  m.initiated = initiated;
  m.fee = fee;
  m.deltas = std::move(deltas);
  return m;
}

AssetID sol(std::string address) { return AssetID{Network::solana(), std::move(address)}; }
AssetID onBase(std::string address) { return AssetID{Network::base(), std::move(address)}; }

// For movements of a single transaction. EXPECT_EQ does not stop the test, so an empty result is
// answered with a default activity instead of calling front() on an empty vector.
TxActivity only(const std::vector<Movement>& movements, const std::set<AssetID>& leaving = {}) {
  auto built = ActivityBuilder::build(movements, leaving);
  EXPECT_EQ(built.size(), 1u);
  return built.empty() ? TxActivity{} : built.front();
}

// Both 0xa and 0xb have movements in this transaction, so each counts as the user's own wallet and
// neither is named as a peer. One initiated movement is enough for initiatedByUser.
TEST(ActivityBuilder, OwnWalletTransferNetsOutAndNamesNoPeer) {
  auto a = move(Network::base(), "0x1", 100, "0xa", {{"0xtok", -100}}, 0.001);
  a.sentTo = std::map<std::string, std::string>{{"0xtok", "0xb"}};
  auto b = move(Network::base(), "0x1", 100, "0xb", {{"0xtok", 99.99999991}}, 0, false);
  b.receivedFrom = std::map<std::string, std::string>{{"0xtok", "0xa"}};
  auto activity = only({a, b});
  EXPECT_TRUE(activity.net.empty());  // the residue 9e-8 is below 1e-9 × 100
  EXPECT_TRUE(activity.sentTo.empty());
  EXPECT_TRUE(activity.receivedFrom.empty());
  EXPECT_TRUE(activity.initiatedByUser);
  EXPECT_DOUBLE_EQ(activity.fee, 0.001);
  EXPECT_TRUE(std::holds_alternative<TxActivity::None>(activity.kind()));
}

TEST(ActivityBuilder, TinyResiduesAreMeasuredAgainstTheLargestDelta) {
  // +1000 and −999.9999999999 leave 1e-10, not above 1e-9 × 1000.
  auto cancelled = only({move(Network::base(), "0x1", 1, "0xa", {{"0xtok", 1000}}),
                         move(Network::base(), "0x1", 1, "0xb", {{"0xtok", -999.9999999999}})});
  EXPECT_TRUE(cancelled.net.empty());
  // A lone tiny delta is its own scale and stays.
  auto tiny = only({move(Network::base(), "0x2", 1, "0xa", {{"0xtok", 5e-9}})});
  // The limit here is 1e-9 × 5e-9, far below the delta. A fixed cut-off of 1e-8, for example,
  // would have dropped it.
  EXPECT_EQ(tiny.net, (std::map<AssetID, double>{{onBase("0xtok"), 5e-9}}));
}

// "native" becomes AssetID::native in net, symbols and feeAsset alike. The network's symbol
// replaces the movement's WEIRD, while a token keeps the symbol it came with. One asset down and
// one up make a swap, with both quantities positive.
TEST(ActivityBuilder, BuyWithNativeIsASwapAndNativeTakesTheNetworkSymbol) {
  auto m = move(Network::base(), "0x1", 5, "0xa", {{"native", -0.5}, {"0xtok", 1000}}, 0.0001);
  m.symbols = {{"native", "WEIRD"}, {"0xtok", "TOK"}};
  m.feeAsset = "native";
  m.block = 77;
  auto activity = only({m});
  auto kind = activity.kind();
  ASSERT_TRUE(std::holds_alternative<TxActivity::Swap>(kind));
  auto swap = std::get<TxActivity::Swap>(kind);
  EXPECT_EQ(swap.out, AssetID::native(Network::base()));
  EXPECT_DOUBLE_EQ(swap.outQty, 0.5);
  EXPECT_EQ(swap.in, onBase("0xtok"));
  EXPECT_DOUBLE_EQ(swap.inQty, 1000);
  EXPECT_EQ(activity.symbols.at(AssetID::native(Network::base())), Network::base().nativeSymbol());
  EXPECT_EQ(activity.symbols.at(onBase("0xtok")), "TOK");
  EXPECT_EQ(activity.feeAsset, AssetID::native(Network::base()));
  EXPECT_EQ(activity.block, 77);
}

// A token in the leaving set is named in leftOut and kept out of net. Without that side the swap
// reads as a send of 0.5 native, and a transaction with nothing else ends as None.
TEST(ActivityBuilder, LeftOutTokensAreNotCounted) {
  auto swap = only({move(Network::base(), "0x1", 5, "0xa", {{"native", -0.5}, {"0xtok", 1000}})}, {onBase("0xtok")});
  EXPECT_EQ(swap.leftOut, onBase("0xtok"));
  ASSERT_TRUE(std::holds_alternative<TxActivity::Sent>(swap.kind()));
  EXPECT_DOUBLE_EQ(std::get<TxActivity::Sent>(swap.kind()).qty, 0.5);

  auto onlyLeftOut = only({move(Network::base(), "0x2", 5, "0xa", {{"0xtok", 1000}})}, {onBase("0xtok")});
  EXPECT_TRUE(onlyLeftOut.net.empty());
  EXPECT_TRUE(std::holds_alternative<TxActivity::None>(onlyLeftOut.kind()));
}

// 0xtok went to 0xp from one wallet and to 0xr from the other, so it gets no peer; 0xother went to
// 0xq both times and keeps it.
TEST(ActivityBuilder, PeersNamedOnlyWhenThereIsExactlyOne) {
  auto a = move(Network::base(), "0x1", 5, "0xa", {{"0xtok", -10}, {"0xother", -5}});
  a.sentTo = std::map<std::string, std::string>{{"0xtok", "0xp"}, {"0xother", "0xq"}};
  auto b = move(Network::base(), "0x1", 5, "0xb", {{"0xtok", -10}, {"0xother", -5}});
  b.sentTo = std::map<std::string, std::string>{{"0xtok", "0xr"}, {"0xother", "0xq"}};
  auto activity = only({a, b});
  EXPECT_EQ(activity.sentTo, (std::map<AssetID, std::string>{{onBase("0xother"), "0xq"}}));
}

// Rent paid is added back to the native change: −0.00203928 + 0.00203928 = 0, and the entry drops
// out. What remains is a receipt, not a swap of rent for tokens.
TEST(ActivityBuilder, RentComesOutOfTheNativeChangeWithoutBecomingFee) {
  auto m = move(Network::solana(), "s1", 5, "W", {{"native", -0.00203928}, {"Mint", 10}}, 0.000005);
  m.costs = Costs{};
  m.costs->base = 0.000005;
  m.costs->rentPaid = 0.00203928;
  auto activity = only({m});
  EXPECT_EQ(activity.net, (std::map<AssetID, double>{{sol("Mint"), 10}}));
  EXPECT_DOUBLE_EQ(activity.fee, 0.000005);
  EXPECT_TRUE(std::holds_alternative<TxActivity::Received>(activity.kind()));
}

// The tip's receiver has no movement here, so its 0.001 is added back to the native change, giving
// 0, and added to the fee: 0.000005 + 0.001 = 0.001005. W2 does have one, so its 0.5 touches
// neither and leaves costs.paidTo.
TEST(ActivityBuilder, PaymentsToOutsidersFoldIntoFeeAndOwnWalletPaymentsVanish) {
  const std::string tip = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
  auto m = move(Network::solana(), "s1", 5, "W", {{"native", -0.001}, {"Mint", 10}}, 0.000005);
  m.costs = Costs{};
  m.costs->base = 0.000005;
  m.costs->paidTo = {{tip, 0.001}, {"W2", 0.5}};
  auto other = move(Network::solana(), "s1", 5, "W2", {{"Mint", 1}}, 0, false);
  auto activity = only({m, other});
  EXPECT_EQ(activity.net, (std::map<AssetID, double>{{sol("Mint"), 11}}));
  EXPECT_DOUBLE_EQ(activity.fee, 0.001005);
  ASSERT_TRUE(activity.costs);
  EXPECT_EQ(activity.costs->paidTo, (std::map<std::string, double>{{tip, 0.001}}));
}

// A refund counts the other way from rent paid: 0.002 is subtracted, here from a native entry no
// movement gave, whose symbol must come from the network. Two assets falling and none rising is
// Complex.
TEST(ActivityBuilder, CostsWithoutANativeDeltaCreateTheNativeEntry) {
  auto m = move(Network::solana(), "s1", 5, "W", {{"Mint", -10}}, 0);
  m.costs = Costs{};
  m.costs->rentRefunded = 0.002;
  auto activity = only({m});
  EXPECT_DOUBLE_EQ(activity.net.at(AssetID::native(Network::solana())), -0.002);
  EXPECT_EQ(activity.symbols.at(AssetID::native(Network::solana())), "SOL");
  EXPECT_TRUE(std::holds_alternative<TxActivity::Complex>(activity.kind()));
}

TEST(ActivityBuilder, OrderProgramOnlyWhenEverythingFlowedOut) {
  struct Case {
    std::map<std::string, double> deltas;
    std::vector<std::string> programs;
    bool named;
  };
  // The first case has the program between two others, so its position does not matter. An
  // incoming asset, no change at all or an unknown program each leave orderProgram empty.
  const std::vector<Case> cases = {
      {{{"USDC", -100}}, {"ZZZ", kOrderProgram, "111"}, true},
      {{{"USDC", -100}, {"Mint", 1}}, {kOrderProgram}, false},
      {{}, {kOrderProgram}, false},
      {{{"USDC", -100}}, {"Other"}, false},
  };
  for (const auto& c : cases) {
    auto m = move(Network::solana(), "s", 5, "W", c.deltas);
    m.programs = c.programs;
    auto activity = only({m});
    EXPECT_EQ(activity.orderProgram.has_value(), c.named) << c.deltas.size();
    if (c.named) {
      EXPECT_EQ(*activity.orderProgram, kOrderProgram);
    }
  }
}

// raydiumAMM is called first in both mixed cases and gives way to the other venue, so the first
// call is not simply taken.
TEST(ActivityBuilder, VenueFromPrograms) {
  struct Case {
    std::vector<Venue> called;
    std::optional<Venue> expected;
  };
  const std::vector<Case> cases = {
      {{Venue::raydiumAMM, Venue::pumpCurve}, Venue::pumpCurve},
      {{Venue::raydiumAMM, Venue::orca}, Venue::orca},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = move(Network::solana(), "s", 5, "W", {{"Mint", 1}});
    std::vector<std::string> programs;
    for (auto venue : c.called) programs.emplace_back(venueProgramId(venue));
    // This program is no venue. In the last case it is the only one called and must not produce a
    // venue.
    programs.emplace_back("ComputeBudget111111111111111111111111111111");
    m.programs = programs;
    EXPECT_EQ(only({m}).venue, c.expected);
  }
}

// Ethereum at 5 comes first; the two Base transactions tie at 10 and go by id. The two movements
// of b lie apart in the input and still merge: 1 + 2 = 3.
TEST(ActivityBuilder, GroupsByNetworkAndTransactionAndSortsByTimeThenId) {
  auto built = ActivityBuilder::build({
      move(Network::base(), "b", 10, "0xa", {{"0xt", 1}}),
      move(Network::base(), "a", 10, "0xa", {{"0xt", 1}}),
      move(Network::ethereum(), "a", 5, "0xa", {{"0xt", 1}}),
      move(Network::base(), "b", 12, "0xa", {{"0xt", 2}}, 0.5),  // same key: keeps the first time
  });
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(built[0].network, Network::ethereum());
  EXPECT_EQ(built[1].txID, "a");
  EXPECT_EQ(built[2].txID, "b");
  EXPECT_DOUBLE_EQ(built[2].net.at(onBase("0xt")), 3);
  EXPECT_DOUBLE_EQ(built[2].fee, 0.5);
  EXPECT_TRUE(ActivityBuilder::build({}).empty());
}

// Histories as they are read: one list per wallet, each in time order, so that the
// movements of one transaction lie far apart, some transactions touching every wallet and
// some only one, with ids that differ only in their last characters.
TEST(ActivityBuilder, GroupsTheMovementsOfLongInterleavedHistories) {
  constexpr int kTransactions = 60;
  constexpr int kWallets = 3;
  std::vector<Movement> movements;
  std::map<std::string, double> expected;  // transaction id → net of its token
  std::map<std::string, int> parts;        // transaction id → how many movements
  for (int wallet = 0; wallet < kWallets; ++wallet) {
    for (int tx = 0; tx < kTransactions; ++tx) {
      // Every third transaction is one wallet's own; the others touch all three.
      if (tx % 3 == 0 && tx % kWallets != wallet) continue;
      const std::string id = "5h1pTx" + std::to_string(tx);
      // Whole and half numbers add up exactly in a double, whatever the order. Transaction 4 gets
      // 4.5 + 5 + 5.5 = 15 from three wallets; transaction 3 belongs to wallet 0 alone and stays
      // at 3.5.
      const double delta = (wallet + 1) * 0.5 + tx;
      movements.push_back(move(Network::solana(), id, 100 + tx, "W" + std::to_string(wallet), {{"Mint", delta}}));
      expected[id] += delta;
      ++parts[id];
    }
  }
  const auto built = ActivityBuilder::build(movements);
  ASSERT_EQ(built.size(), static_cast<std::size_t>(kTransactions));
  // The times 100 + tx all differ, so place tx holds transaction tx. Sorted by id as text,
  // 5h1pTx10 would come before 5h1pTx2.
  for (int tx = 0; tx < kTransactions; ++tx) {
    const TxActivity& activity = built[static_cast<std::size_t>(tx)];
    const std::string id = "5h1pTx" + std::to_string(tx);
    ASSERT_EQ(activity.txID, id);
    EXPECT_EQ(activity.time, 100 + tx);
    EXPECT_DOUBLE_EQ(activity.net.at(sol("Mint")), expected[id]) << id << " of " << parts[id] << " movements";
  }
}

// An exchange file's trades come as they happened, the file's order at a tie; their ids (the
// exchange's own, or digests of lines) say nothing of that order. Chain transactions at one
// time still go by id, and come before the exchange's.
TEST(ActivityBuilder, AnExchangesTradesAtOneTimeKeepTheirOrder) {
  // At time 10 the Base pair is sorted to a, b and comes before the Kraken trades, although it was
  // given after TZ and TA; these two keep their input order.
  auto built = ActivityBuilder::build({
      move(Network::kraken(), "TZ", 10, "import:kraken:K", {{"BTC", 1}}),
      move(Network::kraken(), "TA", 10, "import:kraken:K", {{"BTC", -1}}),
      move(Network::base(), "b", 10, "0xa", {{"0xt", 1}}),
      move(Network::base(), "a", 10, "0xa", {{"0xt", 1}}),
      move(Network::kraken(), "TM", 9, "import:kraken:K", {{"BTC", 1}}),
  });
  std::vector<std::string> ids;
  for (const auto& activity : built) ids.push_back(activity.txID);
  EXPECT_EQ(ids, (std::vector<std::string>{"TM", "a", "b", "TZ", "TA"}));
}

TEST(ActivityBuilder, MovementsReadThroughPointersGiveTheSameActivities) {
  // Two kept histories read in place, pieces of one transaction in both and out of order.
  const std::vector<Movement> first{move(Network::base(), "b", 10, "0xa", {{"0xt", 1}}),
                                    move(Network::base(), "a", 10, "0xa", {{"0xt", 1}}, 0.25)};
  const std::vector<Movement> second{move(Network::ethereum(), "a", 5, "0xa", {{"0xt", 1}}),
                                     move(Network::base(), "b", 12, "0xa", {{"0xt", 2}}, 0.5)};
  std::vector<Movement> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  // Holds addresses into first and second, so neither may change while it is in use. The order
  // matches joined, which matters because a transaction takes its time from its first movement.
  std::vector<const Movement*> pointed;
  for (const auto* list : {&first, &second})
    for (const Movement& movement : *list) pointed.push_back(&movement);
  const std::set<AssetID> leaving{onBase("0xt")};
  EXPECT_EQ(ActivityBuilder::buildOver(pointed), ActivityBuilder::build(joined));
  EXPECT_EQ(ActivityBuilder::buildOver(pointed, leaving), ActivityBuilder::build(joined, leaving));
  EXPECT_TRUE(ActivityBuilder::buildOver({}).empty());
}

TEST(ActivityBuilder, ListsOfManyWalletsComeInOneOrder) {
  // One list per wallet and network, each in time order, as the readers give them: times
  // that tie across the lists, ids that repeat on another network, and transactions whose
  // movements lie in two lists. However many lists there are, the activities come by time,
  // then id, then network.
  for (const int lists : {1, 2, 7, 90}) {
    std::vector<Movement> movements;
    std::uint64_t state = 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(lists);
    const auto draw = [&](std::uint64_t below) {
      // The arithmetic wraps by design. The shift keeps the upper 31 bits, because the low bits of
      // such a generator repeat in short cycles.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return (state >> 33) % below;
    };
    for (int list = 0; list < lists; ++list) {
      // Lists 0 and 1 are wallet 0xw0 on Base and Ethereum, lists 2 and 3 are 0xw1, and so on.
      const Network network = list % 2 == 0 ? Network::base() : Network::ethereum();
      const std::string wallet = "0xw" + std::to_string(list / 2);
      std::vector<Movement> own;
      Date time = 0;
      for (int k = 0; k < 40; ++k) {
        time += static_cast<Date>(draw(3));  // a third of them tie with the one before
        own.push_back(move(network, "0x" + std::to_string(draw(400)), time, wallet, {{"0xt", 1}}));
      }
      std::sort(own.begin(), own.end(), [](const Movement& a, const Movement& b) {
        return a.time != b.time ? a.time < b.time : a.txID < b.txID;
      });
      movements.insert(movements.end(), own.begin(), own.end());
    }
    // The expected order, from each transaction's first movement.
    struct Key {
      Date time;
      std::string txID;
      Network network;
    };
    std::vector<Key> keys;
    std::set<std::pair<std::string, std::string>> seen;
    for (const Movement& movement : movements) {
      // insert(...).second is true only for the first movement of a network and id, so a later
      // list cannot change the time, even with an earlier one of its own.
      if (seen.insert({movement.network.id(), movement.txID}).second) keys.push_back({movement.time, movement.txID, movement.network});
    }
    // The network decides last, for one id on two networks at one time. std::sort does not keep
    // ties in place, so the comparison has to separate such keys itself.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      if (a.time != b.time) return a.time < b.time;
      if (a.txID != b.txID) return a.txID < b.txID;
      return a.network.order() < b.network.order();
    });
    const auto built = ActivityBuilder::build(movements);
    ASSERT_EQ(built.size(), keys.size()) << lists;
    for (std::size_t at = 0; at < keys.size(); ++at) {
      EXPECT_EQ(built[at].txID, keys[at].txID) << lists << " lists, place " << at;
      EXPECT_EQ(built[at].network, keys[at].network) << lists << " lists, place " << at;
      EXPECT_EQ(built[at].time, keys[at].time) << lists << " lists, place " << at;
    }
  }
}

TEST(ActivityBuilder, OneIdOnTwoNetworksAtOneTimeComesInCatalogueOrder) {
  const auto onSolana = move(Network::solana(), "x", 5, "W", {{"Mint", 1}});
  const auto onBase = move(Network::base(), "x", 5, "0xa", {{"0xt", 1}});
  // Time and id are equal, so only the network can decide. Trying both input orders shows that the
  // order given plays no part.
  for (const auto& movements : {std::vector<Movement>{onSolana, onBase}, std::vector<Movement>{onBase, onSolana}}) {
    auto built = ActivityBuilder::build(movements);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].network, Network::base());
    EXPECT_EQ(built[1].network, Network::solana());
  }
}

// Repeats are not filtered out, so a caller who passes one movement twice gets everything doubled:
// net 3 + 3, fee 0.1 + 0.1, value 7 + 7, and 3 + 3 drawn from E.
TEST(ActivityBuilder, TheSameMovementTwiceCountsTwice) {
  auto m = move(Network::solana(), "s", 5, "W", {{"Mint", 3}}, 0.1);
  m.costs = Costs{};
  m.costs->base = 0.1;
  m.values = std::map<std::string, double>{{"Mint", 7}};
  m.drawnFrom = std::map<std::string, std::map<std::string, double>>{{"Mint", {{"E", 3}}}};
  auto activity = only({m, m});
  EXPECT_DOUBLE_EQ(activity.net.at(sol("Mint")), 6);
  EXPECT_DOUBLE_EQ(activity.fee, 0.2);
  EXPECT_DOUBLE_EQ(activity.costs->base, 0.2);
  EXPECT_DOUBLE_EQ(activity.values.at(sol("Mint")), 14);
  EXPECT_DOUBLE_EQ(activity.drawnFrom.at(sol("Mint")).at("E"), 6);
}

TEST(TxActivityKind, FromNetChanges) {
  // kind() follows net as it stands at the call, so replacing net is enough to change it. Two
  // assets falling against one rising is no Swap but Complex; a lone −4 becomes Sent with quantity
  // 4.
  TxActivity a;
  a.net = {{onBase("0x1"), -1}, {onBase("0x2"), -1}, {onBase("0x3"), 2}};
  EXPECT_TRUE(std::holds_alternative<TxActivity::Complex>(a.kind()));
  a.net = {{onBase("0x3"), 2}};
  EXPECT_EQ(a.kind(), TxActivity::Kind(TxActivity::Received{onBase("0x3"), 2}));
  a.net = {{onBase("0x1"), -4}};
  EXPECT_EQ(a.kind(), TxActivity::Kind(TxActivity::Sent{onBase("0x1"), 4}));
}

}  // namespace
}  // namespace qx
