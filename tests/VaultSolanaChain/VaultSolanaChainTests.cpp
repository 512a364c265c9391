#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <fstream>
#include <iostream>

#include "FirewallKeys.h"
#include "Foundation/Hex.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallPolicy.h"
#include "Vault/AccountReader.h"
#include "Vault/FirewallQuote.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolanaChain/SolanaNode.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/VaultToolDesk.h"

#ifndef QX_CLI_PROGRAM
#error "QX_CLI_PROGRAM names the vault tool the suite runs; the build sets it"
#endif

namespace qx {
namespace {
namespace vault_solana_chain_tests {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kSol = 1'000'000'000;
constexpr std::int64_t kDelay = 3600;

std::array<std::uint8_t, 32> randomBytes() {
  std::array<std::uint8_t, 32> out{};
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) throw std::runtime_error("no random bytes");
  return out;
}

SolanaKey randomKey() { return SolanaKey::fromBytes(randomBytes()); }

std::unique_ptr<Ed25519Signer> freshSigner() {
  const auto seed = randomBytes();
  return std::make_unique<Ed25519Signer>(std::span<const std::uint8_t, 32>(seed));
}

std::vector<std::uint8_t> seedOf(std::string_view text) { return {text.begin(), text.end()}; }

void putKey(Bytes& data, std::size_t at, const SolanaKey& key) { std::copy(key.bytes.begin(), key.bytes.end(), data.begin() + at); }
void put64(Bytes& data, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

FirewallLimits limitsOf(std::uint64_t perBuy, std::uint64_t perDay, std::uint32_t buys, std::uint32_t gap, std::uint32_t open,
                        std::uint16_t slip) {
  FirewallLimits out;
  out.perBuy = perBuy;
  out.perDay = perDay;
  out.buysPerDay = buys;
  out.gap = gap;
  out.open = open;
  out.exitSlipBps = slip;
  return out;
}

// The suite's markets: a bonding curve, an AMM pool (the canonical pool of its mint) and a CPMM
// pool, each over a mint of its own, laid down as accounts the venue program reads.
struct Markets {
  SolanaKey curveMint, swapMint, cpmmMint, frozenMint, cpmmPool;
};

Bytes mintData(std::uint8_t decimals, bool freezable = false) {
  Bytes data(82, 0);
  put64(data, 36, 1'000'000'000'000'000);
  data[44] = decimals;
  data[45] = 1;
  if (freezable) {
    data[46] = 1;
    putKey(data, 50, SolanaKey::system());
  }
  return data;
}

Bytes tokenAccount(const SolanaKey& mint, const SolanaKey& owner, std::uint64_t amount, std::uint64_t nativeRent = 0) {
  Bytes data(165, 0);
  putKey(data, 0, mint);
  putKey(data, 32, owner);
  put64(data, 64, amount);
  data[108] = 1;
  if (nativeRent) {
    data[109] = 1;
    put64(data, 113, nativeRent);
  }
  return data;
}

class VaultSolanaChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      const auto root = SolanaNode::sourceRoot();
      node_ = new SolanaNode({{FirewallSolana::program(), root / "Sources" / "solana-vault" / "QuarvenixVault.so"},
                              {FirewallSolana::pump(), QX_SOLANA_VENUES},
                              {FirewallSolana::pumpAMM(), QX_SOLANA_VENUES},
                              {FirewallSolana::raydiumCPMM(), QX_SOLANA_VENUES}});
      markets_ = new Markets(layMarkets(*node_));
    } catch (const std::exception& error) {
      problem_ = new std::string(error.what());
    }
  }
  static void TearDownTestSuite() {
    delete markets_;
    delete node_;
    delete problem_;
    markets_ = nullptr;
    node_ = nullptr;
    problem_ = nullptr;
  }

  static Markets layMarkets(const SolanaNode& node) {
    auto account = [&node](const SolanaKey& key, const Bytes& data, const SolanaKey& owner, std::uint64_t extra = 0) {
      node.setAccount(key, node.rent(data.size()) + extra, data, owner);
    };
    Markets m{randomKey(), randomKey(), randomKey(), randomKey(), randomKey()};
    for (const SolanaKey& mint : {m.curveMint, m.swapMint, m.cpmmMint}) account(mint, mintData(6), SolanaKey::token());
    account(m.frozenMint, mintData(6, true), SolanaKey::token());
    const std::uint64_t tokens = 800'000'000'000'000;

    // The curve: virtual reserves of 1,073,000,000 tokens against 30 SOL, 10 SOL real.
    const SolanaKey curve = SolanaKey::pda({seedOf("bonding-curve"), m.curveMint.data()}, FirewallSolana::pump());
    Bytes curveData(166, 0);
    put64(curveData, 8, 1'073'000'000'000'000);
    put64(curveData, 16, 30 * kSol);
    put64(curveData, 24, tokens);
    put64(curveData, 32, 10 * kSol);
    account(curve, curveData, FirewallSolana::pump(), 10 * kSol);
    account(SolanaKey::ata(curve, m.curveMint, SolanaKey::token()), tokenAccount(m.curveMint, curve, tokens), SolanaKey::token());
    // A finished curve leaves the AMM's canonical pool as the market of the second mint.
    const SolanaKey pool = FirewallSolana::canonicalPumpSwapPool(m.swapMint);
    const SolanaKey& authority = pool;  // the pool owns its token accounts
    const SolanaKey base = randomKey(), quote = randomKey();
    Bytes poolData(300, 0);
    putKey(poolData, 43, m.swapMint);
    putKey(poolData, 75, SolanaKey::nativeMint());
    putKey(poolData, 139, base);
    putKey(poolData, 171, quote);
    account(pool, poolData, FirewallSolana::pumpAMM());
    account(base, tokenAccount(m.swapMint, authority, tokens), SolanaKey::token());
    const std::uint64_t tokenRent = node.rent(165);
    account(quote, tokenAccount(SolanaKey::nativeMint(), authority, 50 * kSol, tokenRent), SolanaKey::token(), 50 * kSol);
    // The CPMM pool pairs its token (first) with wrapped SOL, at a fee of 0.25 %.
    const SolanaKey config = randomKey(), observation = randomKey(), tokenVault = randomKey(), solVault = randomKey();
    const SolanaKey raydium = SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, FirewallSolana::raydiumCPMM());
    Bytes configData(24, 0);
    put64(configData, 12, 2500);
    account(config, configData, FirewallSolana::raydiumCPMM());
    account(observation, Bytes(8, 0), FirewallSolana::raydiumCPMM());
    Bytes state(420, 0);
    putKey(state, 8, config);
    putKey(state, 72, tokenVault);
    putKey(state, 104, solVault);
    putKey(state, 168, m.cpmmMint);
    putKey(state, 200, SolanaKey::nativeMint());
    putKey(state, 232, SolanaKey::token());
    putKey(state, 264, SolanaKey::token());
    putKey(state, 296, observation);
    account(m.cpmmPool, state, FirewallSolana::raydiumCPMM());
    account(tokenVault, tokenAccount(m.cpmmMint, raydium, tokens), SolanaKey::token());
    account(solVault, tokenAccount(SolanaKey::nativeMint(), raydium, 40 * kSol, tokenRent), SolanaKey::token(), 40 * kSol);
    return m;
  }

