/*
 * Keeps one node, vault program id and set of markets for a whole test suite, while each test sets
 * up its own signers and vaults. A failure while the shared part is built is kept as text and
 * reported by SetUp. The helpers create and fund a vault, trade, take readings and build
 * instructions by hand, with dates and waits taken from the runtime's clock, so that minutes pass
 * without real waiting.
 */
#include "VaultSolanaChain/VaultSolanaChainFixture.h"

#include <cmath>

#include "Vault/FirewallSolanaKeys.h"

namespace qx::test::vault_solana_chain {

bool ChainSleeper::sleep(double seconds, std::stop_token stop) const {
  if (stop.stop_requested()) return false;
  const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
  // The wait passes on the runtime's clock in whole seconds, rounded up: 0.2 becomes 1, while 0
  // leaves the clock alone.
  if (whole > 0) node_.advance(whole);
  return true;
}

void VaultSolanaChain::SetUpTestSuite() {
  try {
    const auto root = SolanaNode::sourceRoot();
    program_ = new SolanaKey(randomKey());
    // The vault's id has to exist before this, as the node loads the program at it. The three
    // venue ids load one and the same file.
    node_ = new SolanaNode({{*program_, root / "OnChain" / "SolanaVault" / "QuarvenixVault.so"},
                            {FirewallSolana::pump(), QX_SOLANA_VENUES},
                            {FirewallSolana::pumpAMM(), QX_SOLANA_VENUES},
                            {FirewallSolana::raydiumCPMM(), QX_SOLANA_VENUES}});
    markets_ = new Markets(layMarkets(*node_));
  } catch (const std::exception& error) {
    problem_ = new std::string(error.what());
  }
}

void VaultSolanaChain::TearDownTestSuite() {
  delete markets_;
  delete node_;
  delete program_;
  delete problem_;
  // Reset because suites derived from this fixture share the pointers: a stale problem_ would fail
  // the next suite's SetUp.
  markets_ = nullptr;
  node_ = nullptr;
  program_ = nullptr;
  problem_ = nullptr;
}

void VaultSolanaChain::SetUp() {
  // The message is evaluated only when the assertion fails, so a null problem_ is not
  // dereferenced. A failure returns from this function alone; a derived SetUp must check
  // HasFatalFailure before it uses the node.
  ASSERT_EQ(problem_, nullptr) << *problem_;
  cosigner_ = FirewallKeys::makeCosigner(false, store_);
  keeper_ = FirewallKeys::solanaKeeper(store_);
  owner_ = freshSigner();
  stranger_ = freshSigner();
  node_->airdrop(owner_->key(), 100 * kSol);
  node_->airdrop(stranger_->key(), 10 * kSol);
}

std::array<std::uint8_t, 32> VaultSolanaChain::policy(std::string_view book) const {
  std::array<std::uint8_t, 32> out{};
  // Copies the text itself, with no hashing: "commit" gives its 6 bytes and 26 zeros, and texts
  // alike in their first 32 bytes give the same value.
  std::copy_n(book.begin(), std::min<std::size_t>(book.size(), 32), out.begin());
  return out;
}

FirewallSolanaClient VaultSolanaChain::makeVault(const FirewallLimits& limits, std::uint64_t funds) const {
  const auto network = FirewallSolanaClient::network(node().url(), node().session());
  const auto created =
      FirewallSolanaClient::create(*owner_, keeper_->key(), keeper_.get(), network, program(), cosigner_->compressed(),
                                   policy(), limits, kDelay, kSol / 10, node().session(), static_cast<Date>(node().now()),
                                   &sleeper_);
  if (created.tableFailure) throw *created.tableFailure;
  FirewallSolanaClient client(created.vault, node().session());
  // The client keeps a pointer to the fixture's sleeper, so it must not be used after the test
  // ends.
  client.sleeper = &sleeper_;
  if (funds) client.deposit(*owner_, funds);
  return client;
}

FirewallSolanaClient::Traded VaultSolanaChain::buy(const FirewallSolanaClient& client,
                                                   const FirewallSolanaClient::Market& market, std::uint64_t spend) const {
  // The 500 is in basis points: a quote of 1,000,000 gives a least amount of 950,000.
  const std::uint64_t least = FirewallQuote::floor(client.quoteBuy(market, spend), 500);
  return client.buy(*keeper_, market, spend, least, policy("commit"), policy(), cosign(), static_cast<Date>(node().now()));
}

std::vector<SolanaInstruction> VaultSolanaChain::buyInstructions(const FirewallSolanaClient& client,
                                                                 const FirewallSolanaClient::Market& market,
                                                                 std::uint64_t spend, std::uint64_t nonce,
                                                                 std::optional<std::uint64_t> expiry,
                                                                 const P256SigningKey* otherKey) const {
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
  // The digest is taken over the attestation as it stands here, so its fields have to be set
  // before this line.
  const auto digest = *FirewallSolana::digest(program(), a, client.vaultKey(), genesis);
  std::vector<std::uint8_t> key = state.cosigner;
  Cosign::Signature signature{};
  if (otherKey) {
    const auto raw = otherKey->publicKey();
    key.assign(33, 0);
    // Compresses the 65-byte public key: the last byte of Y decides the prefix, 3 if odd and 2 if
    // even, and the 32 bytes of X follow it.
    key[0] = (raw[64] & 1) ? 3 : 2;
    std::copy(raw.begin() + 1, raw.begin() + 33, key.begin() + 1);
    signature = Cosign::sign(digest, *otherKey);
  } else {
    signature = cosign()(digest);
  }
  return {SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
          SolanaInstruction::secp256r1(key, signature, digest),
          *FirewallSolana::buy(program(), client.vaultKey(), keeper_->key(), market, a)};
}

std::string VaultSolanaChain::send(const FirewallSolanaClient& client, std::vector<SolanaInstruction> instructions,
                                   const FirewallSolanaSigner& signer, std::vector<const FirewallSolanaSigner*> others) const {
  return client.submit(std::move(instructions), signer, others, FirewallSolanaClient::lookupTables(client.vault),
                       FirewallRoute::publicNode());
}

void VaultSolanaChain::markEachMinute(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                                      const FirewallSolanaSigner& signer, int minutes) const {
  for (int i = 0; i < minutes; ++i) {
    client.mark(signer, market, FirewallRoute::publicNode());
    node().advance(FirewallSolana::partSeconds);
  }
  // One more reading with no wait after it, so 11 minutes give 12 readings and the newest is of
  // the present moment.
  client.mark(signer, market, FirewallRoute::publicNode());
}

void VaultSolanaChain::fundSeller(const SolanaKey& seller, const SolanaKey& mint, std::uint64_t tokens) const {
  fundWallet(node(), seller, mint, tokens);
}


SolanaInstruction VaultSolanaChain::sale(const SolanaKey& seller, const FirewallSolanaClient::Market& market,
                                         std::uint64_t tokens) {
  return trade(seller, market, false, tokens);
}

SolanaInstruction VaultSolanaChain::purchase(const SolanaKey& buyer, const FirewallSolanaClient::Market& market,
                                             std::uint64_t lamports) {
  return trade(buyer, market, true, lamports);
}

std::string VaultSolanaChain::refusalOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FirewallFailure& failure) {
    // A failure of another kind gets a prefix, so that it cannot pass for an expected refusal such
    // as "UnderFloor". Exceptions of other types go through to the test.
    return failure.kind() == FirewallFailure::Case::refused ? failure.text() : "not refused: " + std::string(failure.what());
  }
  return "no failure";
}

}  // namespace qx::test::vault_solana_chain
