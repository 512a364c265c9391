/*
 * Follows a Solana transaction from its bytes to a GateRequest. The instructions give a first
 * reading: side, token, cash limit, slippage and priority fee. A simulation then compares the
 * written accounts before and after, and its result replaces the side, token and cash when one
 * signer's changes form a swap. Most tests start from curveBuy() and alter one thing; those that
 * need a node use FakeSolanaNode or SimulatingNode, whose answers must keep the order of the
 * addresses asked.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"
#include "VaultSolana/RequestReader.h"
#include "VaultSolana/RequestFixtures.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace solana_tx_request_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::FakeSolanaNode;
using test::FixtureReply;
using test::key;
using test::MessageBuilder;

const std::string kWallet = key(1);
const std::string kMint = key(2);
const std::string kCurveBuy = "66063d1201daebea";       // buy a number of tokens, paying at most some SOL
const std::string kCurveQuoteBuy = "b817ee6167c5d33d";  // the same, quoted in another cash mint

/// A launch-curve buy of 1,000 tokens for at most 0.5 SOL, from kWallet.
MessageBuilder curveBuy() {
  // The builder numbers keys in the order signers, writable, read-only. Here the wallet is 0,
  // key(3) is 1 and key(4) is 2, which the lookup-table test relies on.
  MessageBuilder b;
  b.signers = {kWallet};
  b.writable = {key(3), key(4)};  // the wallet's token account, the curve's account
  b.readonly = {kMint, test::kCurve, test::kComputeBudget};
  // The reader finds the mint by its position in this account list, so the order matters. The
  // amounts are raw units: 1,000,000,000 at six decimals are 1,000 tokens, and 500,000,000
  // lamports are 0.5 SOL.
  b.call(test::kCurve, {key(4), key(4), kMint, key(3), kWallet}, test::anchorCall(kCurveBuy, 1'000'000'000, 500'000'000));
  return b;
}

// Reads the instructions alone, without a node or a price. An empty result means the message could
// not be read at all, which differs from a request in which no swap was found.
std::optional<GateRequest> instructionsOf(const MessageBuilder& b, const SolanaMessage::Tables& tables = {}) {
  auto reading = RequestReader::solanaRequest(b.wire(), tables);
  if (!reading) return std::nullopt;
  return reading->request;
}

TEST(SolanaTxRequest, InstructionsGiveSideTokenCashAndSlippage) {
  const auto read = instructionsOf(curveBuy());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->side, OrderIntent::Side::buy);
  EXPECT_EQ(read->asset, AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(read->cashAsset, AssetID::native(Network::solana()));
  // The cash is the most the buyer agreed to pay, as the instruction holds no amount actually
  // spent.
  EXPECT_DOUBLE_EQ(*read->cash, 0.5);
  EXPECT_FALSE(read->simulated);
  EXPECT_FALSE(read->usd);

  // A quote mint other than wrapped SOL is read with six decimals, whatever its own are.
  MessageBuilder usdc;
  usdc.signers = {kWallet};
  usdc.writable = {key(3)};
  usdc.readonly = {kMint, test::kUSDC, test::kCurve, test::kJupiter};
  // The request is put together from two calls: the route supplies the slippage, 50 basis points
  // or 0.005, and the curve call supplies the token and the cash, 2,500,000 / 10^6 = 2.5 USDC.
  usdc.call(test::kJupiter, {}, test::jupiterRoute(50));
  usdc.call(test::kCurve, {key(3), kMint, test::kUSDC}, test::anchorCall(kCurveQuoteBuy, 7, 2'500'000));
  const auto quoted = instructionsOf(usdc);
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->asset, AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(quoted->cashAsset, AssetID::token(Network::solana(), test::kUSDC));
  EXPECT_DOUBLE_EQ(*quoted->cash, 2.5);
  EXPECT_DOUBLE_EQ(*quoted->slippage, 0.005);

  // Instructions that name no swap still give a request, one the gate sees as unread.
  MessageBuilder plain;
  plain.signers = {kWallet};
  plain.writable = {key(3)};
  plain.readonly = {"11111111111111111111111111111111"};
  // A system transfer: instruction number 2 in four little-endian bytes, then one lamport in
  // eight.
  plain.call("11111111111111111111111111111111", {kWallet, key(3)}, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  const auto unread = instructionsOf(plain);
  ASSERT_TRUE(unread);
  EXPECT_FALSE(unread->isRead());
  EXPECT_FALSE(unread->cash || unread->cashAsset);
}

TEST(SolanaTxRequest, PriorityFeeFromComputeBudgetOrVersionOneConfiguration) {
  struct Case {
    const char* name;
    std::vector<test::Bytes> budget;  // compute-budget instruction data, in order
    std::optional<double> fee;
  };
  // The fee is price times units. The price is in millionths of a lamport, so 1,000,000 x 200,000
  // units are 200,000 lamports, or 0.0002 SOL; a limit of 300,000 gives 0.0003 on either side of
  // the price. The short limit holds 0x0493e0 = 300,000 and the short price 0x0f4240 = 1,000,000.
  // Were either accepted despite its missing byte, the expected fee would change.
  const Case cases[] = {
      {"price only: the default 200,000 units", {test::unitPrice(1'000'000)}, 0.0002},
      {"limit before price", {test::unitLimit(300'000), test::unitPrice(1'000'000)}, 0.0003},
      {"limit after price", {test::unitPrice(1'000'000), test::unitLimit(300'000)}, 0.0003},
      {"a later price wins", {test::unitPrice(5), test::unitPrice(1'000'000)}, 0.0002},
      {"no price", {test::unitLimit(300'000)}, std::nullopt},
      {"a limit of 4 bytes in all is ignored", {test::Bytes{2, 0xe0, 0x93, 0x04}, test::unitPrice(1'000'000)}, 0.0002},
      {"a price of 8 bytes in all is ignored", {test::Bytes{3, 0x40, 0x42, 0x0f, 0, 0, 0, 0}}, std::nullopt},
      {"empty data is ignored", {test::Bytes{}, test::unitPrice(1'000'000)}, 0.0002},
  };
  for (const auto& c : cases) {
    auto b = curveBuy();
    for (const auto& data : c.budget) b.call(test::kComputeBudget, {}, data);
    const auto read = instructionsOf(b);
    ASSERT_TRUE(read) << c.name;
    // Presence is compared first and ends the test on a mismatch, so the dereference below cannot
    // touch an empty fee.
    ASSERT_EQ(read->priorityFee.has_value(), c.fee.has_value()) << c.name;
    if (c.fee) {
      EXPECT_NEAR(*read->priorityFee, *c.fee, 1e-15) << c.name;
    }
  }

  // A version-1 message takes its fee from its configuration alone.
  auto v1 = curveBuy();
  v1.version = 1;
  // This price would yield 0.0002 SOL if it counted. The result is 0.00015 from the configuration,
  // and nothing once the configuration holds no fee, although the instruction is still in the
  // message.
  v1.call(test::kComputeBudget, {}, test::unitPrice(1'000'000));
  v1.configMask = 0b11;
  // Little-endian 0x0249f0 is 150,000. The amount is a total in lamports, so no compute units
  // enter into it.
  v1.configValues = {0xf0, 0x49, 0x02, 0, 0, 0, 0, 0};  // 150,000 lamports
  const auto configured = instructionsOf(v1);
  ASSERT_TRUE(configured);
  EXPECT_DOUBLE_EQ(*configured->priorityFee, 0.00015);
  v1.configMask = 0b01;
  v1.configValues = {0, 0, 0, 0};
  const auto unconfigured = instructionsOf(v1);
  ASSERT_TRUE(unconfigured);
  EXPECT_FALSE(unconfigured->priorityFee);
}

TEST(SolanaTxRequest, LookupTablesMustAllBeKnown) {
  MessageBuilder b = curveBuy();
  b.version = 0;
  // The mint is no longer among the static keys and can be reached through the table alone.
  b.readonly = {test::kCurve};
  const std::string table = key(20);
  b.lookups = {{table, {}, {0}}};  // the mint comes from the table
  // The calls made by curveBuy() name the mint as a static key, so they have to go before the new
  // one is added.
  b.calls.clear();
  // "#4" names an account by index. The wallet, key(3), key(4) and the curve program take 0 to 3,
  // so 4 is the first key loaded from the table.
  b.call(test::kCurve, {key(4), key(4), "#4", key(3), kWallet}, test::anchorCall(kCurveBuy, 1'000'000'000, 500'000'000));

  EXPECT_FALSE(instructionsOf(b));
  EXPECT_FALSE(instructionsOf(b, {{table, {}}}));  // an index outside the table
  const auto read = instructionsOf(b, {{table, {kMint}}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->asset, AssetID::token(Network::solana(), kMint));

  // Through the node: a table it cannot read leaves the request unreadable.
  FakeSolanaNode node;
  test::FakeSleeper sleeper;
  const SolanaSource solana(node.url(), std::nullopt, HttpClient::make(), sleeper);
  const std::string request = json{{"tx", b.base64()}}.dump();
  // The failure applies to one request, so the override set next is what the later read meets.
  node.failNext("getMultipleAccounts", FixtureReply::json(FakeSolanaNode::errorBody(-32005, "busy")));
  EXPECT_FALSE(RequestReader::read(request, solana, {}, {}, 5));

  // The same handler also answers when account states are asked for. Any address but the table
  // gets null, which keeps each answer at the place of its question.
  node.override("getMultipleAccounts", [&](const json& params) {
    json value = json::array();
    for (const auto& address : params[0]) {
      if (address == table) {
        const json info = {{"addresses", json::array({kMint})}};
        const json parsed = {{"type", "lookupTable"}, {"info", info}};
        value.push_back({{"lamports", 1}, {"data", {{"parsed", parsed}}}});
      } else {
        value.push_back(nullptr);
      }
    }
    return FixtureReply::json(FakeSolanaNode::resultBody({{"context", {{"slot", 1}}}, {"value", value}}));
  });
  const auto viaNode = RequestReader::read(request, solana, {}, {}, 5);
  ASSERT_TRUE(viaNode);
  EXPECT_EQ(viaNode->asset, AssetID::token(Network::solana(), kMint));
  // The table has to be fetched before anything else, because until then the message's account
  // list is incomplete.
  EXPECT_EQ(node.calls("getMultipleAccounts").front()[0], json::array({table}));
}

TEST(SolanaTxRequest, WrittenAccountsLeaveOutReadOnlyKeysAndPrograms) {
  MessageBuilder b;
  b.signers = {kWallet, key(5)};
  b.writable = {key(3), test::kCurve};  // a program, though marked writable
  b.readonly = {kMint};
  b.call(test::kCurve, {kMint}, {});
  const auto m = b.message();
  // The result keeps the order of the message: signers first, then the writable key. The balance
  // states before and after are matched by position in this list.
  EXPECT_EQ(RequestReader::writtenAccounts(m, m.keys), (std::vector<std::string>{kWallet, key(5), key(3)}));
}

TEST(SolanaTxRequest, BalanceChangesCountLamportsAndWrappedSOLAsTheNativeCoin) {
  // The five lists run in parallel by position. The wallet falls from 5 to 4.5 SOL and its wrapped
  // account of 0.5 is closed, which together make -1.0 of the native coin. key(4) appears with
  // 1,000 tokens and counts in full. key(6) belongs to another owner, and key(7) moves by less
  // than counts as a change.
  const std::vector<std::string> written = {kWallet, key(3), key(4), key(6), key(7)};
  const std::vector<SolanaAccounts::AccountState> before = {
      test::walletState(5e9), test::tokenState(kWallet, test::kWrappedSOL, "0.5"), std::nullopt,
      test::tokenState(key(9), kMint, "10"), test::tokenState(kWallet, key(8), "2")};
  const std::vector<SolanaAccounts::AccountState> after = {
      test::walletState(4.5e9), std::nullopt /* closed */, test::tokenState(kWallet, kMint, "1000"),
      test::tokenState(key(9), kMint, "0"), test::tokenState(kWallet, key(8), "2.0000000000001")};
  const auto changes = RequestReader::balanceChanges(kWallet, written, before, after);
  ASSERT_EQ(changes.size(), 2u);  // another owner's account, and a change of 1e-13, do not count
  EXPECT_DOUBLE_EQ(changes.at(AssetID::native(Network::solana())), -1.0);
  EXPECT_DOUBLE_EQ(changes.at(AssetID::token(Network::solana(), kMint)), 1000.0);

  // An account the node left out of its answer is unknown, not spent.
  const auto shorter = RequestReader::balanceChanges(kWallet, written, before, {after.begin(), after.begin() + 1});
  EXPECT_EQ(shorter, (RequestReader::Changes{{AssetID::native(Network::solana()), -0.5}}));
}