  void SetUp() override {
    ASSERT_EQ(problem_, nullptr) << *problem_;
    cosigner_ = FirewallKeys::makeCosigner(false, store_);
    keeper_ = FirewallKeys::solanaKeeper(store_);
    owner_ = freshSigner();
    stranger_ = freshSigner();
    node_->airdrop(owner_->key(), 100 * kSol);
    node_->airdrop(stranger_->key(), 10 * kSol);
  }

  const SolanaNode& node() const { return *node_; }
  const Markets& markets() const { return *markets_; }
  FirewallSolanaClient::CosignFunction cosign() const { return FirewallKeys::cosign(*cosigner_); }
  std::array<std::uint8_t, 32> policy(std::string_view book = "the trader's book") const {
    std::array<std::uint8_t, 32> out{};
    std::copy_n(book.begin(), std::min<std::size_t>(book.size(), 32), out.begin());
    return out;
  }

  // A vault made and funded by the owner through the client's own creation, with its table.
  FirewallSolanaClient makeVault(const FirewallLimits& limits, std::uint64_t funds = 20 * kSol) {
    const auto network = FirewallSolanaClient::network(node().url(), node().session());
    const auto created = FirewallSolanaClient::create(*owner_, keeper_->key(), keeper_.get(), network, cosigner_->compressed(),
                                                      policy(), limits, kDelay, kSol / 10, node().session(),
                                                      static_cast<Date>(node().now()), &sleeper_);
    if (created.tableFailure) throw *created.tableFailure;
    FirewallSolanaClient client(created.vault, node().session());
    client.sleeper = &sleeper_;
    if (funds) client.deposit(*owner_, funds);
    return client;
  }

  FirewallSolanaClient::Traded buy(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                                   std::uint64_t spend) const {
    const std::uint64_t least = FirewallQuote::floor(client.quoteBuy(market, spend), 500);
    return client.buy(*keeper_, market, spend, least, policy("commit"), policy(), cosign(), static_cast<Date>(node().now()));
  }

  // An attestation for a buy of the market, co-signed here, as the instructions of its transaction.
  std::vector<SolanaInstruction> buyInstructions(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                                                 std::uint64_t spend, std::uint64_t nonce,
                                                 std::optional<std::uint64_t> expiry = std::nullopt,
                                                 const P256SigningKey* otherKey = nullptr) const {
    const auto state = client.state();
    Attestation a;
    a.token = market.mint.data();
    a.venue = market.venue;
    a.pool = market.pool.data();
    a.maxIn = spend;
    a.minOut = 1;
    a.expiry = expiry ? *expiry : static_cast<std::uint64_t>(node().now() + 60);
    a.nonce = nonce;
    std::copy_n(state.policyHash.begin(), 32, a.policyHash.begin());
    a.commit = policy("commit");
    const auto genesis = *SolanaKey::fromText(std::get<VaultNetwork::Solana>(client.vault.network.chain).genesis);
    const auto digest = *FirewallSolana::digest(a, client.vaultKey(), genesis);
    std::vector<std::uint8_t> key = state.cosigner;
    Cosign::Signature signature{};
    if (otherKey) {
      const auto raw = otherKey->publicKey();
      key.assign(33, 0);
      key[0] = (raw[64] & 1) ? 3 : 2;
      std::copy(raw.begin() + 1, raw.begin() + 33, key.begin() + 1);
      signature = Cosign::sign(digest, *otherKey);
    } else {
      signature = cosign()(digest);
    }
    return {SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
            SolanaInstruction::secp256r1(key, signature, digest), *FirewallSolana::buy(client.vaultKey(), keeper_->key(), market, a)};
  }

  std::string send(const FirewallSolanaClient& client, std::vector<SolanaInstruction> instructions,
                   const FirewallSolanaSigner& signer, std::vector<const FirewallSolanaSigner*> others = {}) const {
    return client.submit(std::move(instructions), signer, others, FirewallSolanaClient::lookupTables(client.vault),
                         FirewallRoute::publicNode());
  }

