#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Unwind/Unwind.h"
#include "Foundation/Keccak.h"
#include "Vault/ExitWindow.h"
#include "Vault/FirewallQuote.h"
#include "VaultEVM/EVMTestKit.h"
#include "VaultEVM/EVMVaultNode.h"
#include "VaultEVM/FirewallEVM.h"
#include "Foundation/Base64.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx {
namespace {
namespace unwind_chain_tests {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

const std::string kVault = "0x" + std::string(38, '0') + "aa";
const std::string kWeth = "0x" + std::string(38, '0') + "ee";
const std::string kQuoter = "0x" + std::string(38, '0') + "9e";
const std::string kToken = "0x" + std::string(38, '0') + "70";
const std::string kPool = "0x" + std::string(38, '0') + "b0";
constexpr Date kNow = 1'700'000'000;

std::string sel(const std::string& signature) { return test::selectorHex(signature); }
std::string word(UInt128 value) { return test::wordHex(value); }

Bytes bytesOf(const std::string& hex) { return bytesFromHex0x(hex).value(); }

/// A Base Sepolia vault holding `held` of a token bought in a V3 pool; the vault values a sale
/// by the keeper's mark at 1,000,000 through `referencePool` once the mark is the window old,
/// and every sale that is sent adds `proceeds` to the vault's cash. The chain's clock moves
/// with the waits of the client's sleeper; the marks are counted apart from the sales.
struct EVMVault {
  test::EVMVaultNode node;
  test::FakeClock chainClock{kNow};
  test::FakeSleeper sleeper{&chainClock};
  std::shared_ptr<test::RecordingSigner> signer = std::make_shared<test::RecordingSigner>();
  std::atomic<std::uint64_t> held{5000};
  std::atomic<std::uint64_t> cash{10};
  std::uint64_t proceeds = 1'000'000;
  std::atomic<int> sends{0};
  std::atomic<int> marks{0};
  std::atomic<std::uint64_t> markedAt{0};
  std::string referencePool = kPool;
  std::uint8_t referenceVenue = 2;
  double sendDelay = 0;

  EVMVault() {
    node.contract(kToken, sel("balanceOf(address)"), [this](const json&) { return node.result("0x" + word(held.load())); });
    node.contract(kWeth, sel("balanceOf(address)"), [this](const json& params) {
      bool ofPool = params[0]["data"].get<std::string>().ends_with(kPool.substr(2));
      return node.result("0x" + word(ofPool ? 777 : cash.load()));
    });
    node.returns(kPool, sel("token0()"), "0x" + word(0x70));
    node.returns(kPool, sel("slot0()"), "0x" + word(UInt128{1} << 96) + word(0));
    node.returns(kPool, sel("fee()"), "0x" + word(3000));
    node.contract(kVault, sel("markedAt(address,bool)"), [this](const json&) {
      return node.result("0x" + word(markedAt.load()));
    });
    node.contract(kVault, sel("exitValue(address,uint256,bool)"), [this](const json&) {
      if (markedAt == 0 || chainClock.now() < static_cast<double>(markedAt) + ExitWindow::seconds)
        return test::EVMVaultNode::error("execution reverted", "0x" + Keccak::hexOfText("TooEarly()").substr(2, 8));
      return node.result("0x" + word(1'000'000) + word(referenceVenue) + std::string(24, '0') + referencePool.substr(2));
    });
    node.always("eth_estimateGas", "0x186a0");
    node.always("eth_getTransactionCount", "0x7");
    node.on("eth_getBlockByNumber", [this](const json&) {
      return node.result(json{{"baseFeePerGas", "0x3b9aca00"},
                              {"timestamp", "0x" + hexQuantityText(static_cast<std::uint64_t>(chainClock.now()))}});
    });
    node.always("eth_maxPriorityFeePerGas", "0x2");
    node.on("eth_sendRawTransaction", [this](const json&) {
      // The raw bytes carry only the nonce: the signer's last transaction tells a mark.
      if (lastWasMark()) {
        markedAt = static_cast<std::uint64_t>(chainClock.now());
        return node.result("0xmark" + std::to_string(++marks));
      }
      if (sendDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(sendDelay * 1000)));
      int n = ++sends;
      cash += proceeds;
      return node.result("0xfeed" + std::to_string(n));
    });
    node.always("eth_getTransactionReceipt", json{{"status", "0x1"}, {"blockNumber", "0x10"}});
  }

