/*
 * Builds capital flow reports from hand-made account activity and checks which flows of money come
 * out, at what value, from which source and in which order. Most tests fill a Build with
 * transactions, trades, prices and balances, run it through CapitalFlowReport::make, and read the
 * flows either filtered by kind or straight from the report. A transaction and a trade's fill are
 * tied by network and transaction id, so the two have to be set up to agree unless the mismatch is
 * the point. The later tests cover ordering, an emptied account and prices that are not finite,
 * and the last one asks CapitalFlowReport::wants which coin prices a report needs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Capital/CapitalFlowReport.h"
#include "CapitalFixtures.h"
#include "Records/CapitalFlows.h"

namespace qx {
namespace {

using Kind = CashFlow::Kind;
using test::kDay;
using test::kT0;

constexpr const char* kToken = "0x1234567890123456789012345678901234567890";
constexpr const char* kOther = "0x2234567890123456789012345678901234567890";
// Spelled in lower case on purpose: the test of sources receives money from this address in mixed
// case and still expects a match.
constexpr const char* kAlice = "0xa11ce00000000000000000000000000000000001";
constexpr const char* kBob = "0xb0b0000000000000000000000000000000000002";

// The inputs of one report, with defaults that suit most tests: three networks, no activity, no
// prices, and a present moment three days after kT0. A test changes the members it cares about and
// then calls make or flows, each of which computes the report afresh from the members as they
// stand, so a second call after a change sees the new input.
struct Build {
  Network base = Network::base();
  Network eth = Network::ethereum();
  AssetID usdc = test::usdcOn(Network::base());
  AssetID token = AssetID::token(Network::base(), kToken);
  std::vector<TxActivity> activities{};
  std::vector<RoundTrip> trips{};
  PriceSnapshot snapshot{};
  std::unordered_map<AssetID, double> current{};
  CapitalFlows::CashNow cashNow{};
  std::vector<Network> networks{Network::ethereum(), Network::base(), Network::solana()};
  std::set<std::string> apps{};
  // Activity later than this is ignored by the report, so fixtures have to place their
  // transactions within three days of kT0 to count.
  Date now = kT0 + 3 * kDay;

  std::optional<CapitalFlows> make() const {
    return CapitalFlowReport::make(activities, trips, snapshot, current, cashNow, networks, apps, {}, Calendar::utc(), now);
  }
  // Returns the flows of the given kinds in the order the report has them, so tests may index into
  // the result. The report is dereferenced without a check, so the activity must hold at least one
  // transaction of a covered network up to now.
  std::vector<CashFlow> flows(std::initializer_list<Kind> kinds) const {
    std::vector<CashFlow> found;
    const auto made = make();
    for (const CashFlow& flow : made->flows)
      if (std::find(kinds.begin(), kinds.end(), flow.kind) != kinds.end()) found.push_back(flow);
    return found;
  }
};

// A report needs at least one transaction that is both on a covered network and not later than
// now; without it make returns no value.
TEST(CapitalFlowsBuild, NoneWithoutCoveredActivityUpToNow) {
  Build build;
  // Listing the network is not enough to have it covered, and neither is a trade: with both
  // present there is still no report.
  build.networks.push_back(Network::hyperliquid());
  build.activities = {test::receipt(Network::hyperliquid(), "h", kT0, AssetID::native(Network::hyperliquid()), 500)};
  build.trips = {RoundTrip{}};
  EXPECT_FALSE(build.make());
  // A covered network this time, but one second past now, which leaves nothing to report on.
  build.activities = {test::receipt(build.base, "late", build.now + 1, build.usdc, 500)};
  EXPECT_FALSE(build.make());

  build.activities = {test::receipt(build.base, "a", kT0, build.usdc, 500)};
  // The result lists the covered networks in a fixed order, whatever order they were given in, and
  // drops the one that is not covered.
  build.networks = {Network::solana(), Network::hyperliquid(), Network::base(), Network::ethereum()};
  const auto flows = build.make();
  ASSERT_TRUE(flows);
  EXPECT_EQ(flows->covered, (std::vector<Network>{Network::ethereum(), Network::base(), Network::solana()}));
}

// Six transactions give three flows. The receipt of 0.99 falls below the one-dollar floor while
// 1.00 is kept, the receipt with a left-out token counts as a position coming in, the limit
// order's receipt is no deposit, and the send of a token without any trade behind it has no flow.
TEST(CapitalFlowsBuild, TransfersOfCashBecomeDepositsAndWithdrawals) {
  Build build;
  TxActivity leftOut = test::receipt(build.base, "c", kT0 + 30, build.usdc, 2);
  // Marks the receipt as proceeds of this token, so the 2 USDC are reported as a position in that
  // token and not as a deposit.
  leftOut.leftOut = build.token;
  TxActivity ordered = test::receipt(build.base, "d", kT0 + 40, build.usdc, 50);
  ordered.orderProgram = std::string("limit");
  build.activities = {test::receipt(build.base, "a", kT0 + 10, build.usdc, 0.99, kAlice),
                      test::receipt(build.base, "b", kT0 + 20, build.usdc, 1.00, kAlice), leftOut, ordered,
                      test::send(build.base, "e", kT0 + 50, build.usdc, 20, kBob),
                      test::send(build.base, "f", kT0 + 60, build.token, 20, kBob)};
  // 0.99 + 1.00 + 2 + 50 - 20 = 33.99, the sum of all USDC movements, including those that make no
  // flow. Any other balance would leave a difference to explain and break the check on gaps below.
  build.cashNow[build.base] = {{build.usdc, 33.99}};
  const auto found = build.flows({Kind::deposit, Kind::withdrawal, Kind::positionIn, Kind::positionOut});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].kind, Kind::deposit);
  EXPECT_EQ(found[0].txID, "b");
  EXPECT_EQ(found[0].usd, 1.00);
  EXPECT_EQ(found[0].counterparty, kAlice);
  EXPECT_EQ(found[1].kind, Kind::positionIn);
  EXPECT_EQ(found[1].asset, build.token);
  // Quantity zero with the removed mark: the flow carries the dollars received, 2, but no amount
  // of the token.
  EXPECT_EQ(found[1].qty, 0);
  EXPECT_EQ(found[1].usd, 2);
  EXPECT_TRUE(found[1].removed);
  EXPECT_FALSE(found[1].counterparty);
  EXPECT_EQ(found[2].kind, Kind::withdrawal);
  EXPECT_EQ(found[2].qty, 20);
  EXPECT_EQ(found[2].counterparty, kBob);
  // The limit order's 50 USDC still moved the balance: it explains what is held now.
  EXPECT_TRUE(build.make()->gaps.empty());
}

// Selling a token that was never seen to arrive means value entered from outside, so the sale
// itself brings a position in. The value is the cash received, or, when another token is received,
// what the buy fills say it cost.
TEST(CapitalFlowsBuild, SwapsOfTokensFromOutsideTheLedgerBringPositionsIn) {
  Build build;
  const AssetID other = AssetID::token(build.base, kOther);
  // In turn: s1 sells for cash with no sell fill and counts at 30; s2 has a sell fill, so its
  // token is already known; s3 is valued by its buy fills; s4 has no fill to take a value from; s5
  // pays with cash, so nothing came from outside.
  build.activities = {test::swap(build.base, "s1", kT0 + 10, build.token, 100, build.usdc, 30),
                      test::swap(build.base, "s2", kT0 + 20, build.token, 100, build.usdc, 30),
                      test::swap(build.base, "s3", kT0 + 30, build.token, 100, other, 10),
                      test::swap(build.base, "s4", kT0 + 40, build.token, 100, other, 10),
                      test::swap(build.base, "s5", kT0 + 50, build.usdc, 50, other, 10)};
  RoundTrip sold;
  sold.asset = build.token;
  sold.fills = {test::fill(build.base, "s2", kT0 + 20, Fill::Side::sell, 100, 30)};
  RoundTrip bought;
  bought.asset = other;
  // One transaction may have several fills of the same side. Their values are summed, 8 + 4 = 12,
  // and that is the value expected of s3.
  bought.fills = {test::fill(build.base, "s3", kT0 + 30, Fill::Side::buy, 7, 8),
                  test::fill(build.base, "s3", kT0 + 30, Fill::Side::buy, 3, 4),
                  test::fill(build.base, "s5", kT0 + 50, Fill::Side::buy, 10, 50)};
  build.trips = {sold, bought};
  const auto found = build.flows({Kind::positionIn});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].txID, "s1");
  EXPECT_EQ(found[0].asset, build.token);
  EXPECT_EQ(found[0].usd, 30);
  EXPECT_EQ(found[0].qty, 0);
  EXPECT_EQ(found[1].txID, "s3");
  EXPECT_EQ(found[1].usd, 12);
}

TEST(CapitalFlowsBuild, ASellOrBuyNamesItsTransactionOnItsOwnNetworkOnly) {
  // A sell and a buy with the ids of base transactions, made on Ethereum, say nothing of them.
  Build build;
  const AssetID other = AssetID::token(build.base, kOther);
  build.activities = {test::swap(build.base, "s1", kT0 + 10, build.token, 100, build.usdc, 30),
                      test::swap(build.base, "s2", kT0 + 20, build.token, 100, other, 10)};
  RoundTrip elsewhere;
  elsewhere.asset = AssetID::token(build.eth, kToken);
  // If fills were matched by id alone, the sell would hide s1 and the buy would give s2 a value of
  // 9. Matched by network as well, s1 still counts at 30 and s2 has no value and makes no flow.
  elsewhere.fills = {test::fill(build.eth, "s1", kT0 + 10, Fill::Side::sell, 100, 30),
                     test::fill(build.eth, "s2", kT0 + 20, Fill::Side::buy, 10, 9)};
  build.trips = {elsewhere};
  const auto found = build.flows({Kind::positionIn});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].txID, "s1");
  EXPECT_EQ(found[0].usd, 30);
}

// A withdrawal and a deposit that match in amount and time on two networks are one move of the
// owner's money, and both disappear. The cases probe each limit from both sides: the amount, the
// time and the need for different networks.
TEST(CapitalFlowsBuild, AWithdrawalMetByADepositOnAnotherNetworkIsAMove) {
  struct Case {
    const char* what;
    bool onEthereum;
    double usd;
    // Seconds from the withdrawal to the deposit; negative when the deposit comes first.
    double after;
    // True when the pair cancels, leaving no flow; otherwise both flows stay, so the count is 0 or
    // 2 and never 1.
    bool dropped;
  };
  // Against the 1,000 sent, 990 and 1,020 are 1 % and 2 % off and still match, while 1,035 is 3.5
  // % off and does not. The time window includes both of its ends: 60 seconds before and 3,600
  // after match, one second further on either side does not.
  const std::vector<Case> cases = {
      {"990 half an hour later elsewhere", true, 990, 1'800, true},
      {"3.5 % apart", true, 1'035, 1'800, false},
      {"on the same network", false, 990, 1'800, false},
      {"60 s before", true, 990, -60, true},
      {"61 s before", true, 990, -61, false},
      {"3,600 s after", true, 1'020, 3'600, true},
      {"3,601 s after", true, 990, 3'601, false},
  };
  for (const Case& c : cases) {
    Build build;
    const Network network = c.onEthereum ? build.eth : build.base;
    build.activities = {test::send(build.base, "w", kT0 + 36'000, build.usdc, 1'000, kAlice),
                        test::receipt(network, "d", kT0 + 36'000 + c.after, test::usdcOn(network), c.usd, kAlice)};
    const auto left = build.flows({Kind::deposit, Kind::withdrawal});
    EXPECT_EQ(left.size(), c.dropped ? 0u : 2u) << c.what;
  }

  // A withdrawal can cancel only one deposit. Both deposits have the right amount and lie within
  // the hour, 600 and 1,200 seconds after it; the earlier one is taken and d2 stays as money in.
  Build two;
  two.activities = {test::send(two.base, "w", kT0 + 36'000, two.usdc, 1'000, kAlice),
                    test::receipt(two.eth, "d1", kT0 + 36'600, test::usdcOn(two.eth), 1'000),
                    test::receipt(two.eth, "d2", kT0 + 37'200, test::usdcOn(two.eth), 1'000)};
  const auto left = two.flows({Kind::deposit, Kind::withdrawal});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].txID, "d2");
}

// Each transfer is labelled by its other party. Time matters for one label only: money counts as
// returned when that address was sent something before, so r1 from Bob is a plain wallet receipt
// although s2 pays him 15 seconds later.
TEST(CapitalFlowsBuild, SourcesComeFromTheCounterparty) {
  Build build;
  const Network solana = Network::solana();
  const AssetID sol = AssetID::native(solana);
  // Gives the two Solana receipts a value of 100 each. A transfer without a value makes no flow,
  // and the look-ups of r6 and r7 below would then throw.
  build.current[sol] = 100;
  const std::string program = test::solanaKey(false);
  const std::string wallet = test::solanaKey(true);
  const std::string app = "0xc0ffee0000000000000000000000000000000003";
  build.apps = {app};
  build.activities = {
      test::receipt(build.base, "r1", kT0 + 10, build.usdc, 10, std::string(kBob)),  // before any send to Bob
      test::send(build.base, "s1", kT0 + 20, build.usdc, 5, std::string(kAlice)),
      test::send(build.base, "s2", kT0 + 25, build.usdc, 5, std::string(kBob)),
      test::receipt(build.base, "r2", kT0 + 30, build.usdc, 10, std::string("0xA11CE00000000000000000000000000000000001")),
      test::receipt(build.base, "r3", kT0 + 40, build.usdc, 10, std::string("0x0000000000000000000000000000000000000000")),
      test::receipt(build.base, "r4", kT0 + 50, build.usdc, 10, app),
      test::receipt(build.base, "r5", kT0 + 60, build.usdc, 10, std::string("0x71660c4005ba85c37ccec55d0c4493e66fe775d3")),
      test::receipt(solana, "r6", kT0 + 70, sol, 1, program),
      test::receipt(solana, "r7", kT0 + 80, sol, 1, wallet),
      test::send(build.base, "s3", kT0 + 90, build.usdc, 5, app),
      test::receipt(build.base, "r8", kT0 + 100, build.usdc, 1)};
  std::map<std::string, CashSource> sources;
  // Each transaction here makes one deposit or withdrawal, so its id is enough as the key.
  for (const CashFlow& flow : build.flows({Kind::deposit, Kind::withdrawal})) sources[flow.txID] = flow.source;
  EXPECT_EQ(sources.at("r1"), CashSource::wallet());
  EXPECT_EQ(sources.at("s1"), CashSource::wallet());
  EXPECT_EQ(sources.at("r2"), CashSource::returned());  // Alice was sent money earlier
  EXPECT_EQ(sources.at("r3"), CashSource::bridge(std::nullopt));
  EXPECT_EQ(sources.at("r4"), CashSource::app());
  EXPECT_EQ(sources.at("r5"), CashSource::exchange("Coinbase"));
  EXPECT_EQ(sources.at("r6"), CashSource::app());  // off the curve: a program's address
  EXPECT_EQ(sources.at("r7"), CashSource::wallet());
  EXPECT_EQ(sources.at("s3"), CashSource::app());
  EXPECT_EQ(sources.at("r8"), CashSource::unknown());
}

// Transfers of a token that has a trade history become position flows, taking the value from the
// fills and the counterparty from the activity. Of six fills, only the receipt r and the send s
// qualify.
TEST(CapitalFlowsBuild, HoldingsMakePositionFlowsFromTheirTransfers) {
  Build build;
  build.activities = {test::receipt(build.base, "r", kT0 + 10, build.token, 10, std::string(kAlice)),
                      test::swap(build.base, "b", kT0 + 20, build.usdc, 40, build.token, 10),
                      test::send(build.base, "s", kT0 + 30, build.token, 5, std::string(kBob)),
                      test::send(build.base, "burn", kT0 + 40, build.token, 5),
                      test::send(build.base, "dust", kT0 + 50, build.token, 0.2, std::string(kBob))};
  RoundTrip trip;
  trip.asset = build.token;
  // A send to a burn address leaves the account without being paid to anyone, and makes no flow.
  Fill burn = test::fill(build.base, "burn", kT0 + 40, Fill::Side::sent, 5, 0);
  burn.recipient = "0x000000000000000000000000000000000000dead";
  Fill sent = test::fill(build.base, "s", kT0 + 30, Fill::Side::sent, 5, 0);
  sent.recipient = kBob;
  // Worth 0.2 x 4 = 0.80 at the last price, below one dollar, so it is dropped.
  Fill dust = test::fill(build.base, "dust", kT0 + 50, Fill::Side::sent, 0.2, 0);
  dust.recipient = kBob;
  // The buy of 10 for 40 sets the price of 4 a token that the later sends are valued at; the sent
  // fills themselves carry a value of 0. The last fill names a transaction that no activity has,
  // so it makes no flow despite its value of 9.
  trip.fills = {test::fill(build.base, "r", kT0 + 10, Fill::Side::received, 10, 20),
                test::fill(build.base, "b", kT0 + 20, Fill::Side::buy, 10, 40), sent, burn, dust,
                test::fill(build.base, "unread", kT0 + 60, Fill::Side::received, 1, 9)};
  build.trips = {trip};
  const auto found = build.flows({Kind::positionIn, Kind::positionOut});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, Kind::positionIn);
  EXPECT_EQ(found[0].usd, 20);
  EXPECT_EQ(found[0].qty, 10);
  EXPECT_EQ(found[0].counterparty, kAlice);
  EXPECT_EQ(found[0].source, CashSource::wallet());
  EXPECT_EQ(found[1].kind, Kind::positionOut);
  EXPECT_EQ(found[1].usd, 20);  // 5 at the last price before the send, 4 a token
  EXPECT_EQ(found[1].counterparty, kBob);
}

TEST(CapitalFlowsBuild, EveryFillOfALongHistoryFindsItsOwnTransaction) {
  // Two networks whose transactions share their ids, and fills naming transactions no
  // activity has, in far more fills than the look-up reads ahead: each received fill
  // takes the counterparty of its own network's transaction and no other.
  Build build;
  const AssetID onEth = AssetID::token(build.eth, kOther);
  // Makes 150 fills on Ethereum and 200 on base, 50 of which name no activity.
  constexpr int kCount = 150;
  RoundTrip onBase;
  onBase.asset = build.token;
  RoundTrip elsewhere;
  elsewhere.asset = onEth;
  std::map<std::pair<std::string, std::string>, std::pair<double, std::string>> expected;
  std::vector<Fill> baseFills;
  std::vector<Fill> ethFills;
  for (int i = 0; i < kCount; ++i) {
    const std::string id = "0x" + std::to_string(1'000'003 * (i + 1)) + "f";
    const Date time = kT0 + 60.0 * i;
    const std::string fromBase = "0xba5e" + std::to_string(i);
    const std::string fromEth = "0xe7h" + std::to_string(i);
    build.activities.push_back(test::receipt(build.base, id, time, build.token, 1, fromBase));
    // One second after its twin on base, with the same id but another asset, sender and value.
    build.activities.push_back(test::receipt(build.eth, id, time + 1, onEth, 1, fromEth));
    // Base values run from 10 to 159 and Ethereum values from 1,000 to 1,149, so a fill that picks
    // up the other network's transaction shows at once in the comparison.
    baseFills.push_back(test::fill(build.base, id, time, Fill::Side::received, 1, 10.0 + i));
    ethFills.push_back(test::fill(build.eth, id, time + 1, Fill::Side::received, 1, 1'000.0 + i));
    if (i % 3 == 0)
      baseFills.push_back(test::fill(build.base, "0xunread" + std::to_string(i), time, Fill::Side::received, 1, 5));
    expected[{build.base.id(), id}] = {10.0 + i, fromBase};
    expected[{build.eth.id(), id}] = {1'000.0 + i, fromEth};
  }
  onBase.fills = baseFills;
  elsewhere.fills = ethFills;
  build.trips = {onBase, elsewhere};
  std::map<std::pair<std::string, std::string>, std::pair<double, std::string>> found;
  // A flow without a counterparty is stored with an empty one, so it fails the comparison as a
  // difference. A flow from one of the fills without activity would add a key that is not expected
  // and fail it too.
  for (const CashFlow& flow : build.flows({Kind::positionIn}))
    found[{flow.network.id(), flow.txID}] = {flow.usd, flow.counterparty.value_or("")};
  EXPECT_EQ(found, expected);
}

// One transaction gives both a deposit of cash and a position received, and these keep that order
// behind the opening.
TEST(CapitalFlowsBuild, OpeningsComeFirstAndFlowsOfOneTransactionKeepTheirOrder) {
  Build build;
  build.activities = {test::receipt(build.base, "a", kT0, build.usdc, 5, std::string(kAlice))};
  RoundTrip trip;
  trip.asset = build.token;
  trip.fills = {test::fill(build.base, "a", kT0, Fill::Side::received, 10, 20)};
  build.trips = {trip};
  // Of the 105 held, the deposit explains 5; the remaining 100 must have been there before and
  // become the opening.
  build.cashNow[build.base] = {{build.usdc, 105}};
  const auto flows = build.make()->flows;
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[0].kind, Kind::opening);
  EXPECT_EQ(flows[0].usd, 100);
  EXPECT_EQ(flows[1].kind, Kind::deposit);
  EXPECT_EQ(flows[2].kind, Kind::positionIn);
}

// The same account is built from sorted, reversed and padded activity, and every part of the
// report has to be equal. That holds only if activity is put in order of time, then id, before
// anything is counted, and if equal entries keep the order given.
TEST(CapitalFlowsBuild, TheActivityCountsInTimeAndIdOrderWhateverOrderItCameIn) {
  // Three covered networks with a move between two of them, a swap, a send of a held token,
  // two transactions at one time (ordered by id) and one transaction seen on two networks at
  // one time (kept in the order given).
  Build build;
  const Network solana = Network::solana();
  const AssetID sol = AssetID::native(solana);
  build.current[sol] = 150;
  build.current[build.usdc] = 1;
  const std::vector<TxActivity> sorted = {
      test::receipt(build.base, "a", kT0, build.usdc, 2'000, std::string(kAlice)),
      test::receipt(solana, "s1", kT0 + 100, sol, 4, test::solanaKey(true)),
      test::swap(build.base, "b", kT0 + 200, build.usdc, 40, build.token, 10),
      test::send(build.base, "w", kT0 + 36'000, build.usdc, 1'000, std::string(kBob)),
      test::receipt(build.eth, "d", kT0 + 36'600, test::usdcOn(build.eth), 1'000, std::string(kBob)),
      test::receipt(build.base, "t1", kT0 + 50'000, build.usdc, 30, std::string(kAlice)),
      test::receipt(build.base, "t2", kT0 + 50'000, build.usdc, 70, std::string(kBob)),
      test::receipt(solana, "same", kT0 + 60'000, sol, 1, test::solanaKey(true)),
      test::receipt(build.base, "same", kT0 + 60'000, build.usdc, 20, std::string(kAlice)),
      test::send(build.base, "out", kT0 + 70'000, build.token, 10, std::string(kBob)),
  };
  RoundTrip trip;
  trip.asset = build.token;
  Fill sent = test::fill(build.base, "out", kT0 + 70'000, Fill::Side::sent, 10, 0);
  sent.recipient = kBob;
  // The buy of 10 for 40 makes the token a known holding, which is why its send at the end is a
  // flow. The swap itself only turns cash into a token and makes none.
  trip.fills = {test::fill(build.base, "b", kT0 + 200, Fill::Side::buy, 10, 40), sent};
  build.trips = {trip};

  build.activities = sorted;
  const auto reference = build.make();
  ASSERT_TRUE(reference);
  std::vector<std::string> order;
  for (const CashFlow& flow : reference->flows) order.push_back(flow.txID);
  // The move between base and Ethereum is no money in or out; the held token's send is.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "s1", "t1", "t2", "same", "same", "out"}));
  EXPECT_EQ(reference->flows[4].network, solana) << "one transaction's activity at one time keeps the order given";

  // The same activity reversed (the two entries of "same" keep their order), and with
  // activity of an uncovered network and activity after now among it.
  std::vector<TxActivity> reversed(sorted.rbegin(), sorted.rend());
  // Reversing puts t2 ahead of t1, which the ids set right again, but also base's "same" ahead of
  // Solana's, which nothing could: time and id are equal there. Swapping the two back keeps the
  // inputs equivalent.
  std::swap(reversed[1], reversed[2]);
  std::vector<TxActivity> padded = sorted;
  // Placed where its time belongs, between the swap and the move, so only its network can rule it
  // out.
  padded.insert(padded.begin() + 3, test::receipt(Network::hyperliquid(), "h", kT0 + 300,
                                                  AssetID::native(Network::hyperliquid()), 5));
  // Put first although it is the latest of all; it must neither add a flow nor move the start of
  // the account.
  padded.insert(padded.begin(), test::receipt(build.base, "late", build.now + 1, build.usdc, 500));
  for (const auto& [what, given] : {std::pair{"reversed", reversed}, std::pair{"padded", padded}}) {
    build.activities = given;
    const auto made = build.make();
    ASSERT_TRUE(made) << what;
    // Compared exactly, with no tolerance. Sums of floating-point numbers can change with the
    // order of adding, so the figures agree because the activity is summed in one order.
    EXPECT_EQ(made->flows, reference->flows) << what;
    EXPECT_EQ(made->tranches, reference->tranches) << what;
    EXPECT_EQ(made->series, reference->series) << what;
    EXPECT_EQ(made->gaps, reference->gaps) << what;
    EXPECT_EQ(made->covered, reference->covered) << what;
    EXPECT_EQ(std::tuple(made->navNow, made->navpuNow, made->unpricedNow),
              std::tuple(reference->navNow, reference->navpuNow, reference->unpricedNow))
        << what;
    EXPECT_EQ(made->reload, reference->reload) << what;
  }
}

// With everything withdrawn no units are left, so there is no value per unit to state: it is
// absent, while the account's value is a plain 0. The one tranche is worth exactly what was paid
// out of it.
TEST(CapitalFlowsBuild, AnEmptiedAccountHasNoValuePerUnitNow) {
  Build build;
  // A day apart and on one network, so the two transfers are not taken for a move and both count.
  build.activities = {test::receipt(build.base, "a", kT0, build.usdc, 100, std::string(kAlice)),
                      test::send(build.base, "b", kT0 + kDay, build.usdc, 100, std::string(kAlice))};
  // The network is present with no balances, which agrees with 100 in and 100 out.
  build.cashNow[build.base] = {};
  const auto flows = build.make();
  ASSERT_TRUE(flows);
  EXPECT_FALSE(flows->navpuNow);
  EXPECT_EQ(flows->navNow, 0);
  ASSERT_EQ(flows->tranches.size(), 1u);
  EXPECT_EQ(flows->tranches[0].valueNow, flows->tranches[0].paidOut);
  EXPECT_EQ(flows->tranches[0].paidOut, 100);
  // Three day ends and now; the deposit is judged by the reload habit.
  EXPECT_EQ(flows->series.size(), 4u);
  ASSERT_TRUE(flows->reload);
  EXPECT_EQ(flows->reload->calm.size(), 1u);
}

/// Every figure of a build that a view shows or a later step reads.
void expectEveryFigureFinite(const CapitalFlows& flows) {
  for (const CashFlow& flow : flows.flows) {
    EXPECT_TRUE(std::isfinite(flow.usd)) << flow.txID << " " << toString(flow.kind);
    EXPECT_TRUE(std::isfinite(flow.qty)) << flow.txID << " " << toString(flow.kind);
  }
  for (const Tranche& tranche : flows.tranches) {
    for (const double figure : {tranche.navpuIn, tranche.units, tranche.unitsLeft, tranche.paidOut, tranche.valueNow,
                                tranche.lowest, tranche.week.value_or(0), tranche.drawdown()})
      EXPECT_TRUE(std::isfinite(figure)) << tranche.flow.txID;
  }
  for (const NAVPoint& point : flows.series) {
    EXPECT_TRUE(std::isfinite(point.nav)) << "nav at " << point.time;
    EXPECT_TRUE(std::isfinite(point.navpu.value_or(0))) << "navpu at " << point.time;
  }
  EXPECT_TRUE(std::isfinite(flows.navNow));
  EXPECT_TRUE(std::isfinite(flows.navpuNow.value_or(0)));
  EXPECT_TRUE(std::isfinite(flows.unpricedNow));
}

// Runs the same check for a receipt and a send of the coin. The 100 USDC deposit is there in both,
// so there are units whose figures a bad price could spoil.
TEST(CapitalFlowsBuild, ATransferWhoseOnlyPriceIsNotANumberIsDust) {
  // A coin whose only price is not a number has no price: the transfer has no value and is
  // dropped like dust instead of buying or redeeming units at a value that poisons the
  // account.
  struct Case {
    const char* name;
    bool in;
  };
  for (const Case& c : {Case{"received", true}, Case{"sent", false}}) {
    SCOPED_TRACE(c.name);
    Build build;
    const AssetID coin = AssetID::native(build.base);
    const Date at = kT0 + 3'600;
    build.activities = {test::receipt(build.base, "a", kT0, build.usdc, 100, std::string(kAlice)),
                        c.in ? test::receipt(build.base, "nan", at, coin, 2, std::string(kBob))
                             : test::send(build.base, "nan", at, coin, 2, std::string(kBob))};
    // The send needs coins to take from, so two are received beforehand; the held balance below is
    // then 0 and not 2.
    if (!c.in) build.activities.insert(build.activities.begin(), test::receipt(build.base, "coin", kT0, coin, 2));
    test::cachePrice(build.snapshot, coin, at, std::numeric_limits<double>::quiet_NaN(), 300);
    build.cashNow[build.base] = {{build.usdc, 100}, {coin, c.in ? 2.0 : 0.0}};
    const auto flows = build.make();
    ASSERT_TRUE(flows);
    for (const CashFlow& flow : flows->flows) EXPECT_NE(flow.txID, "nan") << toString(flow.kind);
    ASSERT_FALSE(flows->tranches.empty());
    expectEveryFigureFinite(*flows);
  }
}

// Each case adds a transaction "x" to an account that already holds USDC and two coins priced at
// 10, and spoils one price or value. Where a finite price is still to be found, the flow is valued
// at 10 a coin: 20 for two received, 10 for one sent.
TEST(CapitalFlowsBuild, APriceOrValueThatIsNotAFiniteNumberReachesNoFigure) {
  // A price that is not a finite number is no price: valuation goes on to the next rule,
  // and a transfer whose value comes out infinite is dropped like dust, so that neither a
  // flow, a day-end value nor a figure of a tranche is ever infinite or not a number.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Date at = kT0 + 3'600;
  struct Case {
    const char* name;
    std::function<void(Build&, const AssetID& coin)> setUp;
    std::optional<double> usd;  // the value of the flow of the transaction "x"; none: no flow
  };
  const Case cases[] = {
      {"a deposit priced not a number",
       [&](Build& b, const AssetID& coin) {
         b.activities.push_back(test::receipt(b.base, "x", at, coin, 2, std::string(kBob)));
         test::cachePrice(b.snapshot, coin, at, kNaN, 300);
       },
       20},
      {"a deposit priced infinite",
       [&](Build& b, const AssetID& coin) {
         b.activities.push_back(test::receipt(b.base, "x", at, coin, 2, std::string(kBob)));
         test::cachePrice(b.snapshot, coin, at, kInf, 300);
       },
       20},
      {"a deposit priced infinite at the wider bucket, finite in the coin's points",
       [&](Build& b, const AssetID& coin) {
         b.activities.push_back(test::receipt(b.base, "x", at, coin, 2, std::string(kBob)));
         test::cachePrice(b.snapshot, coin, at, kInf, 3'600);
       },
       20},
      {"a deposit whose value overflows",
       [&](Build& b, const AssetID& coin) {
         // Both factors are finite, but 1e300 x 1e10 = 1e310 is beyond the largest double, about
         // 1.8e308, so the value becomes infinite and the transfer is dropped. Checking the price
         // alone would not catch this.
         b.activities.push_back(test::receipt(b.base, "x", at, coin, 1e300, std::string(kBob)));
         test::cachePrice(b.snapshot, coin, at, 1e10, 300);
       },
       std::nullopt},
      {"a withdrawal priced infinite",
       [&](Build& b, const AssetID& coin) {
         b.activities.push_back(test::send(b.base, "x", at, coin, 1, std::string(kBob)));
         test::cachePrice(b.snapshot, coin, at, kInf, 300);
       },
       10},
      {"a current price that is not a number",
       [&](Build& b, const AssetID& coin) {
         // A minute before now, where the current price would apply; since that is not a number,
         // the value comes from the earlier price of 10.
         b.activities.push_back(test::receipt(b.base, "x", b.now - 60, coin, 2, std::string(kBob)));
         b.current[coin] = kNaN;
       },
       20},
      {"a position received at an infinite value",
       [&](Build& b, const AssetID&) {
         b.activities.push_back(test::receipt(b.base, "x", at, b.token, 5));
         RoundTrip trip;
         trip.asset = b.token;
         trip.openedAt = at;
         // Here the infinity is in the fill's value and not in a price, and the position makes no
         // flow.
         trip.fills = {test::fill(b.base, "x", at, Fill::Side::received, 5, kInf)};
         b.trips = {trip};
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build build;
    const AssetID coin = AssetID::native(build.base);
    build.activities = {test::receipt(build.base, "a", kT0, build.usdc, 100, std::string(kAlice)),
                        test::receipt(build.base, "coin", kT0, coin, 2)};
    // The finite price to fall back on, stored for both bucket widths before the case runs, so
    // that a case can spoil either one at the later time.
    test::cachePrice(build.snapshot, coin, kT0, 10, 300);
    test::cachePrice(build.snapshot, coin, kT0, 10, 3'600);
    c.setUp(build, coin);
    const auto flows = build.make();
    ASSERT_TRUE(flows);
    expectEveryFigureFinite(*flows);
    const auto x = std::find_if(flows->flows.begin(), flows->flows.end(), [](const CashFlow& f) { return f.txID == "x"; });
    // Finding no flow is compared as an absent value, so one check covers both the dropped cases
    // and the valued ones.
    EXPECT_EQ(x == flows->flows.end() ? std::nullopt : std::optional<double>(x->usd), c.usd);
  }
}

// The prices wanted are those at each day end since the first activity, and those a week after
// each deposit of cash, once that week is over. The list goes coin by coin, with all times of one
// coin before the next.
TEST(CapitalFlowsWants, CoinPricesAtDayEndsAndWeekLooks) {
  const Calendar utc = Calendar::utc();
  const Network base = Network::base();
  const Network solana = Network::solana();
  // Noon in UTC, so the current day has no end yet and its price is not wanted.
  const Date now = 1'700'049'600 + 8 * kDay;  // noon
  EXPECT_TRUE(CapitalFlowReport::wants({}, utc, now).empty());
  // Only today: no day end, and a deposit of today has no week yet.
  EXPECT_TRUE(CapitalFlowReport::wants({test::receipt(base, "a", now - 3'600, test::usdcOn(base), 10)}, utc, now).empty());

  // Solana has only a token receipt from today, yet its coin is wanted at all the same times as
  // base's, back to the first activity on base. Ethereum has no activity and is not asked for.
  const std::vector<TxActivity> activity = {
      test::receipt(solana, "t", now - 2 * 3'600, AssetID::token(solana, "Mint111"), 5),  // not cash: no week look
      test::receipt(base, "d", now - 8 * kDay, test::usdcOn(base), 10),
      test::receipt(base, "w", now - test::kWeek, AssetID::native(base), 1)};
  const auto wanted = CapitalFlowReport::wants(activity, utc, now);
  std::vector<Date> times;
  // Starts at 23:59:59 of the day of the first deposit and steps through eight day ends, the last
  // one being yesterday's. With the two week looks that makes 10 times for each of two coins, 20
  // entries in all.
  for (Date end = 1'700'049'600 + 12 * 3'600 - 1; end < now; end += kDay) times.push_back(end);
  times.push_back(now - kDay);  // the USDC deposit's week
  times.push_back(now);         // exactly a week ago
  ASSERT_EQ(wanted.size(), 2 * times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(wanted[i], std::make_pair(AssetID::native(base), times[i]));
    EXPECT_EQ(wanted[times.size() + i], std::make_pair(AssetID::native(solana), times[i]));
  }
}

}  // namespace
}  // namespace qx