  FirewallSolanaClient::Market curve() const { return FirewallSolanaClient::Market::pumpCurve(markets().curveMint, SolanaKey::token()); }

  // A seller's own token and wrapped-SOL accounts, as a wallet holds them.
  void fundSeller(const SolanaKey& seller, const SolanaKey& mint, std::uint64_t tokens) const {
    node().setAccount(SolanaKey::ata(seller, mint, SolanaKey::token()), node().rent(165), tokenAccount(mint, seller, tokens),
                      SolanaKey::token());
    node().setAccount(SolanaKey::ata(seller, SolanaKey::nativeMint(), SolanaKey::token()), node().rent(165),
                      tokenAccount(SolanaKey::nativeMint(), seller, 0, node().rent(165)), SolanaKey::token());
  }

  // A sale of the seller's tokens straight to a CPMM pool, outside any vault.
  static SolanaInstruction sale(const SolanaKey& seller, const FirewallSolanaClient::Market& market, std::uint64_t tokens) {
    const auto disc = FirewallSolana::discriminator("swap_base_input");
    SolanaInstruction out{FirewallSolana::raydiumCPMM(), FirewallSolana::venueAccounts(seller, market, false),
                          Bytes(disc.begin(), disc.end())};
    out.accounts[0].signer = true;
    out.data.resize(24, 0);
    put64(out.data, 8, tokens);  // and no least amount
    return out;
  }

  static std::string refusalOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const FirewallFailure& failure) {
      return failure.kind() == FirewallFailure::Case::refused ? failure.text() : "not refused: " + std::string(failure.what());
    }
    return "no failure";
  }

  SecretStoreMemory memory_;
  Keychain keychain_{memory_, "app.quarvenix.test"};
  SecretStoreMemory cosignerMemory_;
  Keychain cosignerKeychain_{cosignerMemory_, "app.quarvenix.test.cosigner"};
  FirewallKeys::Store store_ = [this] {
    FirewallKeys::Store store = FirewallKeys::Store::named("firewall", keychain_);
    store.cosignerKeychain = &cosignerKeychain_;
    return store;
  }();
  std::optional<FirewallKeys::Cosigner> cosigner_;
  std::unique_ptr<Ed25519Signer> keeper_, owner_, stranger_;
  FakeSleeper sleeper_;

  static SolanaNode* node_;
  static Markets* markets_;
  static std::string* problem_;
};

SolanaNode* VaultSolanaChain::node_ = nullptr;
Markets* VaultSolanaChain::markets_ = nullptr;
std::string* VaultSolanaChain::problem_ = nullptr;

TEST_F(VaultSolanaChain, CreatesTradesOnEachVenueAndExits) {
  node().startNextDay();
  const auto limits = limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500);
  const FirewallSolanaClient client = makeVault(limits);
  const auto landed = node().landed();
  ASSERT_GE(landed.size(), 3U);
  const auto createUnits = node().unitsOf(landed[landed.size() - 3], FirewallSolana::program());

  // The state the client reads back is what the owner made.
  auto state = client.state();
  EXPECT_EQ(state.owner, owner_->key().description());
  EXPECT_EQ(state.keeper, keeper_->key().description());
  const auto compressed = cosigner_->compressed();
  EXPECT_EQ(state.cosigner, Bytes(compressed.begin(), compressed.end()));
  EXPECT_EQ(state.limits, limits);
  EXPECT_EQ(state.delay, kDelay);
  EXPECT_EQ(state.cash, 20 * kSol);
  EXPECT_TRUE(state.pending.empty());
  EXPECT_GT(node().lamports(keeper_->key()), 0U);  // the float, less the table's rent and the fees
  ASSERT_TRUE(client.vault.table.has_value());
  // The size whose rent the vault tool asks the owner for.
  EXPECT_EQ(client.accountInfo(client.vaultKey())->data.size(), FirewallSolana::vaultSize);

  // One buy and one exit on each venue, each market found the way the trader's buy finds it.
  const std::vector<FirewallSolanaClient::Market> found{client.market(markets().curveMint),
                                                        client.market(markets().swapMint),
                                                        client.market(markets().cpmmMint, markets().cpmmPool)};
  EXPECT_EQ(found[0].venue, Attestation::Venue::pumpCurve);
  EXPECT_EQ(found[1].venue, Attestation::Venue::pumpSwap);
  EXPECT_EQ(found[2].venue, Attestation::Venue::raydiumCpmm);
  std::string units;
  for (const auto& market : found) {
    SCOPED_TRACE(static_cast<int>(market.venue));
    const std::uint64_t quoted = client.quoteBuy(market, kSol);
    const std::uint64_t cashBefore = client.state().cash;
    const auto bought = buy(client, market, kSol);
    EXPECT_GE(bought.got, FirewallQuote::floor(quoted, 500));
    EXPECT_EQ(client.held(market), bought.got);
    units += "; venue " + std::to_string(rawValue(market.venue)) + ": buy " +
             std::to_string(node().unitsOf(bought.signature, FirewallSolana::program()));
    state = client.state();
    EXPECT_LE(cashBefore - state.cash, kSol);
    EXPECT_EQ(state.boughtPools.at(market.mint.description()), market.pool.description());

    const std::uint64_t proceeds = client.quoteSell(market, bought.got);
    const auto sold = client.exit(*keeper_, market, std::nullopt, FirewallQuote::floor(proceeds, 500), FirewallRoute::publicNode());
    EXPECT_GE(sold.got, FirewallQuote::floor(proceeds, 500));
    EXPECT_EQ(client.held(market), 0U);
    // The keeper's exit is the transaction after its mark of the market.
    const auto trail = node().landed();
    ASSERT_EQ(trail.back(), sold.signature);
    units += ", mark " + std::to_string(node().unitsOf(trail[trail.size() - 2], FirewallSolana::program())) + ", exit " +
             std::to_string(node().unitsOf(sold.signature, FirewallSolana::program()));
    EXPECT_EQ(client.state().boughtPools.count(market.mint.description()), 0U);
  }
  state = client.state();
  EXPECT_EQ(state.buysToday, 3U);
  EXPECT_EQ(state.openCount, 0);

  std::ifstream program(SolanaNode::sourceRoot() / "Sources" / "solana-vault" / "QuarvenixVault.so", std::ios::binary | std::ios::ate);
  std::cout << "vault program " << program.tellg() << " bytes; compute units: create " << createUnits << units << "\n";
}