/// A Solana node that answers account states and the simulation from two tables.
struct SimulatingNode {
  std::map<std::string, json> before;
  std::map<std::string, json> after;
  // The handler looks at this flag when a request arrives, so the test can switch it between two
  // reads without setting up the node again.
  std::atomic<bool> simulationFails = false;
  test::FakeSleeper sleeper;
  FakeSolanaNode node;  // last: it stops before the tables its handlers read go away

  // The handlers keep a pointer to this object, so it must not be copied or moved once built. They
  // look into the tables at each request, which lets a test fill them after construction.
  SimulatingNode() {
    node.override("getMultipleAccounts", [this](const json& params) {
      return FixtureReply::json(FakeSolanaNode::resultBody({{"context", {{"slot", 1}}}, {"value", states(before, params[0])}}));
    });
    node.override("simulateTransaction", [this](const json& params) {
      // What matters to the reader is that err is not null; the accounts are still sent along, so
      // a reader that skipped the check would use them.
      const json err = simulationFails ? json{{"InstructionError", {2, {{"Custom", 6003}}}}} : json(nullptr);
      return FixtureReply::json(FakeSolanaNode::resultBody(
          {{"context", {{"slot", 1}}}, {"value", {{"err", err}, {"accounts", states(after, params[1]["accounts"]["addresses"])}}}}));
    });
  }
  // Answers in the order of the addresses, with null for one the table lacks. Leaving such an
  // address out would shift all states after it.
  static json states(const std::map<std::string, json>& table, const json& addresses) {
    json list = json::array();
    for (const auto& address : addresses) {
      const auto found = table.find(address.get<std::string>());
      list.push_back(found == table.end() ? json(nullptr) : found->second);
    }
    return list;
  }
  SolanaSource reader() { return SolanaSource(node.url(), std::nullopt, HttpClient::make(), sleeper); }
};