  /// Whether the transaction being estimated now is a mark: the estimate's request carries
  /// the calldata.
  bool lastWasMarkAsked() const {
    const auto asked = node.requests("eth_estimateGas");
    if (asked.empty()) return false;
    const std::string data = asked.back()[0].value("data", "");
    return data.starts_with(test::selectorHex("mark(address)"));
  }

  bool lastWasMark() const {
    const auto mark = FirewallEVM::selector("mark(address)");
    const auto data = signer->signedTransactions().back().data;
    return data.size() >= 4 && std::equal(mark.begin(), mark.end(), data.begin());
  }

  static std::string hexQuantityText(std::uint64_t value) {
    std::string digits;
    for (; value != 0; value >>= 4) digits.insert(digits.begin(), "0123456789abcdef"[value & 0xF]);
    return digits.empty() ? "0" : digits;
  }

  FirewallHand hand() {
    FirewallVault vault;
    vault.network = {VaultNetwork::baseSepolia(), node.url()};
    vault.address = kVault;
    vault.evm = FirewallVault::EVMChain{kWeth, kWeth, kWeth, kQuoter};
    FirewallEVMClient client(vault, nullptr);
    client.sleeper = &sleeper;
    return FirewallHand::evm(std::move(client), signer);
  }
};

ArmedPosition armedAt(const FirewallHand& hand) {
  return Unwind::arm(hand, kToken, "TKN", kPool, Attestation::Venue::uniswapV3, Unwind::always(), kNow);
}

UnwindResult sell(EVMVault& vault, const ArmedPosition& position, std::uint16_t slip = Unwind::slipBps) {
  UnwindReading reading{kNow + 60, 0.5, 700};
  test::FakeClock clock(kNow + 70);
  return Unwind::exit(position, vault.hand(), Unwind::always()[0], reading, slip, Unwind::tries, clock);
}

double waited(const EVMVault& vault) {
  double total = 0;
  for (double wait : vault.sleeper.waits()) total += wait;
  return total;
}

TEST(UnwindEVM, ArmsWithoutHoldersOrCreatorLinesAndReadsThePool) {
  EVMVault vault;
  ArmedPosition position = armedAt(vault.hand());
  EXPECT_EQ(position.vault, kVault);
  EXPECT_EQ(position.entry, (UnwindReading{kNow, 1.0, 777, std::nullopt, std::nullopt, Attestation::Venue::uniswapV3}));
  EXPECT_EQ(position.peak, 1.0);
  EXPECT_EQ(position.guards, (std::vector<UnwindGuard>{Unwind::always()[0]}));

  ArmedPosition noPool = position;
  noPool.pool.reset();
  EXPECT_THROW(Unwind::read(noPool, vault.hand(), true, kNow), FirewallFailure);
  noPool.pool = "0xzz";
  EXPECT_THROW(Unwind::read(noPool, vault.hand(), true, kNow), FirewallFailure);
}

// The sale marks the token, waits out the window on the chain's clock, and sells for no less
// than the vault's own reference of the holding less the slippage.
TEST(UnwindEVM, MarksWaitsTheWindowAndSellsAtTheReference) {
  for (auto [slip, minOut] : {std::pair<std::uint16_t, UInt128>{300, 970'000}, {10'001, 0}}) {
    EVMVault vault;
    UnwindResult result = sell(vault, armedAt(vault.hand()), slip);
    ASSERT_TRUE(result.landedAt) << result.failure.value_or("");
    EXPECT_EQ(*result.landedAt, kNow + 70);
    EXPECT_EQ(result.tries, 1);
    EXPECT_EQ(result.quote, 1'000'000.0);
    EXPECT_EQ(result.got, 1'000'000.0);
    EXPECT_EQ(result.transaction, "0xfeed1");
    EXPECT_EQ(result.tripPrice, 0.5);
    EXPECT_FALSE(result.failure);
    auto sent = vault.signer->signedTransactions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, FirewallEVM::mark(bytesOf(kToken)));
    EXPECT_EQ(sent[1].data, FirewallEVM::exit(bytesOf(kToken), Attestation::Venue::uniswapV3, bytesOf(kPool), 5000, minOut))
        << "slip " << slip;
    EXPECT_EQ(waited(vault), ExitWindow::seconds);
    for (double wait : vault.sleeper.waits()) EXPECT_LE(wait, ExitWindow::poll);
  }
}