TEST_F(VaultSolanaChain, TightensAtOnceAndLoosensOnlyAfterTheDelay) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500), 2 * kSol);
  const auto tighter = limitsOf(2 * kSol, 10 * kSol, 10, 60, 5, 1000);
  client.tighten(tighter, *keeper_);
  EXPECT_EQ(client.state().limits, tighter);
  EXPECT_EQ(refusalOf([&] { client.tighten(limitsOf(3 * kSol, 10 * kSol, 10, 60, 5, 1000), *keeper_); }), "NotTighter");

  // A looser policy waits the delay, comes due, and lapses two days after.
  const auto looser = limitsOf(4 * kSol, 40 * kSol, 20, 0, 10, 1500);
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy("the next book"), looser}}, *keeper_);
  auto pending = client.state().pending;
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].kind, FirewallKind::policy);
  EXPECT_FALSE(pending[0].byOwner);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "TooEarly");
  node().advance(kDelay + 1);
  client.execute(FirewallKind::policy, *keeper_, std::nullopt);
  auto state = client.state();
  EXPECT_EQ(state.limits, looser);
  const auto next = policy("the next book");
  EXPECT_EQ(state.policyHash, Bytes(next.begin(), next.end()));
  EXPECT_TRUE(state.pending.empty());
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "NothingQueued");

  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_);
  node().advance(kDelay + 172800 + 2);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "TooLate");
  // An owner's change holds the keeper's queue until it lapses, and no longer.
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy("the owner's book"), looser}}, *owner_);
  EXPECT_EQ(refusalOf([&] { client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_); }),
            "OwnersItem");
  node().advance(kDelay + 172800 + 2);
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_);
  EXPECT_FALSE(client.state().pending.at(0).byOwner);

  // The pause stops buys at once and only the queue can shorten it.
  const Date until = static_cast<Date>(node().now() + 7200);
  client.pause(until, *keeper_);
  EXPECT_EQ(client.state().pausedUntil, until);
  EXPECT_EQ(refusalOf([&] { client.pause(until - 60, *keeper_); }), "NotTighter");
  EXPECT_EQ(refusalOf([&] { client.queue(FirewallSolana::Change{FirewallSolana::Change::Delay{31 * 86400}}, *owner_); }),
            "BadValue");
}

TEST_F(VaultSolanaChain, OwnerWithdrawsCancelsAndRevokes) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto bought = buy(client, curve(), kSol);
  ASSERT_GT(bought.got, 0U);

  // The owner's items are the owner's: the keeper can neither replace nor cancel them.
  const FirewallSolana::Change unpause{FirewallSolana::Change::Unpause{node().now()}};
  client.queue(unpause, *owner_);
  EXPECT_TRUE(client.state().pending.at(0).byOwner);
  EXPECT_EQ(refusalOf([&] { client.queue(unpause, *keeper_); }), "OwnersItem");
  EXPECT_EQ(refusalOf([&] { send(client, {FirewallSolana::cancel(client.vaultKey(), keeper_->key(), 5)}, *keeper_); }),
            "OwnersItem");
  client.cancel(FirewallKind::unpause, *owner_);
  EXPECT_TRUE(client.state().pending.empty());
  EXPECT_EQ(refusalOf([&] { client.cancel(FirewallKind::unpause, *owner_); }), "NothingQueued");

  // Lamports and tokens leave only to the owner, after the delay.
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, 2 * kSol}}, *owner_);
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{markets().curveMint, bought.got}}, *owner_);
  EXPECT_EQ(client.state().pending.size(), 1U);  // one slot per kind: the later withdrawal stands
  node().advance(kDelay + 1);
  client.execute(FirewallKind::withdraw, *owner_, markets().curveMint);
  EXPECT_EQ(client.held(curve()), 0U);
  EXPECT_EQ(client.tokenAmount(SolanaKey::ata(owner_->key(), markets().curveMint, SolanaKey::token())), bought.got);
  EXPECT_EQ(client.state().openCount, 0);
  const std::uint64_t cash = client.state().cash;
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, cash + 1}}, *owner_);
  node().advance(kDelay + 1);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::withdraw, *owner_, std::nullopt); }), "BelowRent");
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, 2 * kSol}}, *owner_);
  node().advance(kDelay + 1);
  const std::uint64_t ownerBefore = node().lamports(owner_->key());
  client.execute(FirewallKind::withdraw, *owner_, std::nullopt);
  EXPECT_GT(node().lamports(owner_->key()), ownerBefore + 2 * kSol - kSol / 100);
  EXPECT_EQ(client.state().cash, cash - 2 * kSol);

  // Without a co-signer no signature can be checked, so the buy goes without one.
  auto uncosigned = [&] {
    client.buy(*keeper_, curve(), kSol / 10, 0, policy("commit"), policy(), {}, static_cast<Date>(node().now()));
  };
  client.revokeCosigner(*owner_);
  EXPECT_TRUE(client.state().cosignerRevoked());
  EXPECT_EQ(refusalOf(uncosigned), "CosignerMissing");
  client.revokeKeeper(*owner_);
  EXPECT_TRUE(client.state().keeperRevoked());
  EXPECT_EQ(refusalOf(uncosigned), "NotAllowed");
}

