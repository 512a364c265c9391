/*
 * Checks how addresses that received positions or cash become suggestions of further wallets to
 * watch. Two collectors, one over round trips and one over cash flows, yield lists that are merged
 * by address and then cleared of contracts by a network-by-network check. The tests take these
 * steps one at a time with hand-made input, then run the explorer-backed check and the whole chain
 * against a local server. Expected lists are compared in order, so ranking is tested along with
 * membership.
 */
#include <gtest/gtest.h>

#include <map>

#include "Records/SolanaKey.h"
#include "Venues/LinkedWallets.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using namespace test;

constexpr Date kT0 = 1'700'000'000;
constexpr const char* kOwn = "0x0000000000000000000000000000000000000a11";
// These four sort in the order of their letters, which the tie between kB and kC below depends on.
constexpr const char* kA = "0xaaaa000000000000000000000000000000000001";
constexpr const char* kB = "0xbbbb000000000000000000000000000000000002";
constexpr const char* kC = "0xcccc000000000000000000000000000000000003";
constexpr const char* kD = "0xdddd000000000000000000000000000000000004";
constexpr const char* kCoinbase = "0x71660c4005ba85c37ccec55d0c4493e66fe775d3";

// The result of create() is dereferenced unchecked, so kOwn has to remain an address it accepts.
std::vector<Wallet> watched() { return {*Wallet::create(kOwn, "main", {Network::base()})}; }

// A closed trip whose tokens finally went to `to`, worth `usd`.
RoundTrip sentTo(const std::string& to, double usd, const Network& network = Network::base()) {
  // These are the conditions for a suggestion: the trip is closed, it ended by a transfer, and its
  // last fill names a recipient. Tests undo one of them at a time. The value sits on the sent
  // fill, and the buy carries none.
  RoundTrip trip;
  trip.asset = AssetID::token(network, "0x1234567890123456789012345678901234567890");
  trip.closedAt = kT0;
  trip.endedByTransfer = true;
  Fill buy;
  buy.network = network;
  buy.side = Fill::Side::buy;
  Fill sent;
  sent.network = network;
  sent.side = Fill::Side::sent;
  sent.usd = usd;
  sent.recipient = to;
  trip.fills = {buy, sent};
  return trip;
}

// The defaults describe a withdrawal that counts as evidence, so a test states just the part that
// should disqualify it.
CashFlow withdrawal(const std::string& to, double usd, CashSource source = CashSource::wallet(),
                    const Network& network = Network::base()) {
  CashFlow flow;
  flow.network = network;
  flow.kind = CashFlow::Kind::withdrawal;
  flow.usd = usd;
  flow.counterparty = to;
  flow.source = std::move(source);
  return flow;
}

// Keeps the order of the list, so comparing the result also checks the ranking.
std::vector<std::string> addresses(const std::vector<WalletSuggestion>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.address);
  return out;
}

TEST(LinkedWallets, PositionsSentAwayToAnotherAddress) {
  // Each trip in this group fails for one reason: sold instead of sent, still open, or a basis
  // that itself came from a transfer. The rest fail by recipient: a watched wallet, the zero
  // address, the burn address, a text that is no address, and an EVM address on Solana.
  RoundTrip sold = sentTo(kA, 50);
  sold.endedByTransfer = false;
  RoundTrip open = sentTo(kA, 50);
  open.closedAt.reset();
  RoundTrip fromTransfer = sentTo(kA, 50);
  fromTransfer.basisFromTransfer = true;
  EXPECT_TRUE(LinkedWallets::byPositions({sold, open, fromTransfer, sentTo(kOwn, 50),
                                          sentTo("0x0000000000000000000000000000000000000000", 50),
                                          sentTo("0x000000000000000000000000000000000000dead", 50),
                                          sentTo("not an address", 50), sentTo(kA, 50, Network::solana())},
                                         watched())
                  .empty());

  // There is no lower limit on value here: one position worth 0.5 is enough. The last two fields
  // count withdrawals and their dollars, which stay 0 for evidence from positions.
  const auto one = LinkedWallets::byPositions({sentTo(kA, 0.5)}, watched());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (WalletSuggestion{kA, {Network::base()}, 1, 0.5, 0, 0}));

  // The three largest stay; on equal values the address that sorts first.
  const auto ranked = LinkedWallets::byPositions(
      {sentTo(kD, 10), sentTo(kC, 30), sentTo(kB, 30), sentTo(kA, 10), sentTo(kD, 5, Network::ethereum())}, watched());
  // Values are summed by address before ranking: kD has 10 + 5 = 15 and so beats kA with 10, which
  // falls off as the fourth. kB and kC tie at 30, and kB sorts first although kC was given first.
  EXPECT_EQ(addresses(ranked), (std::vector<std::string>{kB, kC, kD}));
  // Networks come in a fixed order, not in order of arrival: the Base trip was listed before the
  // Ethereum one.
  EXPECT_EQ(ranked[2].networks, (std::vector<Network>{Network::ethereum(), Network::base()}));
  EXPECT_EQ(ranked[2].positions, 2);
  EXPECT_EQ(ranked[2].usd, 15);
}