TEST(UnwindEVM, AMarkThatServesIsUsedAndAnOldOneTakenAgain) {
  // Marked 300 s ago: the sale waits the rest of the window and sends no mark.
  EVMVault young;
  young.markedAt = static_cast<std::uint64_t>(kNow - 300);
  ASSERT_TRUE(sell(young, armedAt(young.hand())).landedAt);
  EXPECT_EQ(young.marks.load(), 0);
  EXPECT_EQ(waited(young), 300);
  // Within the window's slack: at once.
  EVMVault ready;
  ready.markedAt = static_cast<std::uint64_t>(kNow - ExitWindow::seconds - 10);
  ASSERT_TRUE(sell(ready, armedAt(ready.hand())).landedAt);
  EXPECT_EQ(ready.marks.load(), 0);
  EXPECT_EQ(waited(ready), 0);
  // Too near the end of its slack for a sale to land in time: marked again.
  EVMVault old;
  old.markedAt = static_cast<std::uint64_t>(kNow - ExitWindow::seconds - ExitWindow::slack + 30);
  ASSERT_TRUE(sell(old, armedAt(old.hand())).landedAt);
  EXPECT_EQ(old.marks.load(), 1);
  EXPECT_EQ(waited(old), ExitWindow::seconds);
}

// A sale under the floor or its minimum means the market moved within the window: the next
// attempt takes a window of its own, marked after the move; any other failure keeps the mark.
TEST(UnwindEVM, ASaleUnderTheFloorMarksAnewAndWaitsAgain) {
  for (const std::string refusal : {"UnderFloor", "TooLittle", "NotAllowed"}) {
    EVMVault vault;
    std::atomic<int> exits{0};
    vault.node.on("eth_estimateGas", [&](const json&) {
      if (!vault.lastWasMarkAsked() && ++exits == 1)
        return test::EVMVaultNode::error("execution reverted", "0x" + Keccak::hexOfText(refusal + "()").substr(2, 8));
      return test::EVMVaultNode::result("0x186a0");
    });
    UnwindResult result = sell(vault, armedAt(vault.hand()));
    ASSERT_TRUE(result.landedAt) << refusal << ": " << result.failure.value_or("");
    EXPECT_EQ(result.tries, 2) << refusal;
    const bool anew = refusal != "NotAllowed";
    EXPECT_EQ(vault.marks.load(), anew ? 2 : 1) << refusal;
    EXPECT_EQ(waited(vault), (anew ? 2 : 1) * ExitWindow::seconds) << refusal;
  }
}

// A vault of the earlier contract reads no marks and names no quoter: the watch sends nothing
// and says why. A node that fails the read of a new vault's mark is the node's failure.
TEST(UnwindEVM, AVaultOfTheEarlierContractIsNotSoldByTheWatch) {
  for (const bool names : {false, true}) {
    EVMVault vault;
    vault.node.contract(kVault, sel("markedAt(address,bool)"),
                        [](const json&) { return test::EVMVaultNode::error("execution reverted"); });
    if (names) vault.node.returns(kVault, sel("quoter()"), "0x" + std::string(24, '0') + kQuoter.substr(2));
    else vault.node.contract(kVault, sel("quoter()"), [](const json&) { return test::EVMVaultNode::error("execution reverted"); });
    UnwindResult result = sell(vault, armedAt(vault.hand()));
    EXPECT_FALSE(result.landedAt);
    EXPECT_EQ(result.failure, names ? "The node: execution reverted" : "Failed: " + std::string(Unwind::earlierContract));
    EXPECT_TRUE(vault.signer->signedTransactions().empty());
  }
}