TEST_F(VaultSolanaChain, RefusesEachLimitAndEachBadTradeByName) {
  node().startNextDay();
  const FirewallSolanaClient client = makeVault(limitsOf(2 * kSol, 3 * kSol, 3, 600, 1, 100));
  const auto swap = client.market(markets().swapMint);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), 2 * kSol + 1); }), "OverBuyCap");
  const auto first = buy(client, curve(), kSol);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol); }), "TooSoon");
  node().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(client, swap, kSol / 2); }), "TooManyOpen");
  buy(client, curve(), kSol);
  node().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), 2 * kSol); }), "OverDayCap");
  // An exit far under the market's value: the fee alone is more than the 1 % the vault allows.
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), first.got, 0, FirewallRoute::publicNode()); }), "UnderFloor");
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), limitsOf(2 * kSol, 10 * kSol, 3, 0, 3, 1500)}},
               *owner_);
  node().advance(kDelay + 1);
  client.execute(FirewallKind::policy, *owner_, std::nullopt);
  buy(client, curve(), kSol / 2);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol / 2); }), "TooManyBuys");
  node().advance(86400);

  // Pauses, tokens the vault does not trade, pools that are not the market's, wrong policies.
  client.pause(static_cast<Date>(node().now() + 600), *keeper_);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol / 2); }), "Paused");
  node().advance(601);
  auto frozen = FirewallSolanaClient::Market::pumpCurve(markets().frozenMint, SolanaKey::token());
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, frozen, kSol / 2, 1ULL << 60), *keeper_); }), "RefusedMint");
  auto native = FirewallSolanaClient::Market::pumpCurve(SolanaKey::nativeMint(), SolanaKey::token());
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, native, kSol / 2, 1ULL << 60), *keeper_); }), "NotAToken");
  auto elsewhere = curve();
  elsewhere.pool = FirewallSolanaClient::Market::pumpCurve(markets().swapMint, SolanaKey::token()).pool;
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, elsewhere, kSol / 2, 1ULL << 60), *keeper_); }), "NotThePool");
  auto unknown = client.market(markets().cpmmMint, markets().cpmmPool);
  unknown.venue = Attestation::Venue::uniswapV2;
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, unknown, kSol / 2, 1ULL << 60), *keeper_); }), "BadVenue");
  EXPECT_EQ(refusalOf([&] {
              auto instructions = buyInstructions(client, curve(), kSol / 2, 1ULL << 60);
              instructions[2].data[41] ^= 1;  // the attestation's policy hash
              send(client, instructions, *keeper_);
            }),
            "WrongPolicy");
  // A vault holding less than the buy asks for.
  const FirewallSolanaClient poor = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500), kSol);
  EXPECT_EQ(refusalOf([&] { buy(poor, curve(), 2 * kSol); }), "BelowRent");
}

TEST_F(VaultSolanaChain, CountsWhatTheVenueReallyDid) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const SolanaKey curveKey = curve().pool;
  auto curveAccount = *client.accountInfo(curveKey);
  auto mood = [&](std::uint8_t value) {
    curveAccount = *client.accountInfo(curveKey);
    curveAccount.data[81] = value;
    node().setAccount(curveKey, curveAccount.lamports, curveAccount.data, FirewallSolana::pump());
  };
  mood(1);  // the curve sends half the tokens it quotes
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol); }), "TooLittle");
  mood(0);
  const auto bought = buy(client, curve(), kSol);
  mood(2);  // the curve takes twice the tokens it is sold
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), bought.got / 2, 0, FirewallRoute::publicNode()); }),
            "TamperedAccount");
  mood(0);
  // A sale under the venue's own minimum is the venue's refusal, not the vault's.
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), bought.got, 100 * kSol, FirewallRoute::publicNode()); })
                .rfind("not refused: Failed: ", 0),
            0U);
}

TEST_F(VaultSolanaChain, RefusesReplayedExpiredAndWronglySignedAttestations) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto instructions = buyInstructions(client, curve(), kSol / 4, 1ULL << 60);
  send(client, instructions, *keeper_);
  EXPECT_EQ(refusalOf([&] { send(client, instructions, *keeper_); }), "NonceUsed");
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 1, node().now() - 1), *keeper_); }),
            "Expired");
  const auto other = P256SigningKey::generate();
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 2, std::nullopt, &other), *keeper_); }),
            "CosignerMissing");
  EXPECT_EQ(refusalOf([&] {
              auto mismatched = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 3);
              mismatched[2].data[17] ^= 1;  // minOut differs from what was signed
              send(client, mismatched, *keeper_);
            }),
            "CosignerMissing");
  EXPECT_EQ(refusalOf([&] {
              auto unsigned_ = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 4);
              unsigned_.erase(unsigned_.begin() + 1);
              send(client, unsigned_, *keeper_);
            }),
            "CosignerMissing");
}

