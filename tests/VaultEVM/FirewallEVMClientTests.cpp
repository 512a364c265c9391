/*
 * Runs the vault client against a scripted JSON-RPC node on a local server and checks the values
 * it decodes, the transactions it hands to a signer, the requests it makes and the failures it
 * throws. `Client` joins node, sleeper and client, and `BuyFixture` adds a vault whose policy
 * matches and a keeper to sign. Answers registered later replace earlier ones and stay until
 * replaced, so the steps within a test depend on their order. The node's request log serves both
 * as evidence of what was or wasn't sent and as the switch that changes balances after a send.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "VaultEVM/EVMTestKit.h"
#include "VaultEVM/EVMVaultNode.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx {
namespace {
namespace evm_client_tests {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The addresses differ in their last two digits. They are lower case because the node finds a
// contract's answer by the exact text of the called address.
const std::string kVault = "0x" + std::string(38, '0') + "aa";
const std::string kWeth = "0x" + std::string(38, '0') + "ee";
const std::string kV2 = "0x" + std::string(38, '0') + "f2";
const std::string kV3 = "0x" + std::string(38, '0') + "f3";
const std::string kQuoter = "0x" + std::string(38, '0') + "9e";
const std::string kToken = "0x" + std::string(38, '0') + "70";
const std::string kOwner = "0x" + std::string(38, '0') + "0e";

// "0x" and 8 digits, the form under which the node files its contract answers. Where bare hex is
// compared, `substr(2)` removes the prefix.
std::string sel(const std::string& signature) { return test::selectorHex(signature); }
std::string word(UInt128 value) { return test::wordHex(value); }

// An address as a 64-digit word without prefix, so that words can be strung together behind a
// single "0x".
std::string addressWord(const std::string& address) { return std::string(24, '0') + address.substr(2); }

Bytes bytesOf(const std::string& hex) { return bytesFromHex0x(hex).value(); }

// The record a client starts from. The chain part lists WETH, the V2 factory, the V3 factory and
// the quoter, in that order.
FirewallVault vaultRecord(const std::string& url) {
  FirewallVault vault;
  vault.network = {VaultNetwork::baseSepolia(), url};
  vault.address = kVault;
  vault.owner = kOwner;
  vault.evm = FirewallVault::EVMChain{kWeth, kV2, kV3, kQuoter};
  return vault;
}

template <class F>
std::optional<FirewallFailure> failureOf(F&& operation) {
  // An empty optional equals no failure, so comparing this result with an expected failure also
  // catches an operation that throws nothing.
  return thrownOf<FirewallFailure>(std::forward<F>(operation));
}

using test::RecordingSigner;

// A node that takes transactions: estimate, nonce, base fee, tip, send, receipt.
void acceptTransactions(test::EVMVaultNode& node, const std::string& estimate = "0x186a0") {
  // The numbers later checks build on: an estimate of 100,000 gas, nonce 7, a base fee of
  // 1,000,000,000 wei in a block of time 1,700,000,000, a tip of 2 wei, and a successful receipt
  // from block 16.
  node.always("eth_estimateGas", estimate);
  node.always("eth_getTransactionCount", "0x7");
  node.always("eth_getBlockByNumber", json{{"baseFeePerGas", "0x3b9aca00"}, {"timestamp", "0x6553f100"}});
  node.always("eth_maxPriorityFeePerGas", "0x2");
  node.always("eth_sendRawTransaction", "0xfeed");
  node.always("eth_getTransactionReceipt", json{{"status", "0x1"}, {"blockNumber", "0x10"}});
}

// The order of the members matters: `client` is built from `node.url()`, so the node must exist
// first, and destruction in reverse order ends the client before the sleeper it points to and the
// node it calls.
struct Client {
  test::EVMVaultNode node;
  test::FakeSleeper sleeper;
  FirewallEVMClient client{vaultRecord(node.url()), nullptr};
  Client() { client.sleeper = &sleeper; }
};

TEST(FirewallEVMClient, NetworkAllowList) {
  test::EVMVaultNode node;
  // Sets the chain id the node reports and then asks the client, so the same node can pose as
  // several chains in turn.
  auto networkOf = [&](const std::string& chainId, const std::string& url) {
    node.always("eth_chainId", chainId);
    return FirewallEVMClient::network(url, nullptr);
  };
  const std::string port = std::to_string(node.server().port());
  // 0xaa36a7 is 11155111, Sepolia, and 0x7a69 is 31337. A well-formed id outside the allowed ones,
  // such as 1, is refused as a network, while "0x" without digits or "7" without a prefix counts
  // as a node that gave no id.
  EXPECT_EQ(networkOf("0xaa36a7", node.url()), (VaultNetwork{VaultNetwork::sepolia(), node.url()}));
  EXPECT_EQ(networkOf("0x7a69", "http://localhost:" + port + "/rpc").chain, (VaultNetwork::Chain{VaultNetwork::EVM{31337}}));
  EXPECT_EQ(failureOf([&] { networkOf("0x1", node.url()); }), FirewallFailure::networkNotAllowed());
  for (const char* unreadable : {"0x", "7"})
    EXPECT_EQ(failureOf([&] { networkOf(unreadable, node.url()); }), FirewallFailure::node("no chain id")) << unreadable;
}

TEST(FirewallEVMClient, StateOfAVaultAndOfAnEmptyAddress) {
  Client c;
  // An address without code answers every call with "0x".
  c.node.always("eth_getBlockByNumber", json::object());
  EXPECT_EQ(failureOf([&] { c.client.state(); }), FirewallFailure::failed("no vault at " + kVault));

  // Registers a getter without arguments. The empty parentheses belong to the signature that is
  // hashed into the selector.
  auto getter = [&](const std::string& name, const std::string& hex) { c.node.returns(kVault, sel(name + "()"), hex); };
  getter("owner", "0x" + addressWord(kOwner));
  getter("keeper", "0x" + addressWord("0x" + std::string(38, '0') + "4b"));
  getter("cosignerX", "0x" + std::string(64, '1'));
  getter("cosignerY", "0x" + std::string(64, '2'));
  getter("policyHash", "0x" + std::string(64, 'a'));
  getter("limits", "0x" + word(100) + word(2000) + word(20) + word(0) + word(10) + word(1500) + word(77));
  getter("delay", "0x" + word(86400));
  getter("pausedUntil", "0x" + word(0));
  getter("spentToday", "0x" + word(5));
  getter("buysToday", "0x" + word(1));
  getter("lastBuyAt", "0x" + word(1'700'000'000));
  getter("openCount", "0x" + word(2));
  c.node.returns(kWeth, sel("balanceOf(address)"), "0x" + word(999));
  // One function answers for all kinds. The kind is a uint8 in the last word of the call data, so
  // its value is in the final two hex digits.
  c.node.contract(kVault, sel("pending(uint8)"), [](const json& params) {
    std::string data = params[0]["data"];
    int kind = std::stoi(data.substr(data.size() - 2), nullptr, 16);
    if (kind == 2)  // a keeper change
      return test::EVMVaultNode::result("0x" + word(2) + word(1'700'100'000) + word(1) + word(0) +
                                        addressWord("0x" + std::string(38, '0') + "5c"));
    // A complete policy payload is a hash and six limits, seven words, but only three follow the
    // first four here. The change is still listed, without a `policy`, and its detail is the first
    // payload word in decimal: 0x2a reads "42".
    if (kind == 0)  // a policy change with too few words to carry its limits
      return test::EVMVaultNode::result("0x" + word(0) + word(1'700'200'000) + word(0) + word(0) + word(42) + word(1) + word(2));
    // With zeros after the kind nothing is waiting, so these kinds must not appear in `pending`.
    return test::EVMVaultNode::result("0x" + word(kind) + word(0) + word(0) + word(0));
  });

  FirewallState state = c.client.state();
  EXPECT_EQ(state.owner, kOwner);
  EXPECT_EQ(state.cosigner.size(), 64u);
  EXPECT_EQ(state.limits, (FirewallLimits{100, 2000, 20, 0, 10, 1500}));  // the seventh word is ignored
  // A pause time of zero means not paused and reads as empty, not as the time 0.
  EXPECT_FALSE(state.pausedUntil);
  EXPECT_EQ(state.lastBuyAt, 1'700'000'000);
  EXPECT_EQ(state.cash, 999u);
  EXPECT_FALSE(state.chainTime);  // a block without a timestamp
  // The list follows the order of the kinds, so the policy change (0) comes before the keeper
  // change (2).
  ASSERT_EQ(state.pending.size(), 2u);
  EXPECT_EQ(state.pending[0].kind, FirewallKind::policy);
  EXPECT_FALSE(state.pending[0].policy);
  EXPECT_EQ(state.pending[0].detail, "42");
  EXPECT_EQ(state.pending[1].detail, "0x" + std::string(38, '0') + "5c");
  EXPECT_TRUE(state.pending[1].byOwner);

  // With several reads failing, the order of waiting decides: pending reads, then limits.
  c.node.contract(kVault, sel("owner()"), [](const json&) { return test::EVMVaultNode::error("owner down"); });
  EXPECT_EQ(failureOf([&] { c.client.state(); }), FirewallFailure::node("owner down"));
  // Failures are added from the last one waited for to the first, and the earlier ones stay in
  // place. Each new one must therefore displace the one before: limits wins over owner, and
  // pending over both.
  c.node.contract(kVault, sel("limits()"), [](const json&) { return test::EVMVaultNode::error("limits down"); });
  EXPECT_EQ(failureOf([&] { c.client.state(); }), FirewallFailure::node("limits down"));
  c.node.contract(kVault, sel("pending(uint8)"), [](const json&) { return test::EVMVaultNode::error("pending down"); });
  EXPECT_EQ(failureOf([&] { c.client.state(); }), FirewallFailure::node("pending down"));
}

TEST(FirewallEVMClient, PoolsAndQuotes) {
  Client c;
  const std::string pair = "0x" + std::string(38, '0') + "21";
  const std::string pool1 = "0x" + std::string(38, '0') + "31";
  const std::string pool3 = "0x" + std::string(38, '0') + "33";
  c.node.returns(kV2, sel("getPair(address,address)"), "0x" + addressWord(pair));
  c.node.contract(kV3, sel("getPool(address,address,uint24)"), [&](const json& params) {
    std::string data = params[0]["data"];
    // The fee tier is the last of the three arguments, hence the last 64 digits. The tiers not
    // named here answer the zero address, which means no such pool.
    std::string tier = data.substr(data.size() - 64);
    if (tier == word(10000)) return test::EVMVaultNode::result("0x" + addressWord(pool1));
    if (tier == word(500)) return test::EVMVaultNode::result("0x" + addressWord(pool3));
    return test::EVMVaultNode::result("0x" + word(0));
  });
  // The V2 vector: 10^6 wei in against 10^18 and 10^24 gives 996,999,999,999.
  const UInt128 e18 = UInt128{1'000'000'000'000'000'000ULL};
  // The reply is reserve0, reserve1 and a time. With the output as token0, reserveOut is 10^24 and
  // reserveIn 10^18. After the 0.3 % fee the result is 997·10^6·10^24 / (10^18·1000 + 997·10^6),
  // just under 997·10^9, and rounds down to 996,999,999,999. Mixing up the reserves would give a
  // wholly different number.
  c.node.returns(pair, sel("getReserves()"), "0x" + word(e18 * 1'000'000) + word(e18) + word(0));
  c.node.returns(pair, sel("token0()"), "0x" + addressWord(kToken));  // token0 is the output: reserveIn is reserve1
  EXPECT_EQ(c.client.quote(Attestation::Venue::uniswapV2, bytesOf(pair), bytesOf(kWeth), bytesOf(kToken), 1'000'000),
            UInt128{996'999'999'999});

  // Products past 2^128 stay exact: reserveIn equal to the amount after the fee halves reserveOut.
  const UInt128 in = UInt128{997000} << 80;
  c.node.returns(pair, sel("getReserves()"), "0x" + word(UInt128{1} << 120) + word(in) + word(0));
  EXPECT_EQ(c.client.quote(Attestation::Venue::uniswapV2, bytesOf(pair), bytesOf(kWeth), bytesOf(kToken),
                           UInt128{1000000} << 80),
            UInt128{1} << 119);
  // Puts the first reserves back, because the choice of pool below compares against their quote.
  c.node.returns(pair, sel("getReserves()"), "0x" + word(e18 * 1'000'000) + word(e18) + word(0));

  // The 1 % pool quotes the same: the V2 pair is kept; the 0.05 % pool's quoter fails and is skipped.
  c.node.returns(pool1, sel("fee()"), "0x" + word(10000));
  c.node.returns(pool3, sel("fee()"), "0x" + word(500));
  // One quoter serves both V3 pools, so the fee word inside the call data tells which of them is
  // being asked about.
  c.node.contract(kQuoter, sel("quoteExactInputSingle((address,address,uint256,uint24,uint160))"), [](const json& params) {
    std::string data = params[0]["data"];
    if (data.find(word(500)) != std::string::npos) return test::EVMVaultNode::error("execution reverted", "0x");
    return test::EVMVaultNode::result("0x" + word(996'999'999'999));
  });
  auto market = c.client.pool(bytesOf(kToken), 1'000'000);
  EXPECT_EQ(market.venue, Attestation::Venue::uniswapV2);
  EXPECT_EQ(hexLower(market.pool), pair.substr(2));

  // Only a market quoting zero: no pool.
  c.node.returns(kV3, sel("getPool(address,address,uint24)"), "0x" + word(0));
  c.node.returns(pair, sel("getReserves()"), "0x" + word(0) + word(0) + word(0));
  EXPECT_EQ(failureOf([&] { c.client.pool(bytesOf(kToken), 1'000'000); }), FirewallFailure::noPool());

  // V3 spot with the token as token1: 1 / s²; a V3 pool has no reserves.
  c.node.returns(pool1, sel("token0()"), "0x" + addressWord(kWeth));
  c.node.returns(pool1, sel("slot0()"), "0x" + word(UInt128{2} << 96) + word(0));
  c.node.returns(kWeth, sel("balanceOf(address)"), "0x" + word(5000));
  // This failure is what lets `venueOf` below tell the pool from a V2 pair.
  c.node.contract(pool1, sel("getReserves()"), [](const json&) { return test::EVMVaultNode::error("execution reverted"); });
  auto spot = c.client.spot(Attestation::Venue::uniswapV3, bytesOf(pool1), bytesOf(kToken));
  EXPECT_DOUBLE_EQ(spot.price, 0.25);
  // The cash of a V3 pool is its WETH balance, as there are no reserves to read.
  EXPECT_DOUBLE_EQ(spot.cash, 5000);
  EXPECT_EQ(c.client.venueOf(bytesOf(pool1)), Attestation::Venue::uniswapV3);
  // A price root is 160 bits wide: one past 2^128 still reads as the number it is.
  c.node.returns(pool1, sel("slot0()"), "0x" + std::string(30, '0') + "04" + std::string(32, '0') + word(0));
  // The first word is 4 · 2^128 = 2^130. Divided by 2^96 the root is 2^34, and its square is 2^68.
  // The token asked about is now token0, so the price is not inverted. Reading only the low 128
  // bits would give zero.
  EXPECT_DOUBLE_EQ(c.client.spot(Attestation::Venue::uniswapV3, bytesOf(pool1), bytesOf(kWeth)).price, std::ldexp(1.0, 68));
  c.node.returns(kVault, sel("poolOf(address)"), "0x" + word(0));
  // The vault's zero address for a token means no pool is held, so the result is empty and not an
  // address of zeros.
  EXPECT_FALSE(c.client.heldPool(bytesOf(kToken)));
}

TEST(FirewallEVMClient, TransactPricesSendsAndAwaits) {
  Client c;
  RecordingSigner signer;
  acceptTransactions(c.node);
  EXPECT_EQ(c.client.act(Bytes{0x01}, signer), "0xfeed");
  auto sent = signer.signedTransactions();
  ASSERT_EQ(sent.size(), 1u);
  // Both gas limits in this test fit the estimate plus a quarter plus 10,000: 100,000 gives
  // 135,000, and 3 gives 10,003.
  EXPECT_EQ(sent[0].gas, 135'000u);
  // Twice the base fee plus the tip: 2 · 1,000,000,000 + 2. With the fallback tip of one gwei
  // below it is 3,000,000,000.
  EXPECT_EQ(sent[0].maxFee, 2'000'000'002u);
  EXPECT_EQ(sent[0].chainId, 84532u);
  EXPECT_EQ(c.node.requests("eth_estimateGas")[0][0]["to"], kVault);

  // A node without a tip method: one gwei; an estimate of 3 gives 10,003.
  c.node.on("eth_maxPriorityFeePerGas", [](const json&) { return test::EVMVaultNode::error("the method does not exist"); });
  c.node.always("eth_estimateGas", "0x3");
  c.client.act(Bytes{0x01}, signer);
  // `signedTransactions` returns a copy, so it has to be fetched again after each further send.
  sent = signer.signedTransactions();
  EXPECT_EQ(sent.back().gas, 10'003u);
  EXPECT_EQ(sent.back().maxPriorityFee, 1'000'000'000u);
  EXPECT_EQ(sent.back().maxFee, 3'000'000'000u);

  // Fees or gas beyond 64 bits are refused before anything is signed.
  c.node.always("eth_getBlockByNumber", json{{"baseFeePerGas", "0xffffffffffffffff"}});
  EXPECT_EQ(failureOf([&] { c.client.act(Bytes{0x01}, signer); }), FirewallFailure::node("no gas price"));
  // Twice 2^64 − 1 does not fit in 64 bits. The count still being the two earlier sends shows that
  // the signer was not asked.
  EXPECT_EQ(signer.signedTransactions().size(), 2u);
  // Without a usable base fee the next steps would stop at the price and not reach the receipt.
  c.node.always("eth_getBlockByNumber", json{{"baseFeePerGas", "0x3b9aca00"}});

  // A reverted receipt: one replay at its block, then "reverted: " and the hash.
  c.node.always("eth_getTransactionReceipt", json{{"status", "0x0"}, {"blockNumber", "0x10"}});
  // The replay succeeds with empty data and so gives no reason, which leaves the hash as all the
  // message can tell.
  c.node.always("eth_call", "0x");
  EXPECT_EQ(failureOf([&] { c.client.act(Bytes{0x01}, signer); }), FirewallFailure::failed("reverted: 0xfeed"));
  auto replays = c.node.requests("eth_call");
  // The sends before this one succeeded and made no eth_call, so the single request is the replay.
  // Its second parameter is the block number from the receipt.
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0][1], "0x10");

  // No receipt after 240 reads: not landed, after 240 half-second pauses.
  c.node.always("eth_getTransactionReceipt", nullptr);
  // Drops the pauses recorded so far, so that the count below belongs to this wait alone.
  c.sleeper.clear();
  EXPECT_EQ(failureOf([&] { c.client.act(Bytes{0x01}, signer); }), FirewallFailure::notLanded("0xfeed"));
  EXPECT_EQ(c.sleeper.waits().size(), 240u);

  // A stop while waiting leaves it open: not landed, never a failure of the transaction.
  std::stop_source stop;
  // The stop is requested before the call, yet the transaction is still sent: the failure carries
  // the hash the node returned. The stop ends only the waiting, and the receipt is still null at
  // this point.
  stop.request_stop();
  EXPECT_EQ(failureOf([&] {
              c.client.transact(signer, std::nullopt, Bytes{}, 0, FirewallRoute::publicNode(), stop.get_token());
            }),
            FirewallFailure::notLanded("0xfeed"));
  EXPECT_FALSE(c.node.requests("eth_estimateGas").back()[0].contains("to"));  // a creation names no recipient
}

TEST(FirewallEVMClient, PrivateRouteTakesOnlyTheRawSend) {
  Client c;
  test::EVMVaultNode relay;
  relay.always("eth_sendRawTransaction", "0xbeef");
  RecordingSigner signer;
  acceptTransactions(c.node);
  // The hash comes from the relay, while estimate, nonce, fees and receipt come from the ordinary
  // node. The two nodes answer a raw send with different hashes or log it separately, so a request
  // to the wrong one shows.
  EXPECT_EQ(c.client.transact(signer, FirewallEVMClient::Address{}, Bytes{0x02}, 0, FirewallRoute::flashbots(relay.url())),
            "0xbeef");
  EXPECT_EQ(relay.requests("eth_sendRawTransaction").size(), 1u);
  EXPECT_TRUE(relay.requests("eth_estimateGas").empty());
  EXPECT_TRUE(c.node.requests("eth_sendRawTransaction").empty());
  EXPECT_EQ(c.node.requests("eth_getTransactionReceipt").size(), 1u);
}

TEST(FirewallEVMClient, OverlappingSendsOfOneSignerNeverShareANonce) {
  Client c;
  RecordingSigner signer;
  acceptTransactions(c.node);
  std::atomic<int> sentCount{0};
  // The pending count rises only once a transaction is sent, and answers slowly.
  c.node.on("eth_getTransactionCount", [&](const json&) {
    // The pause widens the gap between reading the count and sending. Senders that overlapped here
    // would read the same count and sign the same nonce, so the client has to hold other sends of
    // this signer back until its own is out.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The count is written in decimal behind "0x", which is the same digit in hex for the counts 0
    // to 3 read here.
    return test::EVMVaultNode::result("0x" + std::to_string(sentCount.load()));
  });
  c.node.on("eth_sendRawTransaction", [&](const json&) {
    ++sentCount;
    return test::EVMVaultNode::result("0xfeed");
  });
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) senders.emplace_back([&] { c.client.act(Bytes{0x01}, signer); });
  // Joining first makes sure that all four sends are finished before the signed nonces are
  // collected.
  for (auto& sender : senders) sender.join();
  std::set<std::uint64_t> nonces;
  for (const EIP1559& transaction : signer.signedTransactions()) nonces.insert(transaction.nonce);
  // A set drops duplicates, so four entries mean four different nonces.
  EXPECT_EQ(nonces.size(), 4u);
}

TEST(FirewallEVMClient, CreateRefusesBeforeSendingAndDepositWrapsThenHandsOver) {
  Client c;
  RecordingSigner owner;
  acceptTransactions(c.node);
  const std::array<std::uint8_t, 32> x{}, y{}, hash{};
  const Bytes keeper(20, 0x4b);
  // Varies only the network. The record built with an empty URL is used just for its chain
  // addresses.
  auto create = [&](const VaultNetwork& network) {
    return failureOf([&] {
      FirewallEVMClient::create(owner, keeper, network, *vaultRecord("").evm, x, y, hash, FirewallLimits{}, 60, 5, nullptr,
                                1'700'000'000, &c.sleeper);
    });
  };
  // A Solana network, a remote node of a main network, and (in this build) no creation code.
  EXPECT_EQ(create({VaultNetwork::solanaDevnet(), c.node.url()}), FirewallFailure::networkNotAllowed());
  EXPECT_EQ(create({VaultNetwork::EVM{1}, "https://mainnet.example"}), FirewallFailure::networkNotAllowed());
  if (!FirewallEVM::creationCode()) { EXPECT_EQ(create({VaultNetwork::baseSepolia(), c.node.url()}), FirewallFailure::networkNotAllowed()); }
  // The nonce was not even read, so the refusals came before a transaction was prepared.
  EXPECT_TRUE(c.node.requests("eth_getTransactionCount").empty());

  EXPECT_EQ(c.client.deposit(owner, 1000), "0xfeed");
  auto sent = owner.signedTransactions();
  // A deposit takes two transactions in this order, since the vault is paid in WETH: the first
  // turns 1000 wei into WETH for the signer, the second transfers it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].value, 1000u);
  EXPECT_EQ(hexLower(sent[0].data), sel("deposit()").substr(2));
  EXPECT_EQ(sent[1].value, 0u);
  EXPECT_EQ(hexLower(sent[1].data), sel("transfer(address,uint256)").substr(2) + addressWord(kVault) + word(1000));
  // The transfer is a call to the WETH contract. The vault is its argument, not its recipient, and
  // no ether goes along.
  EXPECT_EQ(hexLower(*sent[1].to), kWeth.substr(2));
}

// A vault ready for trading: the policy hash it reports equals `hash`, which `buy` passes as the
// expected one. The base is built first, so the node already runs when the constructor registers
// its answers.
struct BuyFixture : Client {
  RecordingSigner keeper;
  std::array<std::uint8_t, 32> hash{};
  std::array<std::uint8_t, 32> commit{};
  std::atomic<int> tokenReads{0};
  BuyFixture() {
    hash.fill(0xaa);
    // Registered although zero, because an unregistered getter answers "0x", which the client
    // takes for an address without a vault.
    for (const char* name : {"owner", "keeper", "cosignerX", "cosignerY", "delay", "pausedUntil", "spentToday", "buysToday",
                             "lastBuyAt", "openCount"})
      node.returns(kVault, sel(std::string(name) + "()"), "0x" + word(0));
    node.returns(kVault, sel("policyHash()"), "0x" + std::string(64, 'a'));
    node.returns(kVault, sel("limits()"), "0x" + word(1) + word(1) + word(1) + word(0) + word(1) + word(1));
    node.returns(kWeth, sel("balanceOf(address)"), "0x" + word(0));
    // The vault's tokens: none before the buy, 50 after it.
    node.returns(kToken, sel("balanceOf(address)"), "0x" + word(0));
    acceptTransactions(node);
  }
  // Makes the vault's token balance 0 until a raw send is in the node's log and `after` from then
  // on, so the client sees the buy take effect. The answer may ask the node for its requests only
  // because `reply` releases the mutex before it calls the answer.
  void tokensAfterSend(UInt128 after) {
    node.contract(kToken, sel("balanceOf(address)"), [this, after](const json&) {
      return test::EVMVaultNode::result("0x" + word(node.requests("eth_sendRawTransaction").empty() ? 0 : after));
    });
  }
  // The reply is a list of simulated blocks, here one, whose calls stand in the order they were
  // asked: first the buy, then the sale.
  void simulation(json calls) {
    node.always("eth_simulateV1", json::array({{{"calls", std::move(calls)}}}));
  }
  // The default time equals the timestamp of the node's block, so the two clocks agree unless a
  // test passes another time.
  FirewallEVMClient::Bought buy(Date now = 1'700'000'000) {
    return client.buy(keeper, bytesOf(kToken), Attestation::Venue::uniswapV2, bytesOf(kWeth), 1000, 10, commit, hash,
                      nullptr, now);
  }
};

TEST(FirewallEVMBuy, PolicyAndSaleChecksComeFirst) {
  BuyFixture f;
  f.node.returns(kVault, sel("policyHash()"), "0x" + std::string(64, 'b'));
  // The vault reports a hash of b digits where the caller expects a digits. No simulation request
  // follows, so this check comes first.
  EXPECT_EQ(failureOf([&] { f.buy(); }), FirewallFailure::policyChanged());
  EXPECT_TRUE(f.node.requests("eth_simulateV1").empty());

  f.node.returns(kVault, sel("policyHash()"), "0x" + std::string(64, 'a'));
  // The buy passes and the sale after it fails without data. That is reported as "CannotSell", and
  // the buy is not sent.
  f.simulation(json::array({{{"status", "0x1"}}, {{"status", "0x0"}, {"returnData", "0x"}}}));
  EXPECT_EQ(failureOf([&] { f.buy(); }), FirewallFailure::refused("CannotSell"));

  // The first four bytes of the error's hash, as a revert returns them. The client turns them back
  // into the error's name.
  std::string paused = "0x" + Keccak::hexOfText("Paused()").substr(2, 8);
  f.simulation(json::array({{{"status", "0x0"}, {"returnData", paused}}, {{"status", "0x1"}}}));
  // The failure of the buy itself counts first, under its own name, even though the sale call
  // reports success.
  EXPECT_EQ(failureOf([&] { f.buy(); }), FirewallFailure::refused("Paused"));
  EXPECT_TRUE(f.node.requests("eth_sendRawTransaction").empty());
}

TEST(FirewallEVMBuy, ChainClockExpiryAndAMissingSimulation) {
  BuyFixture f;
  f.tokensAfterSend(50);
  // A node that lacks the method does not stop the buy. The result only records that the sale was
  // not checked.
  f.node.on("eth_simulateV1", [](const json&) { return test::EVMVaultNode::error("the method eth_simulateV1 does not exist"); });
  // The chain's clock (1,700,000,000) is five minutes ahead of this computer's.
  auto bought = f.buy(1'700'000'000 - 300);
  EXPECT_FALSE(bought.sellChecked);
  EXPECT_EQ(bought.hash, "0xfeed");
  // What was bought is the difference of the token balances around the send: 50 − 0.
  EXPECT_EQ(bought.got, 50u);
  auto simulated = f.node.requests("eth_simulateV1");
  ASSERT_EQ(simulated.size(), 1u);
  const json& block = simulated[0][0]["blockStateCalls"][0];
  // The block's timestamp plus one second: 1,700,000,000 + 1.
  EXPECT_EQ(block["blockOverrides"]["time"], "0x6553f101");
  std::string buyData = block["calls"][0]["data"];
  // Skips "0x", the 8 selector digits and five words. The expiry is 45 seconds after the chain's
  // time; counted from this computer's clock it would be 1,699,999,745, already past on the chain.
  EXPECT_EQ(buyData.substr(2 + 8 + 5 * 64, 64), word(1'700'000'045));  // the expiry word
  EXPECT_EQ(block["calls"][1]["from"], kOwner);
  // The owner's sale of what the buy brings, for a least amount of its own: it needs no mark.
  std::string saleData = block["calls"][1]["data"];
  EXPECT_EQ(saleData.substr(saleData.size() - 64), word(1));
  // Without a co-signing function the signature is 64 zero bytes.
  EXPECT_EQ(buyData.substr(buyData.size() - 128), std::string(128, '0'));
}

TEST(FirewallEVMExit, NothingHeldAndAFallingBalance) {
  BuyFixture f;
  // Without an amount the whole balance is to be sold, and the fixture's balance is zero. An
  // explicit amount of zero ends the same way, and neither reaches a send.
  EXPECT_EQ(failureOf([&] {
              f.client.exit(f.keeper, bytesOf(kToken), Attestation::Venue::uniswapV2, bytesOf(kWeth), std::nullopt, 0,
                            FirewallRoute::publicNode());
            }),
            FirewallFailure::failed("the vault holds none"));
  EXPECT_EQ(failureOf([&] {
              f.client.exit(f.keeper, bytesOf(kToken), Attestation::Venue::uniswapV2, bytesOf(kWeth), UInt128{0}, 0,
                            FirewallRoute::publicNode());
            }),
            FirewallFailure::failed("the vault holds none"));
  EXPECT_TRUE(f.node.requests("eth_sendRawTransaction").empty());

  // The balance falls over the sale itself.
  f.node.contract(kWeth, sel("balanceOf(address)"), [&f](const json&) {
    return test::EVMVaultNode::result("0x" + word(f.node.requests("eth_sendRawTransaction").empty() ? 100 : 90));
  });
  // The amount of 5 is given, so the sale goes ahead although the fixture's token balance is zero.
  // The WETH balance drops from 100 to 90, and the proceeds are reported as 0, not as a negative
  // or wrapped difference.
  auto sold = f.client.exit(f.keeper, bytesOf(kToken), Attestation::Venue::uniswapV2, bytesOf(kWeth), UInt128{5}, 0,
                            FirewallRoute::publicNode());
  EXPECT_EQ(sold.got, 0u);
  EXPECT_EQ(sold.hash, "0xfeed");
}

/// Signs as the vault's owner.
class OwnerSigner final : public FirewallEVMSigner {
 public:
  // Must stay equal to `kOwner`, since `isOwner` compares this address with the one in the vault
  // record.
  std::array<std::uint8_t, 20> address() const override {
    std::array<std::uint8_t, 20> out{};
    out[19] = 0x0e;
    return out;
  }
  // Unlike `RecordingSigner` it takes no lock, so it suits a test with one sale at a time.
  std::vector<std::uint8_t> sign(const EIP1559& transaction) const override {
    signed_.push_back(transaction);
    return {0x02};
  }
  mutable std::vector<EIP1559> signed_;
};

// Every party's sale is one transaction: the mark that values it was sent beforehand, by
// `mark`, and the vault tells when it was and what it values a sale at.
TEST(FirewallEVMExit, MarksAndReferencesAreTheirOwnCalls) {
  BuyFixture f;
  const auto venue = Attestation::Venue::uniswapV2;
  // The mark is sent by its own call, and the exit adds none. The keeper's list must then hold
  // exactly two transactions, in this order, with the call data the encoders give.
  f.client.mark(f.keeper, bytesOf(kToken), FirewallRoute::publicNode());
  f.client.exit(f.keeper, bytesOf(kToken), venue, bytesOf(kWeth), UInt128{5}, 0, FirewallRoute::publicNode());
  const auto sent = f.keeper.signedTransactions();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data, FirewallEVM::mark(bytesOf(kToken)));
  EXPECT_EQ(sent[1].data, FirewallEVM::exit(bytesOf(kToken), venue, bytesOf(kWeth), 5, 0));

  OwnerSigner owner;
  EXPECT_TRUE(f.client.isOwner(owner));
  EXPECT_FALSE(f.client.isOwner(f.keeper));
  f.client.exit(owner, bytesOf(kToken), venue, bytesOf(kWeth), UInt128{5}, 0, FirewallRoute::publicNode());
  // The owner's sale is a single transaction too, with no mark in front of it.
  ASSERT_EQ(owner.signed_.size(), 1u);

  // No mark reads as none; a mark as its time. The reference is the value and its pool.
  f.node.contract(kVault, sel("markedAt(address,bool)"), [](const json& params) {
    // The bool is the last argument, so the final hex digit tells which of the two marks is asked
    // for. A time of zero reads as no mark.
    const std::string data = params[0]["data"];
    return test::EVMVaultNode::result("0x" + word(data.ends_with("1") ? 1'700'000'000 : 0));
  });
  EXPECT_FALSE(f.client.markedAt(bytesOf(kToken), false));
  EXPECT_EQ(f.client.markedAt(bytesOf(kToken), true), 1'700'000'000);
  const std::string pool = "0x" + std::string(38, '0') + "b3";
  // Three words: the value, the venue's number and the pool. The 2 must come back as `uniswapV3`.
  f.node.returns(kVault, sel("exitValue(address,uint256,bool)"), "0x" + word(977) + word(2) + addressWord(pool));
  const auto reference = f.client.reference(bytesOf(kToken), 5, false);
  EXPECT_EQ(reference.value, 977u);
  EXPECT_EQ(reference.market.venue, Attestation::Venue::uniswapV3);
  EXPECT_EQ(hexLower(reference.market.pool), pool.substr(2));
  const std::string tooEarly = "0x" + Keccak::hexOfText("TooEarly()").substr(2, 8);
  // The data of the failed call carries the error's selector, so the client reports a refusal by
  // name and not a node failure with the message.
  f.node.contract(kVault, sel("exitValue(address,uint256,bool)"),
                  [&](const json&) { return test::EVMVaultNode::error("execution reverted", tooEarly); });
  EXPECT_EQ(failureOf([&] { f.client.reference(bytesOf(kToken), 5, false); }), FirewallFailure::refused("TooEarly"));
}

// The vault's own WETH, factories and quoter stand in the record when it is added; a vault of
// the earlier contract, which names no quoter, keeps the record's.
TEST(FirewallEVMClient, ReadsTheChainTheVaultWasMadeWith) {
  Client c;
  const std::string weth = "0x" + std::string(38, '0') + "e1", v2 = "0x" + std::string(38, '0') + "e2",
                    v3 = "0x" + std::string(38, '0') + "e3", quoter = "0x" + std::string(38, '0') + "e4";
  c.node.returns(kVault, sel("weth()"), "0x" + addressWord(weth));
  c.node.returns(kVault, sel("v2Factory()"), "0x" + addressWord(v2));
  c.node.returns(kVault, sel("v3Factory()"), "0x" + addressWord(v3));
  c.node.returns(kVault, sel("quoter()"), "0x" + addressWord(quoter));
  // Compared as a whole, so a getter read into the wrong field fails as well. All four addresses
  // differ from the record's.
  EXPECT_EQ(c.client.ownChain(), (FirewallVault::EVMChain{weth, v2, v3, quoter}));

  // A quoter call that reverts is no failure: the record's own quoter stays, while the other three
  // still come from the vault.
  c.node.contract(kVault, sel("quoter()"), [&](const json&) { return test::EVMVaultNode::error("execution reverted", "0x"); });
  EXPECT_EQ(c.client.ownChain(), (FirewallVault::EVMChain{weth, v2, v3, kQuoter}));
  // The other getters' failures are the node's; an address with no vault names no WETH.
  c.node.contract(kVault, sel("v3Factory()"), [&](const json&) { return test::EVMVaultNode::error("busy"); });
  EXPECT_EQ(failureOf([&] { c.client.ownChain(); }), FirewallFailure::node("busy"));
  // The V3 factory still fails with "busy" here, so the missing vault, told by the empty WETH
  // answer, takes precedence over that failure.
  c.node.returns(kVault, sel("weth()"), "0x");
  EXPECT_EQ(failureOf([&] { c.client.ownChain(); }), FirewallFailure::failed("no vault at " + kVault));
}

}  // namespace evm_client_tests
}  // namespace
}  // namespace qx