TEST(UnwindEVM, SellsThroughThePoolTheReferenceComesFrom) {
  // The vault values the holding by its V2 pair, deeper than the pool it was bought in.
  EVMVault vault;
  const std::string pair = "0x" + std::string(38, '0') + "b1";
  vault.referencePool = pair;
  vault.referenceVenue = 1;
  UnwindResult result = sell(vault, armedAt(vault.hand()));
  ASSERT_TRUE(result.landedAt) << result.failure.value_or("");
  auto sent = vault.signer->signedTransactions();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data, FirewallEVM::exit(bytesOf(kToken), Attestation::Venue::uniswapV2, bytesOf(pair), 5000, 970'000));
}

TEST(UnwindEVM, NothingHeldEndsAtOnceAndFailuresAreRetried) {
  EVMVault empty;
  empty.held = 0;
  UnwindResult none = sell(empty, armedAt(empty.hand()));
  EXPECT_EQ(none.tries, 1);
  EXPECT_EQ(none.failure, Unwind::noneHeld);
  EXPECT_FALSE(none.landedAt);
  EXPECT_TRUE(empty.signer->signedTransactions().empty()) << "nothing is marked for nothing held";

  EVMVault busy;
  std::atomic<int> estimates{0};
  busy.node.on("eth_estimateGas", [&](const json&) {
    return ++estimates <= 2 ? test::EVMVaultNode::error("busy") : test::EVMVaultNode::result("0x186a0");
  });
  UnwindResult third = sell(busy, armedAt(busy.hand()));
  EXPECT_EQ(third.tries, 3);
  EXPECT_TRUE(third.landedAt);
  EXPECT_FALSE(third.failure);

  EVMVault down;
  down.node.on("eth_estimateGas", [](const json&) { return test::EVMVaultNode::error("down"); });
  UnwindResult failed = sell(down, armedAt(down.hand()));
  EXPECT_EQ(failed.tries, 3);
  EXPECT_EQ(failed.failure, "The node: down");
  EXPECT_FALSE(failed.landedAt);

  // A proceeds figure never goes below 0 when the cash fell over the sale.
  EVMVault paying;
  paying.cash = 5'000'000;
  paying.node.on("eth_sendRawTransaction", [&](const json&) {
    if (paying.lastWasMark()) {
      paying.markedAt = static_cast<std::uint64_t>(paying.chainClock.now());
      return test::EVMVaultNode::result("0xmark");
    }
    paying.cash = 10;
    return test::EVMVaultNode::result("0xfeed");
  });
  EXPECT_EQ(sell(paying, armedAt(paying.hand())).got, 0.0);
}

TEST(UnwindEVM, ASaleNotSeenLandedIsLookedForBeforeSellingAgain) {
  EVMVault vault;
  std::atomic<int> receipts{0};
  // The receipt wait gives up on the sale (its mark landed); the sale shows up right after.
  vault.node.on("eth_getTransactionReceipt", [&](const json& params) {
    if (params[0].get<std::string>().starts_with("0xmark")) return test::EVMVaultNode::result(json{{"status", "0x1"}});
    return ++receipts <= FirewallEVMClient::receiptReads ? test::EVMVaultNode::result(nullptr)
                                                         : test::EVMVaultNode::result(json{{"status", "0x1"}});
  });
  UnwindResult result = sell(vault, armedAt(vault.hand()));
  EXPECT_EQ(vault.sends.load(), 1);
  EXPECT_EQ(vault.marks.load(), 1);
  EXPECT_EQ(result.tries, 2);
  EXPECT_TRUE(result.landedAt);
  EXPECT_EQ(result.transaction, "0xfeed1");
  EXPECT_EQ(result.got, 1'000'000.0);
}

TEST(UnwindEVM, ExitsOfOneVaultCountOnlyTheirOwnProceeds) {
  EVMVault vault;
  vault.sendDelay = 0.3;
  ArmedPosition first = armedAt(vault.hand());
  ArmedPosition second = first;
  second.id = UUID::random();
  UnwindResult a, b;
  std::thread one([&] { a = sell(vault, first); });
  std::thread two([&] { b = sell(vault, second); });
  one.join();
  two.join();
  EXPECT_EQ(vault.sends.load(), 2);
  EXPECT_EQ(a.got, 1'000'000.0);
  EXPECT_EQ(b.got, 1'000'000.0);
}

TEST(UnwindSolana, ATokenThatIsNoKeyFailsEveryReadAndAttemptWithoutACall) {
  // No node answers here: nothing may be asked of one.
  FirewallVault vault;
  vault.network = {VaultNetwork::solanaDevnet(), "http://127.0.0.1:9/rpc"};
  vault.address = SolanaKey{}.description();
  FirewallHand hand = FirewallHand::solana(FirewallSolanaClient(vault, nullptr), nullptr);
  const std::string base58Of31Bytes = SolanaKey::base58Encode(std::vector<std::uint8_t>(31, 7));
  for (const std::string& token : {std::string("0OIl"), base58Of31Bytes}) {
    EXPECT_EQ(thrownOf<FirewallFailure>([&] {
                Unwind::arm(hand, token, std::nullopt, std::nullopt, Attestation::Venue::pumpCurve, Unwind::always(), kNow);
              }),
              FirewallFailure::noPool())
        << token;
    ArmedPosition position = ArmedPosition::make(UUID::random(), vault.address, token, std::nullopt, std::nullopt,
                                                 Attestation::Venue::pumpCurve, kNow, {kNow, 1, 1}, Unwind::always());
    UnwindResult result = Unwind::exit(position, hand, Unwind::always()[0], {kNow, 1, 1}, Unwind::slipBps, Unwind::tries);
    EXPECT_EQ(result.tries, 3);
    EXPECT_EQ(result.failure, "No pool of a kind the vault trades in.");
    EXPECT_FALSE(result.landedAt);
  }
}

SolanaKey keyOf(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(fill);
  return SolanaKey::fromBytes(bytes);
}

void putU64(Bytes& data, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A mint on a live bonding curve: 4,000 tokens against 2,000 lamports (1,500 of them real),
/// its creator's key in the curve; `largest` answers the largest holders' call.
struct SolanaCurve {
  test::FakeSolanaNode node;
  std::map<std::string, json> accounts;
  std::mutex mutex;
  SolanaKey mint = keyOf(0x40), creator = keyOf(0x55);
  json largest = {{"value", json::array({{{"address", "A"}, {"amount", "300"}}, {{"address", "B"}, {"amount", "200"}}})}};

  SolanaCurve() {
    node.override("getAccountInfo", [this](const json& params) {
      std::lock_guard lock(mutex);
      auto found = accounts.find(params.at(0).get<std::string>());
      json value = found == accounts.end() ? json(nullptr) : found->second;
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"value", value}}));
    });
    node.override("getTokenLargestAccounts", [this](const json&) {
      std::lock_guard lock(mutex);
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody(largest));
    });
    put(mint, Bytes(82, 0), SolanaKey::token());
    Bytes curve(81, 0);
    putU64(curve, 8, 4000);
    putU64(curve, 16, 2000);
    putU64(curve, 32, 1500);
    std::copy(creator.bytes.begin(), creator.bytes.end(), curve.begin() + 49);
    put(FirewallSolana::Market::pumpCurve(mint, SolanaKey::token()).pool, curve, FirewallSolana::pump());
  }

  void put(const SolanaKey& key, const Bytes& data, const SolanaKey& owner) {
    std::lock_guard lock(mutex);
    accounts[key.description()] = {{"data", {base64Encode(data), "base64"}}, {"lamports", 1}, {"owner", owner.description()}};
  }

  FirewallHand hand() {
    FirewallVault vault;
    vault.network = {VaultNetwork::solanaDevnet(), node.url()};
    vault.address = keyOf(0x31).description();
    return FirewallHand::solana(FirewallSolanaClient(vault, nullptr), nullptr);
  }
};