// What a keeper key alone, or a stranger, could try against the vault's exit: a market of the
// token the stranger made at a thousandth of its price, the market's price moved in the exit's
// own transaction or in one before it, a mark of a moved price, dust sent in before a sale.
TEST_F(VaultSolanaChain, TheKeeperSellsOnlyWhereItBoughtAtItsOwnEarlierReading) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto honest = client.market(markets().cpmmMint, markets().cpmmPool);
  const auto bought = buy(client, honest, kSol);
  ASSERT_GT(bought.got, 0U);
  const SolanaKey vault = client.vaultKey(), seller = stranger_->key();
  const FirewallRoute route = FirewallRoute::publicNode();
  const auto exitNow = [&](const FirewallSolanaClient::Market& market, std::vector<SolanaInstruction> first = {}) {
    std::vector<const FirewallSolanaSigner*> others;
    if (!first.empty()) others.push_back(stranger_.get());
    first.insert(first.begin(), SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits));
    first.push_back(FirewallSolana::exit(vault, keeper_->key(), market, bought.got, 0));
    send(client, first, *keeper_, others);
  };

  // The stranger's pool: the honest pool's configuration, 0.01 SOL against a thousand times the
  // tokens that SOL buys in the honest pool.
  const auto reserves = client.reserves(honest);
  Bytes state = client.accountInfo(markets().cpmmPool)->data;
  const SolanaKey rigged = randomKey(), tokenVault = randomKey(), solVault = randomKey(), observation = randomKey();
  putKey(state, 72, tokenVault);
  putKey(state, 104, solVault);
  putKey(state, 296, observation);
  for (std::size_t at : {341, 349, 357, 365, 397, 405}) put64(state, at, 0);
  const SolanaKey raydium = SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, FirewallSolana::raydiumCPMM());
  const std::uint64_t tokenRent = node().rent(165);
  node().setAccount(rigged, node().rent(state.size()), state, FirewallSolana::raydiumCPMM());
  node().setAccount(observation, node().rent(8), Bytes(8, 0), FirewallSolana::raydiumCPMM());
  const auto riggedTokens = static_cast<std::uint64_t>(reserves.token * 1000 * (kSol / 100) / reserves.cash);
  node().setAccount(tokenVault, tokenRent, tokenAccount(markets().cpmmMint, raydium, riggedTokens), SolanaKey::token());
  node().setAccount(solVault, tokenRent + kSol / 100, tokenAccount(SolanaKey::nativeMint(), raydium, kSol / 100, tokenRent),
                    SolanaKey::token());
  const auto strangers = *FirewallSolanaClient::Market::raydium(rigged, state);
  client.mark(*keeper_, honest, route);
  EXPECT_EQ(refusalOf([&] { exitNow(strangers); }), "NotThePool");
  EXPECT_EQ(refusalOf([&] { client.mark(*keeper_, strangers, route); }), "NotThePool");

  // A seller dumps three times the pool's tokens into it: in the exit's own transaction, and in
  // one of its own just before; the mark of an earlier slot still values the holding.
  const auto dump = static_cast<std::uint64_t>(reserves.token * 3);
  fundSeller(seller, markets().cpmmMint, 2 * dump);
  EXPECT_EQ(refusalOf([&] { exitNow(honest, {sale(seller, honest, dump)}); }), "UnderFloor");
  // Nor can a mark read a price its own transaction moved, or stand in the transaction of a sale.
  EXPECT_EQ(refusalOf([&] {
              send(client, {sale(seller, honest, dump), FirewallSolana::mark(vault, keeper_->key(), honest)}, *keeper_,
                   {stranger_.get()});
            }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              send(client,
                   {SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
                    FirewallSolana::mark(vault, keeper_->key(), honest),
                    FirewallSolana::exit(vault, keeper_->key(), honest, bought.got, 0)},
                   *keeper_);
            }),
            "NotAllowed");
  send(client, {sale(seller, honest, dump)}, *stranger_);
  EXPECT_EQ(refusalOf([&] { exitNow(honest); }), "UnderFloor");
  // A mark serves the hour after it, and no sale of its own slot, whose earlier transactions
  // may have set the price it read.
  node().advance(3601);
  EXPECT_EQ(refusalOf([&] { exitNow(honest); }), "TooLate");
  node().rpc("qx_holdSlot", {1});
  client.mark(*keeper_, honest, route);
  EXPECT_EQ(refusalOf([&] { exitNow(honest); }), "TooEarly");
  EXPECT_EQ(client.held(honest), bought.got);

  // The owner's way out: any market of the venue at its value now, with no mark. A base unit
  // sent in by anyone just before the sale leaves a rest worth nothing, which holds no slot.
  const SolanaKey purseToken = SolanaKey::ata(client.purse(), markets().cpmmMint, SolanaKey::token());
  Bytes transfer{3};
  transfer.resize(9, 0);
  put64(transfer, 1, 1);
  send(client,
       {SolanaInstruction{SolanaKey::token(),
                          {SolanaInstruction::Meta::w(SolanaKey::ata(seller, markets().cpmmMint, SolanaKey::token())),
                           SolanaInstruction::Meta::w(purseToken), SolanaInstruction::Meta::r(seller, true)},
                          transfer}},
       *stranger_);
  const auto sold = client.exit(*owner_, honest, bought.got, 0, route);
  EXPECT_GT(sold.got, 0U);
  EXPECT_EQ(client.held(honest), 1U);
  const auto after = client.state();
  EXPECT_EQ(after.openCount, 0);
  EXPECT_EQ(after.boughtPools.count(markets().cpmmMint.description()), 0U);
}