TEST(SolanaTxRequest, TheSimulationOverridesWhatTheInstructionsSaid) {
  SimulatingNode sim;
  // The wallet goes from 5 to 3.98 SOL and gains 1,000 tokens, so the cash is 1.02 SOL and not the
  // 0.5 named in the instruction. At 150 dollars that makes 153. key(4) gains the same amount but
  // is not a signer, so it does not enter the result.
  sim.before = {{kWallet, test::walletState(5e9)}, {key(4), test::walletState(1e9)}};
  sim.after = {{kWallet, test::walletState(3.98e9)},
               {key(3), test::tokenState(kWallet, kMint, "1000")},
               {key(4), test::walletState(2.02e9)}};
  auto b = curveBuy();  // says at most 0.5 SOL
  b.call(test::kComputeBudget, {}, test::unitPrice(1'000'000));
  const std::string text = b.base64();
  // Counting shows that one read asks for one price, after the simulation has settled the cash,
  // and not once more for the first reading.
  int priced = 0;
  const auto read = RequestReader::read(
      json{{"tx", text}}.dump(), sim.reader(), {},
      [&](const AssetID& asset) -> std::optional<double> {
        ++priced;
        EXPECT_EQ(asset, AssetID::native(Network::solana()));
        return 150.0;
      },
      5);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->simulated);
  EXPECT_EQ(read->side, OrderIntent::Side::buy);
  EXPECT_EQ(read->asset, AssetID::token(Network::solana(), kMint));
  EXPECT_NEAR(*read->cash, 1.02, 1e-9);
  EXPECT_NEAR(*read->usd, 153.0, 1e-6);
  EXPECT_NEAR(*read->priorityFee, 0.0002, 1e-15);  // kept from the instructions
  EXPECT_EQ(priced, 1);

  // The node simulated the text exactly as received and was asked for the written accounts.
  const auto simulated = sim.node.calls("simulateTransaction");
  ASSERT_EQ(simulated.size(), 1u);
  // Sending the received text unchanged matters: a message encoded anew might not be the one that
  // is signed later.
  EXPECT_EQ(simulated[0][0], text);
  EXPECT_EQ(simulated[0][1]["sigVerify"], false);
  EXPECT_EQ(simulated[0][1]["accounts"]["addresses"], json::array({kWallet, key(3), key(4)}));
  EXPECT_EQ(sim.node.calls("getMultipleAccounts").front()[0], json::array({kWallet, key(3), key(4)}));

  // A failed simulation, or no states before, keeps the instructions' reading.
  sim.simulationFails = true;
  // The price still applies to what was kept: 0.5 SOL at 100 dollars give 50.
  auto kept = RequestReader::read(json{{"tx", text}}.dump(), sim.reader(), {}, [](const AssetID&) { return 100.0; }, 5);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->simulated);
  EXPECT_DOUBLE_EQ(*kept->cash, 0.5);
  EXPECT_DOUBLE_EQ(*kept->usd, 50.0);

  // The simulation works again, so the missing states before are now the one reason for falling
  // back. A state after has no use without its counterpart.
  sim.simulationFails = false;
  sim.node.failNext("getMultipleAccounts", FixtureReply::json("{}", 500));
  kept = RequestReader::read(json{{"tx", text}}.dump(), sim.reader(), {}, {}, 5);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->simulated);
  EXPECT_DOUBLE_EQ(*kept->cash, 0.5);
  EXPECT_FALSE(kept->usd);  // no price lookup
}

TEST(SolanaTxRequest, TheFirstSignerWithASwapShapeWins) {
  SimulatingNode sim;
  const std::string second = key(5);
  // The first signer loses 0.01 SOL and receives no token, which is no swap, so the search moves
  // on. The second loses 3 - 2.75 = 0.25 SOL and gains 42 tokens. Looking at the fee payer alone
  // would have left the 0.5 SOL of the instruction standing.
  sim.before = {{kWallet, test::walletState(1e9)}, {second, test::walletState(3e9)}};
  // The fee payer only pays; the second signer pays 0.25 SOL for the tokens.
  sim.after = {{kWallet, test::walletState(0.99e9)},
               {second, test::walletState(2.75e9)},
               {key(3), test::tokenState(second, kMint, "42")}};
  auto b = curveBuy();
  b.signers = {kWallet, second};
  const auto read = RequestReader::read(json{{"tx", b.base64()}}.dump(), sim.reader(), {}, {}, 5);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->simulated);
  EXPECT_EQ(read->side, OrderIntent::Side::buy);
  EXPECT_NEAR(*read->cash, 0.25, 1e-9);
}

}  // namespace solana_tx_request_tests
}  // namespace
}  // namespace qx
