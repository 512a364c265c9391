/*
 * Runs the vault client against scripted nodes and checks what it reads and what it sends. One
 * half covers markets: reserves, quotes and holders taken from raw account bytes at fixed offsets.
 * The other covers transactions, which pass through simulation, sending and polling for a status.
 * Node holds the accounts and default answers under which a transaction succeeds, and a test
 * overrides the step it wants to fail. Sent transactions are examined through the calls recorded
 * for simulation.
 */
#include <gtest/gtest.h>

#include "Foundation/Base64.h"
#include "Solana/SolanaWire.h"
#include "Vault/FirewallQuote.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/Thrown.h"
#include "VaultSolana/VaultKeys.h"

namespace qx {
namespace {
namespace solana_vault_transactions_tests {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// Fixed seeds give the same key pair on each run, so addresses derived from a signer are
// repeatable.
std::array<std::uint8_t, 32> seedOf(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(fill);
  return seed;
}

// Turns a thrown FirewallFailure into a value, so that a test can compare it directly with the
// failure it expects, message included.
template <class F>
std::optional<FirewallFailure> failed(F&& operation) {
  return thrownOf<FirewallFailure>(std::forward<F>(operation));
}

// A Solana node with accounts by key, a blockhash, rents and scripted statuses.
struct Node {
  test::FakeSolanaNode node;
  test::FakeSleeper sleeper;
  std::map<std::string, json> accounts;
  // Guards accounts, which the handler reads while serving a request and put() changes from the
  // test.
  std::mutex mutex;

  Node() {
    node.override("getAccountInfo", [this](const json& params) {
      std::lock_guard lock(mutex);
      auto found = accounts.find(params.at(0).get<std::string>());
      // An unknown key is answered with null and not with an error, which is how a node reports an
      // account that does not exist.
      json value = found == accounts.end() ? json(nullptr) : found->second;
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"value", value}}));
    });
    // The block height set below, 50, lies under this last valid height of 100, so by default a
    // transaction has not expired.
    node.setResult("getLatestBlockhash",
                   {{"value", {{"blockhash", test::filledKey(0x0b).description()}, {"lastValidBlockHeight", 100}}}});
    // The rent is the same whatever size is asked, which lets a test count accounts to be created
    // in thousands.
    node.setResult("getMinimumBalanceForRentExemption", 1000);
    node.setResult("simulateTransaction", {{"value", {{"err", nullptr}, {"logs", json::array()}}}});
    node.setResult("sendTransaction", "sig");
    node.setResult("getSignatureStatuses", {{"value", {{{"confirmationStatus", "confirmed"}, {"err", nullptr}}}}});
    node.setResult("getBlockHeight", 50);
  }

  // Replaces any earlier state of the key, so a test can move an account on between two calls of
  // the same client.
  void put(const SolanaKey& key, const Bytes& data, std::uint64_t lamports, const SolanaKey& owner) {
    std::lock_guard lock(mutex);
    accounts[key.description()] = {{"data", {base64Encode(data), "base64"}}, {"lamports", lamports}, {"owner", owner.description()}};
  }
  void drop(const SolanaKey& key) {
    std::lock_guard lock(mutex);
    accounts.erase(key.description());
  }

  // The vault need not exist for this; the record holds its address alone. The client keeps a
  // pointer to the fake sleeper, so it must not outlive this Node. Waits are recorded by the
  // sleeper, which is what makes hundreds of polls practical in a test.
  FirewallSolanaClient client(const SolanaKey& vault, const SolanaKey& owner = test::filledKey(0x0e)) {
    FirewallVault record;
    record.network = {VaultNetwork::solanaDevnet(), node.url()};
    record.address = vault.description();
    record.owner = owner.description();
    FirewallSolanaClient out(record, nullptr);
    out.sleeper = &sleeper;
    return out;
  }

  // The transactions that were simulated, decoded.
  std::vector<SolanaWire::Transaction> simulated() const {
    std::vector<SolanaWire::Transaction> out;
    for (const json& params : node.calls("simulateTransaction")) {
      // value() throws when the text is not base64 or not a transaction, so malformed output ends
      // the test here.
      auto bytes = base64Decode(params[0].get<std::string>()).value();
      out.push_back(SolanaWire::transaction(bytes).value());
    }
    return out;
  }
};

// An instruction names its program by index into the message's keys; at() also catches an index
// beyond them.
std::string programOf(const SolanaWire::Transaction& transaction, std::size_t index) {
  return transaction.message.keys.at(static_cast<std::size_t>(transaction.message.instructions.at(index).program));
}