// The unwind watch's sale, as the watch makes it when a line trips: it marks the pool the vault
// bought in, then sells there in the next transaction.
TEST_F(VaultSolanaChain, TheUnwindWatchMarksAndSells) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto swap = client.market(markets().swapMint);
  const auto bought = buy(client, swap, kSol / 2);
  ASSERT_GT(bought.got, 0U);
  const FirewallHand hand =
      FirewallHand::solana(client, std::shared_ptr<const FirewallSolanaSigner>(keeper_.get(), [](const auto*) {}));
  const Date now = static_cast<Date>(node().now());
  const UnwindReading entry{now, 1, 1, std::nullopt, std::nullopt, swap.venue};
  const ArmedPosition position = ArmedPosition::make(UUID::random(), client.vault.address, swap.mint.description(), "SWAP",
                                                     swap.pool.description(), swap.venue, now, entry, Unwind::always());
  const UnwindResult sold =
      Unwind::exit(position, hand, Unwind::always().front(), entry, Unwind::slipBps, Unwind::tries);
  ASSERT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
  EXPECT_EQ(sold.tries, 1);
  EXPECT_GT(sold.got, 0.0);
  EXPECT_EQ(client.held(swap), 0U);
  EXPECT_EQ(client.state().openCount, 0);
}

TEST_F(VaultSolanaChain, ChecksEverySignerAndAccount) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const SolanaKey vault = client.vaultKey(), who = stranger_->key();
  const auto bought = buy(client, curve(), kSol / 2);

  // Every instruction with a signer that is neither the owner nor the keeper.
  const std::vector<std::pair<std::string, SolanaInstruction>> strangers{
      {"tighten", FirewallSolana::tighten(vault, who, limitsOf(1, 1, 1, 1, 1, 1))},
      {"queue", FirewallSolana::queue(vault, who, FirewallSolana::Change{FirewallSolana::Change::Unpause{0}})},
      {"cancel", FirewallSolana::cancel(vault, who, 0)},
      {"execute", FirewallSolana::execute(vault, who, owner_->key(), 0, std::nullopt)},
      {"pause", FirewallSolana::pause(vault, who, node().now() + 600)},
      {"raise_delay", FirewallSolana::raiseDelay(vault, who, kDelay * 2)},
      {"revoke_keeper", FirewallSolana::revokeKeeper(vault, who)},
      {"revoke_cosigner", FirewallSolana::revokeCosigner(vault, who)},
      {"exit", FirewallSolana::exit(vault, who, curve(), bought.got, 0)},
      {"mark", FirewallSolana::mark(vault, who, curve())},
  };
  for (const auto& entry : strangers) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(refusalOf([&] { send(client, {entry.second}, *stranger_); }), "NotAllowed");
  }
  EXPECT_EQ(refusalOf([&] { send(client, {FirewallSolana::raiseDelay(vault, keeper_->key(), kDelay * 2)}, *keeper_); }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              auto instructions = buyInstructions(client, curve(), kSol / 4, 1ULL << 60);
              instructions[2].accounts[1].key = who;
              send(client, instructions, *stranger_);
            }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              std::array<std::uint8_t, 32> id = randomBytes();
              std::array<std::uint8_t, 33> key{};
              auto create = FirewallSolana::create(owner_->key(), id, vault, keeper_->key(), key, policy(),
                                                   limitsOf(1, 1, 1, 1, 1, 1), 0);
              create.accounts[0].signer = false;
              send(client, {create}, *stranger_);
            }),
            "NotAllowed");

  // A foreign account in each of the buy's own positions, and in those of the venue's it checks.
  const std::vector<std::pair<std::size_t, std::string>> positions{
      {0, "WrongAccount"},  {2, "WrongAccount"},  {3, "NotAToken"},    {4, "NotThePool"},   {5, "WrongAccount"},
      {6, "WrongAccount"},  {7, "WrongAccount"},  {8, "WrongAccount"}, {9, "WrongAccount"}, {10, "WrongAccount"},
      {11, "WrongAccount"}, {12, "BadVenue"},     {13, "WrongAccount"}, {14 + 5, "WrongAccount"},
      {14 + 8, "WrongAccount"}, {14 + 9, "WrongAccount"}};
  for (const auto& entry : positions) {
    SCOPED_TRACE(entry.first);
    auto instructions = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + entry.first);
    instructions[2].accounts[entry.first].key = randomKey();
    EXPECT_EQ(refusalOf([&] { send(client, instructions, *keeper_); }), entry.second);
  }
  for (std::size_t position : {0, 2, 3, 4}) {
    SCOPED_TRACE(position);
    auto instruction = FirewallSolana::execute(vault, owner_->key(), owner_->key(), 0, std::nullopt);
    instruction.accounts[position].key = randomKey();
    EXPECT_EQ(refusalOf([&] { send(client, {instruction}, *owner_); }), "WrongAccount");
  }
  // Another owner's vault is not this one's, and a vault of another program is none.
  auto tighten = FirewallSolana::tighten(vault, keeper_->key(), limitsOf(1, 1, 1, 1, 1, 1));
  tighten.accounts[0].key = client.purse();
  EXPECT_EQ(refusalOf([&] { send(client, {tighten}, *keeper_); }), "WrongAccount");
}

// quarvenix-cli as a trader runs it against the runtime, with this computer's keys on its
// command line as Vornacle shows them (the keyring's part is the scenario's: tests/Scenario).

/// A wallet's key pair as solana-keygen writes it: the JSON array of the private half, then the
/// public one.
std::string keypairFile(const std::array<std::uint8_t, 32>& seed, const SolanaKey& key) {
  std::string out = "[";
  for (std::uint8_t byte : seed) out += std::to_string(byte) + ",";
  for (std::size_t i = 0; i < key.bytes.size(); ++i) out += std::to_string(key.bytes[i]) + (i + 1 < key.bytes.size() ? "," : "]");
  return out;
}