TEST(LinkedWallets, WithdrawalsToPlainWalletsFromTwoOrOneHundredDollars) {
  // One withdrawal counts from 100 dollars, so 99.99 to kA fails and 100 to kB passes. Two
  // withdrawals count at any of the sums used here, so kC passes with 1 + 2 = 3. Money that left
  // through an app, to a watched wallet or to the exchange is dropped, the last even with two
  // withdrawals of 900.
  const auto list = LinkedWallets::byTransfers({withdrawal(kA, 99.99), withdrawal(kB, 100), withdrawal(kC, 1),
                                                withdrawal(kC, 2), withdrawal(kD, 500, CashSource::app()),
                                                withdrawal(kOwn, 500), withdrawal(kCoinbase, 900),
                                                withdrawal(kCoinbase, 900)},
                                               watched());
  EXPECT_EQ(list, (std::vector<WalletSuggestion>{{kB, {Network::base()}, 0, 0, 1, 100},
                                                 {kC, {Network::base()}, 0, 0, 2, 3}}));
  // The exchange's address still counts as position evidence.
  EXPECT_EQ(addresses(LinkedWallets::byPositions({sentTo(kCoinbase, 5)}, watched())), std::vector<std::string>{kCoinbase});
}

TEST(LinkedWallets, MergedJoinsTheEvidenceOfOneAddress) {
  // kA is in both lists, kB and kC in one each. For kA the networks are united and the two kinds
  // of evidence stay in their own fields, so 40 and 70 are not added up.
  const std::vector<WalletSuggestion> positions = {{kA, {Network::base()}, 2, 40, 0, 0}, {kB, {Network::base()}, 1, 90, 0, 0}};
  const std::vector<WalletSuggestion> cash = {{kA, {Network::ethereum()}, 0, 0, 3, 70}, {kC, {Network::base()}, 0, 0, 2, 10}};
  EXPECT_EQ(LinkedWallets::merged(positions, cash),
            (std::vector<WalletSuggestion>{{kA, {Network::ethereum(), Network::base()}, 2, 40, 3, 70},
                                           {kB, {Network::base()}, 1, 90, 0, 0},
                                           {kC, {Network::base()}, 0, 0, 2, 10}}));
}