TEST(UnwindSolana, ArmsWithTheLinesItsEntryCanMeasure) {
  SolanaCurve chain;
  // Armed as a PumpSwap position; the token still trades on its curve.
  ArmedPosition position =
      Unwind::arm(chain.hand(), chain.mint.description(), "PUMP", std::nullopt, Attestation::Venue::pumpSwap,
                  Unwind::always(), kNow);
  EXPECT_EQ(position.venue, Attestation::Venue::pumpCurve);
  EXPECT_EQ(position.entry,
            (UnwindReading{kNow, 0.5, 1500, 500.0, 0.0, Attestation::Venue::pumpCurve}));
  // The creator holds nothing: no creator line.
  EXPECT_EQ(position.guards, (std::vector<UnwindGuard>{Unwind::always()[0], Unwind::always()[1]}));

  Bytes creatorAccount(72, 0);
  putU64(creatorAccount, 64, 9);
  chain.put(SolanaKey::ata(chain.creator, chain.mint, SolanaKey::token()), creatorAccount, SolanaKey::token());
  chain.largest = {{"value", "unexpected"}};
  position = Unwind::arm(chain.hand(), chain.mint.description(), "PUMP", std::nullopt, Attestation::Venue::pumpCurve,
                         Unwind::always(), kNow);
  EXPECT_EQ(position.entry.creator, 9.0);
  EXPECT_EQ(position.entry.holders, std::nullopt);
  EXPECT_EQ(position.guards, (std::vector<UnwindGuard>{Unwind::always()[0], Unwind::always()[2]}));

  // Later readings without the holders part carry neither figure.
  UnwindReading quick = Unwind::read(position, chain.hand(), false, kNow + 3);
  EXPECT_EQ(quick, (UnwindReading{kNow + 3, 0.5, 1500, std::nullopt, std::nullopt, Attestation::Venue::pumpCurve}));
}

}  // namespace unwind_chain_tests
}  // namespace
}  // namespace qx