TEST(FirewallQuote, SwapOutputs) {
  // The arguments are the amount in, the reserve on that side, the reserve on the other side and
  // the fee. 1,000 into 1,000,000 against 1,000,000 at 0.25% leaves about 997 after the fee, and
  // 997 x 1,000,000 / 1,000,997 rounds down to 996. A fee above 1 or one that is not a number
  // gives 0. With nothing on the paying side, the formula hands out the whole other reserve, 777.
  EXPECT_EQ(FirewallQuote::out(1'000'000'000, 30'000'000'000, 1'073'000'000'000'000, 0.0125), UInt128{34'194'029'850'746});
  EXPECT_EQ(FirewallQuote::out(1000, 1'000'000, 1'000'000, 0.0025), UInt128{996});
  EXPECT_EQ(FirewallQuote::out(1000, 1'000'000, 1'000'000, 1.5), UInt128{0});
  EXPECT_EQ(FirewallQuote::out(0, 0, 1'000'000, 0.0025), UInt128{0});  // a zero denominator
  EXPECT_EQ(FirewallQuote::out(1000, 0, 777, 0.0025), UInt128{777});
  EXPECT_EQ(FirewallQuote::out(1000, 1'000'000, 1'000'000, std::nan("")), UInt128{0});
  // The product passes 2^128 and stays exact.
  EXPECT_EQ(FirewallQuote::out(kUInt128Max / 2, kUInt128Max / 2, kUInt128Max, 0), kUInt128Max / 2);
  // The tolerance is in basis points and the result rounds down: 500 take 5% off 1,000,000, and 7
  // x 9,999 / 10,000 = 6.99 becomes 6. Above 10,000 the floor is 0 and does not wrap below it.
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1'000'000}, 500), 950'000u);
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{7}, 1), 6u);
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1'000'000}, 10001), 0u);
}