TEST_F(VaultSolanaChain, TheToolMakesAVaultForThisComputersKeys) {
  const VaultToolDesk desk(QX_CLI_PROGRAM);
  const auto seed = randomBytes();
  const Ed25519Signer wallet{std::span<const std::uint8_t, 32>(seed)};
  node().airdrop(wallet.key(), 10 * kSol);
  const ToolRun made = desk.run({"--firewall", "create", "solana", "--rpc", node().url(), "--owner-key",
                                 desk.keyFile("id.json", keypairFile(seed, wallet.key())), "--price", "150", "--cosigner",
                                 hexLower(cosigner_->compressed()), "--keeper", keeper_->key().description(), "--cluster",
                                 "local", "--delay", "1", "--deposit", "2"});
  ASSERT_EQ(made.status, 0) << made.error;
  // "Made vault <address> on Solana (local)."
  const auto at = made.out.find("Made vault ");
  ASSERT_NE(at, std::string::npos) << made.out;
  const auto named = made.out.find(' ', at + 11);
  const auto address = SolanaKey::fromText(made.out.substr(at + 11, named - at - 11));
  ASSERT_TRUE(address.has_value()) << made.out;
  EXPECT_EQ(made.out.compare(named, 20, " on Solana (local).\n"), 0) << made.out;
  EXPECT_NE(made.out.find("press Add Vault"), std::string::npos) << made.out;

  // What the runtime holds is what was asked: this computer's keys, the owner's wallet, the
  // first limits at $150 a SOL, an hour's delay, 2 SOL of cash and the keeper's money.
  FirewallVault record;
  record.network = FirewallSolanaClient::network(node().url(), node().session());
  record.address = address->description();
  const auto state = FirewallSolanaClient(record, node().session()).state();
  EXPECT_EQ(state.owner, wallet.key().description());
  EXPECT_EQ(state.keeper, keeper_->key().description());
  const auto compressed = cosigner_->compressed();
  EXPECT_EQ(state.cosigner, Bytes(compressed.begin(), compressed.end()));
  FirewallPolicy::Numbers none{100, 2000, 20, 10, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(state.limits, FirewallPolicy::limits(none, 150, 9, FirewallPolicy::solanaOpen));
  EXPECT_EQ(state.delay, 3600);
  EXPECT_EQ(state.cash, 2 * kSol);
  EXPECT_EQ(node().lamports(keeper_->key()), kSol / 20);
  const FirewallBooks books{desk.folder / "data" / "Quarvenix" / "firewall" / "books"};
  EXPECT_TRUE(books.book(state.policyHash).has_value());
}

TEST_F(VaultSolanaChain, TheToolSaysWhatStopsItAndMakesNothing) {
  const VaultToolDesk desk(QX_CLI_PROGRAM);
  const DeadPort dead;
  const auto seed = randomBytes();
  const Ed25519Signer wallet{std::span<const std::uint8_t, 32>(seed)};
  node().airdrop(wallet.key(), 10 * kSol);
  const std::string pair = keypairFile(seed, wallet.key()), owner = desk.keyFile("id.json", pair);
  const auto poorSeed = randomBytes();
  const Ed25519Signer poor{std::span<const std::uint8_t, 32>(poorSeed)};
  // Nodes on this computer of the main cluster, and of a cluster without the vault program.
  FakeSolanaNode mainCluster, bare;
  mainCluster.setResult("getGenesisHash", "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d");
  bare.setResult("getGenesisHash", randomKey().description());
  bare.setResult("getAccountInfo", {{"context", {{"slot", 1}}}, {"value", nullptr}});
  const auto command = [&](const std::string& rpc, const std::string& key, std::vector<std::string> more = {}) {
    std::vector<std::string> out = {"--firewall", "create", "solana", "--rpc", rpc, "--owner-key", key, "--price", "150",
                                    "--cosigner", hexLower(cosigner_->compressed()), "--keeper", keeper_->key().description()};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  std::string mismatched = pair;  // the public half no longer the private half's
  mismatched.replace(mismatched.rfind(',') + 1, std::string::npos, mismatched.ends_with("7]") ? "8]" : "7]");
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a key file others can read", command(node().url(), desk.keyFile("open.json", pair, 0644)), 1,
       "can be read or changed by others (its permissions are 0644)"},
      {"a key pair whose halves differ", command(node().url(), desk.keyFile("bad.json", mismatched)), 1,
       "holds no Solana key pair"},
      {"no node", command("http://127.0.0.1:" + std::to_string(dead.port), owner), 1,
       "no Solana node answers at http://127.0.0.1:" + std::to_string(dead.port)},
      {"the wrong cluster", command(node().url(), owner, {"--cluster", "devnet"}), 1,
       "is on Solana (local), not Solana devnet: check --rpc and --cluster"},
      {"the main cluster", command(mainCluster.url(), owner), 1, "is on a cluster where no vault may be made: the main cluster"},
      {"no vault program", command(bare.url(), owner), 1, "is not deployed on Solana (local)"},
      {"too little SOL", command(node().url(), desk.keyFile("poor.json", keypairFile(poorSeed, poor.key()))), 1,
       "holds 0.0000 SOL; making the vault needs about"},
      {"no money for the keeper's table", command(node().url(), owner, {"--keeper-gas", "0"}), 1,
       "leaves the keeper too little for the lookup table"},
      {"an EVM option", command(node().url(), owner, {"--chain", "local"}), 2, "--chain goes only with create evm"},
  };
  const auto before = node().landed().size();
  for (const Case& c : cases) {
    const ToolRun ran = desk.run(c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.error;
    EXPECT_NE(ran.error.find(c.says), std::string::npos) << c.what << ": " << ran.error;
  }
  EXPECT_EQ(node().landed().size(), before) << "a refused run sent something";
}

}  // namespace vault_solana_chain_tests
}  // namespace
}  // namespace qx
