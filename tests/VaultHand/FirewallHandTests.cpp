/*
 * Runs the same four policy steps through a FirewallHand on an EVM chain and on Solana, each
 * against a fake node, and compares the resulting bytes with what the FirewallEVM and
 * FirewallSolana builders give. The EVM bytes come from a recording signer, the Solana bytes from
 * the transactions the node was asked to simulate. Both nodes number the transactions they are
 * sent, so the returned ids show that the steps went out in order. Other cases cover an empty
 * list, a failing step, a malformed hash and an unusable mint.
 */
#include "VaultHand/FirewallHand.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Foundation/Base64.h"
#include "Solana/SolanaWire.h"
#include "VaultEVM/EVMTestKit.h"
#include "VaultEVM/EVMVaultNode.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultSolana/VaultKeys.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx {
namespace {
namespace firewall_hand_tests {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Step = FirewallPolicy::Step;

// Twenty bytes, all zero but the last, 0xaa; the first EVM test rebuilds the same address by
// setting contract[19].
const std::string kVault = "0x" + std::string(38, '0') + "aa";
const FirewallLimits kTight{100, 1000, 5, 60, 2, 300};
const FirewallLimits kLoose{200, 2000, 9, 30, 4, 500};
const Bytes kHash(32, 0x4e);
// The fraction shows that seconds are cut, not rounded: both chains are expected to pause until
// 1'700'000'000.
constexpr Date kUntil = 1'700'000'000.9;

// Order matters here: expected bytes are compared by position, and the failing run picks its steps
// by index.
const std::vector<Step> kSteps{Step{Step::Tighten{kTight}}, Step{Step::Queue{kHash, kLoose}}, Step{Step::Pause{kUntil}},
                               Step{Step::RunQueued{}}};

// Keep this object in place and alive while a hand from it is in use: the send handler captures
// this, and the client is given a pointer to sleeper.
struct EVMNode {
  test::EVMVaultNode node;
  test::FakeSleeper sleeper;
  std::shared_ptr<test::RecordingSigner> signer = std::make_shared<test::RecordingSigner>();
  int sent = 0;

  // Answers for a run in which everything succeeds: 100,000 gas, a base fee of 1 gwei, and a
  // receipt with status 1 for any hash asked about. The nonce answer stays 7 however many
  // transactions go out, so these tests say nothing about how nonces advance.
  EVMNode() {
    node.always("eth_estimateGas", "0x186a0");
    node.always("eth_getTransactionCount", "0x7");
    node.always("eth_getBlockByNumber", json{{"baseFeePerGas", "0x3b9aca00"}, {"timestamp", "0x6553f100"}});
    node.always("eth_maxPriorityFeePerGas", "0x2");
    // The count rises only when a raw transaction arrives, so "0xh3" is the third one sent through
    // this node, whichever hand sent it.
    node.on("eth_sendRawTransaction", [this](const json&) { return test::EVMVaultNode::result("0xh" + std::to_string(++sent)); });
    node.always("eth_getTransactionReceipt", json{{"status", "0x1"}});
  }

  // Hands made here share one signer and one node, so a second hand's transactions are added to
  // the record of the first.
  FirewallHand hand(const std::string& address = kVault) {
    FirewallVault vault;
    vault.network = {VaultNetwork::baseSepolia(), node.url()};
    vault.address = address;
    FirewallEVMClient client(vault, nullptr);
    client.sleeper = &sleeper;
    return FirewallHand::evm(std::move(client), signer);
  }