TEST(LinkedWallets, WithoutContractsAsksEachNetworkAndDropsWhatItCannotClear) {
  std::string program;
  std::string wallet;
  std::array<std::uint8_t, 32> bytes{};
  // Varies the first byte until there is one key on the curve, usable as a wallet, and one off it,
  // as program addresses are. A later key of the same kind replaces the earlier one, which does no
  // harm since any of that kind will do.
  for (std::uint8_t i = 1; program.empty() || wallet.empty(); ++i) {
    bytes[0] = i;
    (SolanaKey::isOnCurve(bytes) ? wallet : program) = SolanaKey::base58Encode(bytes);
  }
  std::map<std::pair<std::string, std::string>, std::optional<bool>> answers = {
      {{kA, "ethereum"}, false}, {{kA, "base"}, false},                  // plain on both: stays
      {{kB, "ethereum"}, true},  {{kB, "base"}, false},                  // a contract on the first
      {{kC, "ethereum"}, false}, {{kC, "base"}, std::nullopt}};          // no answer on the second
  std::vector<std::pair<std::string, std::string>> asked;
  // Every question is logged, so the test can check the order of the calls and where they stop,
  // not just the outcome.
  const LinkedWallets::ContractOracle oracle = [&](const std::string& address, const Network& network) {
    asked.emplace_back(address, network.id());
    const auto found = answers.find({address, network.id()});
    // A pair missing from the table counts as no answer, the same as kC on Base.
    return found == answers.end() ? std::nullopt : found->second;
  };
  const std::vector<Network> both = {Network::ethereum(), Network::base()};
  // kD names no network, so there is nothing to ask and it stays. The two Solana entries are told
  // apart by the curve test alone: the key off the curve is dropped.
  const std::vector<WalletSuggestion> list = {{kA, both, 1, 1, 0, 0},          {kB, both, 1, 1, 0, 0},
                                              {kC, both, 1, 1, 0, 0},          {kD, {}, 1, 1, 0, 0},
                                              {program, {Network::solana()}, 1, 1, 0, 0},
                                              {wallet, {Network::solana()}, 1, 1, 0, 0}};
  EXPECT_EQ(addresses(LinkedWallets::withoutContracts(list, oracle)), (std::vector<std::string>{kA, kD, wallet}));
  // kB is asked about once because a contract on the first network settles it. No Solana address
  // reaches the oracle.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                       {kA, "ethereum"}, {kA, "base"}, {kB, "ethereum"}, {kC, "ethereum"}, {kC, "base"}}));
}

TEST(LinkedWallets, TheExplorerCodeCheckDecides) {
  FixtureServer server;
  FakeSleeper sleeper;
  // No API key is given, and both explorer origins point at the fixture server.
  const EVMSource keyless{std::nullopt, HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper};
  // Ethereum is read without a key, through the key-less explorer.
  const std::string api = "/v2/network/mainnet/evm/1/etherscan/api";
  server.handle(api, [](const FixtureRequest& request) {
    // An empty code result, "0x", means a plain wallet; any bytecode means a contract. So kA
    // passes and other addresses asked here do not.
    return FixtureReply::json(request.param("address") == kA ? R"({"result":"0x"})" : R"({"result":"0x6080"})");
  });
  const std::vector<WalletSuggestion> list = {{kA, {Network::ethereum()}, 1, 1, 0, 0},
                                              {kB, {Network::ethereum()}, 1, 1, 0, 0},
                                              {kC, {Network::base()}, 1, 1, 0, 0},  // needs a key
                                              {kD, {Network::hyperliquid()}, 1, 1, 0, 0}};
  EXPECT_EQ(addresses(LinkedWallets::withoutContracts(list, keyless)), std::vector<std::string>{kA});
  // Counted before the calls below, which may add requests. Two requests for four entries show
  // that kC and kD were dropped without this explorer being asked.
  ASSERT_EQ(server.requests(api).size(), 2u);
  EXPECT_EQ(server.requests(api)[0].param("action"), "eth_getCode");

  // A check that is stopped before its answer comes keeps nothing.
  std::stop_source stop;
  // Stopped before the call begins, so even kA, which was cleared above, is left out: an
  // unfinished check counts as not cleared.
  stop.request_stop();
  EXPECT_TRUE(LinkedWallets::withoutContracts(list, keyless, stop.get_token()).empty());

  // The whole chain from trips to cleared suggestions. kC has the larger value, 9 against 5, but
  // sits on Base, which cannot be checked without a key.
  EXPECT_EQ(addresses(LinkedWallets::suggestions({sentTo(kA, 5, Network::ethereum()), sentTo(kC, 9)}, watched(), keyless)),
            std::vector<std::string>{kA});
}

}  // namespace
}  // namespace qx