TEST(SolanaVaultMarkets, ReservesRentsAndQuotes) {
  Node n;
  const SolanaKey vault = test::filledKey(0x31), mint = test::filledKey(0x40);
  auto client = n.client(vault);
  n.put(mint, Bytes(82, 0), 1, SolanaKey::token());

  // A PumpSwap pool whose negative adjustment is larger than its quote balance: cash 0.
  const SolanaKey pool = test::filledKey(0x50), base = test::filledKey(0x51), quote = test::filledKey(0x52);
  // The offsets read here are the token mint at 43, the quote mint at 75, the pool's two token
  // accounts at 139 and 171, and a signed 128-bit adjustment at 245. All but the adjustment are
  // 32-byte keys.
  Bytes poolData(301, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), poolData.begin() + 43);
  std::copy(SolanaKey::nativeMint().bytes.begin(), SolanaKey::nativeMint().bytes.end(), poolData.begin() + 75);
  std::copy(base.bytes.begin(), base.bytes.end(), poolData.begin() + 139);
  std::copy(quote.bytes.begin(), quote.bytes.end(), poolData.begin() + 171);
  std::fill(poolData.begin() + 245, poolData.begin() + 261, 0xFF);  // −1 as signed 128 bits
  poolData[245] = 0x00;                                               // −256
  n.put(pool, poolData, 1, FirewallSolana::pumpAMM());
  Bytes tokenAccount(165, 0);
  // A token account keeps its amount at byte 64 as a little-endian 64-bit number, so a 1 at byte
  // 65 stands for 256.
  tokenAccount[64] = 100;  // 100 lamports of wrapped SOL
  n.put(quote, tokenAccount, 1, SolanaKey::token());
  tokenAccount[64] = 0;
  tokenAccount[65] = 1;  // 256 tokens
  n.put(base, tokenAccount, 1, SolanaKey::token());
  auto market = client.market(mint, pool);
  EXPECT_EQ(market.venue, Attestation::Venue::pumpSwap);
  auto reserves = client.reserves(market);
  // 100 - 256 is negative. The reserve is held at 0, since in unsigned arithmetic it would wrap to
  // an enormous amount of cash.
  EXPECT_EQ(reserves.cash, 0u);
  EXPECT_EQ(reserves.token, 256u);
  // Reserves without a price are no market to quote.
  EXPECT_EQ(failed([&] { client.quoteBuy(market, 1'000'000); }), FirewallFailure::noPool());

  // Rents of a first buy through the pool: the vault's token account, the wrapped-SOL account
  // and the volume accumulator (the pool is large enough).
  EXPECT_EQ(client.spendable(market, 10'000), 7000u);
  EXPECT_EQ(client.spendable(market, 3000), 0u);
  n.put(SolanaKey::ata(client.purse(), mint, SolanaKey::token()), Bytes(165, 0), 1, SolanaKey::token());
  EXPECT_EQ(client.spendable(market, 10'000), 8000u);

  // Quotes: the buy after rents, the sale without them.
  poolData[245] = 0x00;
  std::fill(poolData.begin() + 245, poolData.begin() + 261, 0x00);
  // The client reads the accounts again at each call, so the market found earlier can be used with
  // the new balances.
  n.put(pool, poolData, 1, FirewallSolana::pumpAMM());
  tokenAccount[64] = 0;
  tokenAccount[65] = 0;
  tokenAccount[66] = 0x0F;  // 983,040 lamports of wrapped SOL
  n.put(quote, tokenAccount, 1, SolanaKey::token());
  // Two rents come off first, so 498,000 of the 500,000 lamports enter the pool. The sale swaps
  // the two reserves and takes its 10 tokens in full.
  EXPECT_EQ(client.quoteBuy(market, 500'000), static_cast<std::uint64_t>(FirewallQuote::out(498'000, 983040, 256, 0.0125)));
  // Without this the equality above could hold with 0 on both sides.
  EXPECT_GT(client.quoteBuy(market, 500'000), 0u);
  EXPECT_EQ(client.quoteSell(market, 10), static_cast<std::uint64_t>(FirewallQuote::out(10, 256, 983040, 0.0125)));
  EXPECT_EQ(FirewallSolanaClient::watched(market), quote);
}

// Follows the search for a market through its stages. A mint without an account has none; an open
// curve is used as it is; a completed one leads to the pool derived from the mint. The token
// program is taken from the owner of the mint account, here Token-2022, and must carry over to the
// pool.
TEST(SolanaVaultMarkets, CurveOrCanonicalPool) {
  Node n;
  const SolanaKey mint = test::filledKey(0x40);
  auto client = n.client(test::filledKey(0x31));
  EXPECT_EQ(failed([&] { client.market(mint); }), FirewallFailure::noPool());  // no mint account
  n.put(mint, Bytes(82, 0), 1, SolanaKey::token2022());
  auto curve = FirewallSolana::Market::pumpCurve(mint, SolanaKey::token2022());
  // Byte 48 is the completion flag, so 49 bytes are the least from which it can be read.
  Bytes curveData(49, 0);
  n.put(curve.pool, curveData, 1, FirewallSolana::pump());
  EXPECT_EQ(client.market(mint), curve);
  n.put(curve.pool, Bytes(48, 0), 1, FirewallSolana::pump());  // 48 bytes count as no curve
  EXPECT_EQ(failed([&] { client.market(mint); }), FirewallFailure::noPool());
  curveData[48] = 1;  // completed: the canonical pool
  n.put(curve.pool, curveData, 1, FirewallSolana::pump());
  SolanaKey canonical = FirewallSolana::canonicalPumpSwapPool(mint);
  Bytes poolData(203, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), poolData.begin() + 43);
  std::copy(SolanaKey::nativeMint().bytes.begin(), SolanaKey::nativeMint().bytes.end(), poolData.begin() + 75);
  n.put(canonical, poolData, 1, FirewallSolana::pumpAMM());
  auto found = client.market(mint);
  EXPECT_EQ(found.venue, Attestation::Venue::pumpSwap);
  EXPECT_EQ(found.pool, canonical);
  EXPECT_EQ(found.tokenProgram, SolanaKey::token2022());
}

TEST(SolanaVaultMarkets, RaydiumFeesHoldersAndCreator) {
  Node n;
  const SolanaKey mint = test::filledKey(0x40);
  auto client = n.client(test::filledKey(0x31));
  const SolanaKey config = test::filledKey(0x60), tokenVault = test::filledKey(0x61), solVault = test::filledKey(0x62), observation = test::filledKey(0x63);
  // The list at the end holds the venue's further accounts by position: configuration, token
  // vault, SOL vault and observation.
  FirewallSolana::Market raydium{Attestation::Venue::raydiumCpmm, mint, test::filledKey(0x64), SolanaKey::token(),
                                 {config, tokenVault, solVault, observation}};
  // The mint at byte 168 marks the token as side 0, which decides which fee belongs to which
  // vault. Both fees are little-endian numbers, at bytes 341 and 349.
  Bytes pool(413, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), pool.begin() + 168);  // the token is token 0
  pool[341] = 50;                                                        // token 0 protocol fees
  pool[349] = 200;                                                       // token 1 (SOL) protocol fees
  n.put(raydium.pool, pool, 1, FirewallSolana::raydiumCPMM());
  Bytes balance(165, 0);
  balance[64] = 120;
  n.put(tokenVault, balance, 1, SolanaKey::token());
  n.put(solVault, balance, 1, SolanaKey::token());
  n.put(config, Bytes(19, 0), 1, FirewallSolana::raydiumCPMM());  // too short: the default fee
  auto reserves = client.reserves(raydium);
  // Fees owed lie in the vaults but are not part of the market: 120 - 50 = 70 tokens remain. On
  // the SOL side 120 - 200 is held at 0.
  EXPECT_EQ(reserves, (FirewallSolanaClient::Reserves{70, 0, 0.0025}));  // fees above the SOL vault's balance: 0
  Bytes configData(20, 0);
  // Bytes 10 27 are 0x2710 = 10,000, and 10,000 / 1,000,000 is a fee of 0.01. One byte less and
  // the fee could not be read in full, so the default of 0.0025 applied.
  configData[12] = 0x10;
  configData[13] = 0x27;  // 10,000 per million
  n.put(config, configData, 1, FirewallSolana::raydiumCPMM());
  EXPECT_DOUBLE_EQ(client.reserves(raydium).fee, 0.01);
  n.put(raydium.pool, Bytes(412, 0), 1, FirewallSolana::raydiumCPMM());
  EXPECT_EQ(failed([&] { client.reserves(raydium); }), FirewallFailure::noPool());

  // Holders: the pool's and the vault's own accounts are left out, ten at most counted.
  json entries = json::array();
  entries.push_back({{"address", tokenVault.description()}, {"amount", "1000000"}});
  entries.push_back({{"address", SolanaKey::ata(client.purse(), mint, SolanaKey::token()).description()}, {"amount", "500"}});
  // The holders own 1 to 11. After the two exclusions entry 5 is the holder of 4, whose amount is
  // spoiled. Ten entries are counted, so the holder of 11 falls out and the sum is 55 - 4 = 51.
  for (int i = 0; i < 11; ++i) entries.push_back({{"address", "holder" + std::to_string(i)}, {"amount", std::to_string(i + 1)}});
  entries[5]["amount"] = "not a number";  // counted among the ten, adds nothing
  n.node.setResult("getTokenLargestAccounts", {{"value", entries}});
  EXPECT_EQ(client.largestAccounts(raydium), 1.0 + 2 + 3 + 5 + 6 + 7 + 8 + 9 + 10);
  n.node.setResult("getTokenLargestAccounts", {{"value", nullptr}});
  // A list that is missing gives no value, which is not the same as holders who own nothing.
  EXPECT_FALSE(client.largestAccounts(raydium));

  // The creator of a curve at byte 49; none for the system key or another venue.
  auto curve = FirewallSolana::Market::pumpCurve(mint, SolanaKey::token());
  Bytes curveData(81, 0);
  n.put(curve.pool, curveData, 1, FirewallSolana::pump());
  EXPECT_FALSE(client.marketCreator(curve));
  const SolanaKey creator = test::filledKey(0x70);
  std::copy(creator.bytes.begin(), creator.bytes.end(), curveData.begin() + 49);
  n.put(curve.pool, curveData, 1, FirewallSolana::pump());
  // A known creator without a token account holds 0, while an unknown creator gives no value. A
  // caller can tell the two apart.
  EXPECT_EQ(client.marketCreator(curve), 0.0);
  balance[64] = 9;
  n.put(SolanaKey::ata(creator, mint, SolanaKey::token()), balance, 1, SolanaKey::token());
  EXPECT_EQ(client.marketCreator(curve), 9.0);
  EXPECT_FALSE(client.marketCreator(raydium));
}

// A lookup table's address depends on the keeper and on a recent slot, so the slot has to be
// fetched before the address can be known or the table filled.
TEST(SolanaVaultTrades, LookupTableAndDeposit) {
  Node n;
  const SolanaKey vault = test::filledKey(0x31);
  auto client = n.client(vault);
  Ed25519Signer keeper(seedOf(7)), owner(seedOf(8));
  n.node.setResult("getSlot", 77);
  SolanaKey table = client.makeTable(keeper);
  // The slot enters the seeds as eight little-endian bytes. The bump found with the address is
  // needed again as the last byte of the creating instruction.
  std::vector<std::uint8_t> slot{77, 0, 0, 0, 0, 0, 0, 0};
  auto [expected, bump] = FirewallSolana::findProgramAddress({keeper.key().data(), slot}, FirewallSolanaClient::lookupTableProgram());
  EXPECT_EQ(table, expected);
  EXPECT_EQ(n.node.calls("getSlot").back(), json::array({{{"commitment", "finalized"}}}));
  auto made = n.simulated().back();
  ASSERT_EQ(made.message.instructions.size(), 2u);
  EXPECT_EQ(made.message.instructions[0].data, (Bytes{0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, bump}));
  // Twelve bytes of head, a four-byte number and an eight-byte count, then 23 addresses of 32
  // bytes each.
  EXPECT_EQ(made.message.instructions[1].data.size(), 12u + 23u * 32u);
  EXPECT_EQ(n.sleeper.waits().back(), 1.0);

  client.deposit(owner, 5000);
  auto paid = n.simulated().back();
  const auto& transfer = paid.message.instructions.at(0);
  // Account 1 of a system transfer is the receiver; account 0 pays.
  EXPECT_EQ(paid.message.keys.at(static_cast<std::size_t>(transfer.accounts.at(1))), vault.description());

  FirewallVault withTable = client.vault;
  withTable.table = table.description();
  EXPECT_EQ(FirewallSolanaClient::lookupTables(withTable).size(), 1u);
  // 31 bytes make valid base58 but no key. Such a record yields no tables instead of an exception,
  // so a trade can still be built without one.
  withTable.table = SolanaKey::base58Encode(Bytes(31, 1));
  EXPECT_TRUE(FirewallSolanaClient::lookupTables(withTable).empty());
}

TEST(SolanaVaultMarkets, KeeperMarketSearchesAfreshForARecordedCurve) {
  Node n;
  const SolanaKey vault = test::filledKey(0x31), mint = test::filledKey(0x40);
  auto client = n.client(vault);
  n.put(mint, Bytes(82, 0), 1, SolanaKey::token());
  auto curve = FirewallSolana::Market::pumpCurve(mint, SolanaKey::token());
  // The vault recorded the curve at its buy; the curve has completed since.
  Bytes account(1307 + 6 * 10, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), account.begin() + 283);
  std::copy(curve.pool.bytes.begin(), curve.pool.bytes.end(), account.begin() + 795);
  n.put(vault, account, 10'000'000, FirewallSolana::builtInProgram());
  Bytes completed(49, 0);
  // The completion flag is the one thing that separates this curve from a usable market.
  completed[48] = 1;
  n.put(curve.pool, completed, 1, FirewallSolana::pump());
  SolanaKey canonical = FirewallSolana::canonicalPumpSwapPool(mint);
  Bytes poolData(203, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), poolData.begin() + 43);
  std::copy(SolanaKey::nativeMint().bytes.begin(), SolanaKey::nativeMint().bytes.end(), poolData.begin() + 75);
  n.put(canonical, poolData, 1, FirewallSolana::pumpAMM());
  auto market = client.keeperMarket(mint);
  EXPECT_EQ(market.venue, Attestation::Venue::pumpSwap);
  EXPECT_EQ(market.pool, canonical);
}