  // Lists what was signed, in signing order, whether or not the node accepted it.
  std::vector<Bytes> calldata() const {
    std::vector<Bytes> out;
    for (const auto& transaction : signer->signedTransactions()) out.push_back(transaction.data);
    return out;
  }
};

TEST(FirewallHandEVM, StepsGoOutOneTransactionEachInOrder) {
  EVMNode n;
  FirewallHand hand = n.hand();
  EXPECT_TRUE(hand.apply({}).empty());
  // An empty list must not even reach the gas estimate, the request that precedes a signature in
  // the failing run below.
  EXPECT_TRUE(n.node.requests("eth_estimateGas").empty());

  EXPECT_EQ(hand.apply(kSteps), (std::vector<std::string>{"0xh1", "0xh2", "0xh3", "0xh4"}));
  // The policy builder is given a fixed array while the step carries a vector; kHash has exactly
  // 32 bytes, so the copy fills the array and stays within it.
  std::array<std::uint8_t, 32> hash{};
  std::copy(kHash.begin(), kHash.end(), hash.begin());
  EXPECT_EQ(n.calldata(), (std::vector<Bytes>{FirewallEVM::tighten(kTight),
                                              FirewallEVM::queue(FirewallKind::policy, FirewallEVM::policy(hash, kLoose)),
                                              FirewallEVM::pause(1'700'000'000), FirewallEVM::execute(FirewallKind::policy)}));
  std::array<std::uint8_t, 20> contract{};
  contract[19] = 0xaa;
  for (const auto& transaction : n.signer->signedTransactions()) {
    EXPECT_EQ(transaction.value, 0u);
    EXPECT_EQ(transaction.to, contract);
  }

  // The kind alone goes on chain; an address without "0x" reaches the same contract.
  n.hand(kVault.substr(2)).execute(FirewallKind::withdraw, "whatever");
  EXPECT_EQ(n.calldata().back(), FirewallEVM::execute(FirewallKind::withdraw));
  EXPECT_EQ(n.signer->signedTransactions().back().to, n.signer->signedTransactions().front().to);
  EXPECT_EQ(hand.vault(), FirewallHand(hand).vault());
}

TEST(FirewallHandEVM, AFailingStepEndsTheRun) {
  EVMNode n;
  // The second estimate fails, so step one is signed and sent, step two stops before signing, and
  // step three is not reached. The ids of steps already sent are lost to the caller, who gets only
  // the exception.
  int estimates = 0;
  n.node.on("eth_estimateGas", [&](const json&) {
    return ++estimates == 2 ? test::EVMVaultNode::error("execution reverted") : test::EVMVaultNode::result("0x186a0");
  });
  auto failure = thrownOf<FirewallFailure>([&] { n.hand().apply({kSteps[0], kSteps[1], kSteps[2]}); });
  EXPECT_EQ(failure, FirewallFailure::node("execution reverted"));
  EXPECT_EQ(n.calldata(), (std::vector<Bytes>{FirewallEVM::tighten(kTight)}));

  // Nothing goes out for a hash that is no policy hash.
  EXPECT_EQ(thrownOf<FirewallFailure>([&] { n.hand().queuePolicy(Bytes(31, 1), kLoose); }),
            FirewallFailure::failed("unusable policy hash"));
  // Still the one transaction from the run above: a 31-byte hash is refused before anything is
  // signed.
  EXPECT_EQ(n.calldata().size(), 1u);
}

std::array<std::uint8_t, 32> seedOf(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(fill);
  return seed;
}

TEST(FirewallHandSolana, StepsCallTheClientInOrder) {
  test::FakeSolanaNode node;
  test::FakeSleeper sleeper;
  // Each account lookup answers null, as for an account that does not exist; the four steps must
  // go out all the same.
  node.override("getAccountInfo", [](const json&) {
    return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"value", nullptr}}));
  });
  node.setResult("getLatestBlockhash",
                 {{"value", {{"blockhash", test::filledKey(0x0b).description()}, {"lastValidBlockHeight", 100}}}});
  node.setResult("simulateTransaction", {{"value", {{"err", nullptr}, {"logs", json::array()}}}});
  int sends = 0;
  node.override("sendTransaction", [&](const json&) {
    return test::FixtureReply::json(test::FakeSolanaNode::resultBody("sig" + std::to_string(++sends)));
  });
  node.setResult("getSignatureStatuses", {{"value", {{{"confirmationStatus", "confirmed"}, {"err", nullptr}}}}});
  // Height 50 is below the blockhash's last valid height of 100, so the transaction does not count
  // as expired while its status is checked.
  node.setResult("getBlockHeight", 50);

  const SolanaKey vault = test::filledKey(0x31), owner = test::filledKey(0x0e);
  FirewallVault record;
  record.network = {VaultNetwork::solanaDevnet(), node.url()};
  record.address = vault.description();
  record.owner = owner.description();
  FirewallSolanaClient client(record, nullptr);
  client.sleeper = &sleeper;
  auto keeper = std::make_shared<Ed25519Signer>(seedOf(7));
  FirewallHand hand = FirewallHand::solana(client, keeper);

  EXPECT_EQ(hand.apply(kSteps), (std::vector<std::string>{"sig1", "sig2", "sig3", "sig4"}));
  std::vector<Bytes> programData;
  // Reading the simulation requests also proves that each step was simulated once: a missing or
  // repeated simulation would change the list's length. Only the last instruction is compared, so
  // instructions placed before it do not matter here.
  for (const json& params : node.calls("simulateTransaction")) {
    auto transaction = SolanaWire::transaction(base64Decode(params[0].get<std::string>()).value()).value();
    programData.push_back(transaction.message.instructions.back().data);
  }
  std::array<std::uint8_t, 32> hash{};
  std::copy(kHash.begin(), kHash.end(), hash.begin());
  const SolanaKey signer = keeper->key();
  EXPECT_EQ(programData,
            (std::vector<Bytes>{
                FirewallSolana::tighten(FirewallSolana::builtInProgram(), vault, signer, kTight).data,
                FirewallSolana::queue(FirewallSolana::builtInProgram(), vault, signer, FirewallSolana::Change{FirewallSolana::Change::Policy{hash, kLoose}}).data,
                FirewallSolana::pause(FirewallSolana::builtInProgram(), vault, signer, 1'700'000'000).data,
                FirewallSolana::execute(FirewallSolana::builtInProgram(), vault, signer, owner, 0, std::nullopt).data}));

  // A mint that is no 32-byte key is passed as none: no account is looked up for it.
  std::size_t lookups = node.count("getAccountInfo");
  hand.execute(FirewallKind::withdraw, "0OIl-not-base58");
  EXPECT_EQ(node.count("getAccountInfo"), lookups);
  EXPECT_EQ(hand.vault(), record);
}

}  // namespace firewall_hand_tests
}  // namespace
}  // namespace qx