// Walks one call through each point at which it can fail. The simulation comes first, so a refusal
// there must cost no send. After sending, the status decides, and without a status the block
// height does.
TEST(SolanaVaultSubmit, SimulationSendAndStatusFailures) {
  Node n;
  Ed25519Signer keeper(seedOf(7));
  auto client = n.client(test::filledKey(0x31));
  const FirewallLimits limits{1, 2, 3, 0, 4, 1500};

  // The program's error number is turned into its name, 6001 into Paused, so the failure can be
  // understood without the program's table.
  n.node.setResult("simulateTransaction",
                   {{"value", {{"err", {{"InstructionError", {0, {{"Custom", 6001}}}}}}, {"logs", json::array()}}}});
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::refused("Paused"));
  EXPECT_EQ(n.node.count("sendTransaction"), 0u);

  // An answer without a value says neither yes nor no, so the client goes on to send. It is the
  // null in place of a signature that stops it then.
  n.node.setResult("simulateTransaction", {{"context", {{"slot", 1}}}});  // no value: send
  n.node.setResult("sendTransaction", nullptr);
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::node("no signature"));

  n.node.setResult("sendTransaction", "sig");
  // Being finalized is not success by itself: a transaction can land and still fail, so err has to
  // be looked at as well.
  n.node.setResult("getSignatureStatuses",
                   {{"value", {{{"confirmationStatus", "finalized"}, {"err", {{"InstructionError", {0, {{"Custom", 6014}}}}}}}}}});
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::refused("TooSoon"));

  // Never seen: at the last valid height it is still valid and sent again every fourth poll;
  // 600 polls end in not landed.
  n.node.setResult("getSignatureStatuses", {{"value", {nullptr}}});
  n.node.setResult("getBlockHeight", 100);
  std::size_t sendsBefore = n.node.count("sendTransaction");
  // Clearing the recorded waits lets their number stand for the polls of the next call alone.
  n.sleeper.clear();
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::notLanded("sig"));
  EXPECT_EQ(n.sleeper.waits().size(), 600u);
  // One first send, then 600 / 4 = 150 repeats.
  EXPECT_EQ(n.node.count("sendTransaction") - sendsBefore, 1u + 150u);
  // Past it: not landed at the fourth poll.
  n.node.setResult("getBlockHeight", 101);
  n.sleeper.clear();
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::notLanded("sig"));
  EXPECT_EQ(n.sleeper.waits().size(), 4u);

  // A status that never confirms keeps waiting without resends.
  n.node.setResult("getSignatureStatuses", {{"value", {{{"confirmationStatus", "processed"}, {"err", nullptr}}}}});
  // A processed transaction has reached the node already, so sending it again would gain nothing.
  // The count stays at the first send.
  sendsBefore = n.node.count("sendTransaction");
  EXPECT_EQ(failed([&] { client.tighten(limits, keeper); }), FirewallFailure::notLanded("sig"));
  EXPECT_EQ(n.node.count("sendTransaction") - sendsBefore, 1u);
}

TEST(SolanaVaultSubmit, BundlesPayTheTipLastAndAreKnownByTheirOwnSignature) {
  Node n;
  // A second node plays the block engine, so what was sent to it can be told apart from the calls
  // to the vault's own node.
  test::FakeSolanaNode engine;
  engine.setResult("sendBundle", "bundle-id");
  Ed25519Signer keeper(seedOf(7));
  auto client = n.client(test::filledKey(0x31));
  auto signature = client.submit({SolanaInstruction::transfer(keeper.key(), test::filledKey(0x33), 5)}, keeper, {}, {},
                                 FirewallRoute::jito(engine.url(), 100000));
  auto sent = engine.calls("sendBundle");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], (json{{"encoding", "base64"}}));
  auto wire = base64Decode(sent[0][0][0].get<std::string>()).value();
  // The engine answers with an id of its own, but a status is looked up by transaction signature.
  // That is taken from the signed bytes: after the count byte, 64 bytes.
  EXPECT_EQ(signature, SolanaKey::base58Encode(std::span(wire).subspan(1, 64)));
  auto transaction = SolanaWire::transaction(wire).value();
  ASSERT_EQ(transaction.message.instructions.size(), 2u);
  const auto& tip = transaction.message.instructions[1];
  EXPECT_EQ(programOf(transaction, 1), SolanaKey::system().description());
  EXPECT_EQ(transaction.message.keys.at(static_cast<std::size_t>(tip.accounts.at(1))), FirewallRoute::jitoTipAccount);
  // System transfer 2, then the tip of 100,000 = 0x0186a0 lamports in little-endian order.
  EXPECT_EQ(tip.data, (Bytes{2, 0, 0, 0, 0xa0, 0x86, 0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(n.node.count("sendTransaction"), 0u);
  // A bundle bypasses the ordinary send, yet whether it landed is still asked of the vault's node.
  EXPECT_GE(n.node.count("getSignatureStatuses"), 1u);
}

// A vault account with a policy hash, the last nonce and a co-signer.
Bytes vaultAccount(std::uint8_t hashFill, std::uint64_t lastNonce) {
  // The co-signer's compressed key takes 33 bytes from 104, the policy hash 32 bytes from 169 and
  // the nonce eight little-endian bytes from 275.
  Bytes data(1307 + 6 * 10, 0);
  std::fill(data.begin() + 104, data.begin() + 137, 0x02);
  std::fill(data.begin() + 169, data.begin() + 201, hashFill);
  for (int i = 0; i < 8; ++i) data[275 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lastNonce >> (8 * i));
  return data;
}

// A buy compares the policy hash it was given with the one in the vault's account before it asks
// the co-signer. After that, the nonce must pass the last one used and the expiry must follow from
// the time handed in.
TEST(SolanaVaultTrades, BuyNonceExpiryAndChecksBeforeCosigning) {
  Node n;
  const SolanaKey vault = test::filledKey(0x31), mint = test::filledKey(0x40);
  auto client = n.client(vault);
  Ed25519Signer keeper(seedOf(7));
  auto market = FirewallSolana::Market::pumpCurve(mint, SolanaKey::token());
  std::array<std::uint8_t, 32> commit{}, hash{};
  hash.fill(0xAB);
  int cosigned = 0;
  FirewallSolanaClient::CosignFunction cosign = [&](std::span<const std::uint8_t>) {
    ++cosigned;
    return std::array<std::uint8_t, 64>{};
  };

  // The account says 0xCD where the caller expects 0xAB. The count of co-signatures must stay at
  // 0, since one given under another policy could not be taken back.
  n.put(vault, vaultAccount(0xCD, 5), 10'000'000, FirewallSolana::builtInProgram());
  EXPECT_EQ(failed([&] { client.buy(keeper, market, 1000, 1, commit, hash, cosign, 1'700'000'000.5); }),
            FirewallFailure::policyChanged());
  EXPECT_EQ(cosigned, 0);

  auto nonceAndExpiry = [&](std::uint64_t lastNonce) {
    n.put(vault, vaultAccount(0xAB, lastNonce), 10'000'000, FirewallSolana::builtInProgram());
    client.buy(keeper, market, 1000, 1, commit, hash, cosign, 1'700'000'000.5);
    auto transaction = n.simulated().back();
    const auto& instructions = transaction.message.instructions;
    EXPECT_EQ(instructions.size(), 3u);  // compute limit, the P-256 check, the buy
    const Bytes& data = instructions.back().data;
    std::uint64_t expiry = 0, nonce = 0;
    // Reads both numbers from their highest byte down, as they are stored little-endian: expiry at
    // byte 25 of the buy's data, nonce at 33.
    for (int i = 7; i >= 0; --i) {
      expiry = (expiry << 8) | data[25 + static_cast<std::size_t>(i)];
      nonce = (nonce << 8) | data[33 + static_cast<std::size_t>(i)];
    }
    // The time 1,700,000,000.5 loses its fraction and gains 45 seconds.
    EXPECT_EQ(expiry, 1'700'000'045u);
    return nonce;
  };
  // The nonce is the time in milliseconds, 1,700,000,000,500, unless the vault has already gone
  // beyond it. With 1,700,000,000,700 as the last one, the next is that plus one, so the nonce
  // rises even when the clock lags behind.
  EXPECT_EQ(nonceAndExpiry(5), 1'700'000'000'500u);
  EXPECT_EQ(nonceAndExpiry(1'700'000'000'700), 1'700'000'000'701u);
  EXPECT_EQ(cosigned, 2);

  client.buy(keeper, market, 1000, 1, commit, hash, nullptr, 1'700'000'000.5);
  EXPECT_EQ(n.simulated().back().message.instructions.size(), 2u);  // no check without a co-signer
}

TEST(SolanaVaultTrades, ExitExecuteAndPause) {
  Node n;
  const SolanaKey vault = test::filledKey(0x31), mint = test::filledKey(0x40), owner = test::filledKey(0x0e);
  auto client = n.client(vault, owner);
  Ed25519Signer keeper(seedOf(7));
  auto market = FirewallSolana::Market::pumpCurve(mint, SolanaKey::token());
  // No amount is given, so the holding has to be looked up. Without one there is nothing to sell,
  // and the call ends before a transaction is built.
  EXPECT_EQ(failed([&] { client.exit(keeper, market, std::nullopt, 0, FirewallRoute::publicNode()); }),
            FirewallFailure::failed("the vault holds none"));
  EXPECT_EQ(n.node.count("simulateTransaction"), 0u);

  client.execute(FirewallKind::withdraw, keeper, mint);  // no mint account: execute alone
  auto alone = n.simulated().back();
  ASSERT_EQ(alone.message.instructions.size(), 1u);
  EXPECT_EQ(alone.message.instructions[0].accounts.size(), 5u);

  n.put(mint, Bytes(82, 0), 1, SolanaKey::token());
  client.execute(FirewallKind::withdraw, keeper, mint);
  auto withToken = n.simulated().back();
  ASSERT_EQ(withToken.message.instructions.size(), 2u);
  // The receiving token account is created before the withdrawal that pays into it. Data byte 1
  // selects the variant that does not fail if the account already exists, so the step can be sent
  // each time.
  EXPECT_EQ(programOf(withToken, 0), SolanaKey::ata().description());
  EXPECT_EQ(withToken.message.instructions[0].data, Bytes{0x01});
  // Nine accounts are the five of the plain form and four more. The last data byte carries that
  // same number, 4.
  EXPECT_EQ(withToken.message.instructions[1].accounts.size(), 9u);
  EXPECT_EQ(withToken.message.instructions[1].data.back(), 4);

  client.pause(1'700'003'600.9, keeper);
  const Bytes pause = n.simulated().back().message.instructions[0].data;
  std::uint64_t until = 0;
  // The end of the pause lies at bytes 8 to 15, lowest byte first. The fraction of .9 is cut off
  // and not rounded up.
  for (int i = 7; i >= 0; --i) until = (until << 8) | pause[8 + static_cast<std::size_t>(i)];
  EXPECT_EQ(until, 1'700'003'600u);
}

// Creating a vault takes two steps, the vault and then its lookup table. Once the first has
// landed, a failure of the second is handed back beside the record and not thrown, since losing
// the record would lose the id from which the vault's address is derived.
TEST(SolanaVaultTrades, CreateKeepsTheRecordWhenItsTableFails) {
  Node n;
  Ed25519Signer owner(seedOf(1)), keeper(seedOf(2));
  const std::array<std::uint8_t, 33> cosigner{};
  const std::array<std::uint8_t, 32> hash{};
  const SolanaKey program = test::filledKey(0x7E);
  VaultNetwork network{VaultNetwork::solanaDevnet(), n.node.url()};
  // An EVM network is refused before anything reaches the node, as the simulation count below
  // shows.
  EXPECT_EQ(thrownOf<FirewallFailure>([&] {
              FirewallSolanaClient::create(owner, keeper.key(), nullptr, {VaultNetwork::sepolia(), n.node.url()}, program,
                                           cosigner, hash, FirewallLimits{}, 60, 0, nullptr, 1'700'000'000, &n.sleeper);
            }),
            FirewallFailure::networkNotAllowed());
  EXPECT_EQ(n.node.count("simulateTransaction"), 0u);

  n.node.setResult("getSlot", "no number");  // the table step fails after the vault landed
  auto created = FirewallSolanaClient::create(owner, keeper.key(), &keeper, network, program, cosigner, hash,
                                              FirewallLimits{}, 60, 0, nullptr, 1'700'000'000, &n.sleeper);
  ASSERT_TRUE(created.vault.seed);
  EXPECT_EQ(created.vault.seed->size(), 64u);
  // The seed is 64 hex characters, which decode to the 32 bytes that vault() takes as the id.
  auto id = bytesFromHex0x(*created.vault.seed).value();
  // The vault is the deployment's, and its record keeps the deployment's id.
  EXPECT_EQ(created.vault.address,
            FirewallSolana::vault(program, std::span<const std::uint8_t, 32>(id.data(), 32)).description());
  EXPECT_EQ(created.vault.program, program.description());
  {
    const auto made = n.simulated().front().message;
    EXPECT_EQ(made.keys.at(static_cast<std::size_t>(made.instructions.at(0).program)), program.description());
  }
  EXPECT_FALSE(created.vault.table);
  EXPECT_EQ(created.tableFailure, FirewallFailure::node("no slot"));
  // The table step stopped at the slot, before it had a transaction to simulate, so the last one
  // recorded is still the vault's.
  auto vaultTransaction = n.simulated().back();
  ASSERT_EQ(vaultTransaction.message.instructions.size(), 2u);  // the transfer of 0 lamports is sent too

  // With a readable slot the same call completes both steps, and the record then carries the
  // table's address.
  n.node.setResult("getSlot", 123);
  auto withTable = FirewallSolanaClient::create(owner, keeper.key(), &keeper, network, program, cosigner, hash,
                                                FirewallLimits{}, 60, 0, nullptr, 1'700'000'000, &n.sleeper);
  EXPECT_FALSE(withTable.tableFailure);
  ASSERT_TRUE(withTable.vault.table);
}

}  // namespace solana_vault_transactions_tests
}  // namespace
}  // namespace qx
