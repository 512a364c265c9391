#pragma once

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "FirewallKeys.h"
#include "Foundation/Clock.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallQuote.h"
#include "Vault/FirewallRoute.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolanaChain/SolanaMarkets.h"
#include "VaultSolanaChain/SolanaNode.h"
#include "support/Fakes.h"

#ifndef QX_SOLANA_VENUES
#error "QX_SOLANA_VENUES names the suite's venue program; the build sets it"
#endif

namespace qx::test::vault_solana_chain {

using namespace ::qx::test::solana_markets;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int64_t kDelay = 3600;

inline std::unique_ptr<Ed25519Signer> freshSigner() {
  const auto seed = randomBytes();
  return std::make_unique<Ed25519Signer>(std::span<const std::uint8_t, 32>(seed));
}

inline FirewallLimits limitsOf(std::uint64_t perBuy, std::uint64_t perDay, std::uint32_t buys, std::uint32_t gap,
                               std::uint32_t open, std::uint16_t slip) {
  FirewallLimits out;
  out.perBuy = perBuy;
  out.perDay = perDay;
  out.buysPerDay = buys;
  out.gap = gap;
  out.open = open;
  out.exitSlipBps = slip;
  return out;
}

/// A sleeper that moves the runtime's clock on by the time it is asked to wait: a wait of the
/// client's is time passing on the chain.
class ChainSleeper final : public Sleeper {
 public:
  explicit ChainSleeper(const SolanaNode& node) : node_(node) {}
  bool sleep(double seconds, std::stop_token stop = {}) const override;

 private:
  const SolanaNode& node_;
};

class VaultSolanaChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  void SetUp() override;

  const SolanaNode& node() const { return *node_; }
  const Markets& markets() const { return *markets_; }
  /// The id the suite's vault program runs at: a deployment's own, not the built-in one.
  static const SolanaKey& program() { return *program_; }
  FirewallSolanaClient::CosignFunction cosign() const { return FirewallKeys::cosign(*cosigner_); }
  std::array<std::uint8_t, 32> policy(std::string_view book = "the trader's book") const;

  /// A vault made and funded by the owner through the client's own creation, with its table.
  FirewallSolanaClient makeVault(const FirewallLimits& limits, std::uint64_t funds = 20 * kSol) const;
  FirewallSolanaClient::Traded buy(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                                   std::uint64_t spend) const;
  /// An attestation for a buy of the market, co-signed here, as the instructions of its transaction.
  std::vector<SolanaInstruction> buyInstructions(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                                                 std::uint64_t spend, std::uint64_t nonce,
                                                 std::optional<std::uint64_t> expiry = std::nullopt,
                                                 const P256SigningKey* otherKey = nullptr) const;
  std::string send(const FirewallSolanaClient& client, std::vector<SolanaInstruction> instructions,
                   const FirewallSolanaSigner& signer, std::vector<const FirewallSolanaSigner*> others = {}) const;
  /// The vault's readings of the market for the whole window: one a minute, the clock moved on.
  void markEachMinute(const FirewallSolanaClient& client, const FirewallSolanaClient::Market& market,
                      const FirewallSolanaSigner& signer, int minutes) const;

  FirewallSolanaClient::Market curve() const { return curveOf(markets()); }
  static FirewallSolanaClient::Market curveOf(const Markets& m) {
    return FirewallSolanaClient::Market::pumpCurve(m.curveMint, SolanaKey::token());
  }

  /// A seller's own token and wrapped-SOL accounts, as a wallet holds them.
  void fundSeller(const SolanaKey& seller, const SolanaKey& mint, std::uint64_t tokens) const;
  /// A trade of the seller's own straight with the market, outside any vault: tokens sold for
  /// SOL, or SOL spent on tokens, with no least amount.
  static SolanaInstruction sale(const SolanaKey& seller, const FirewallSolanaClient::Market& market, std::uint64_t tokens);
  static SolanaInstruction purchase(const SolanaKey& buyer, const FirewallSolanaClient::Market& market, std::uint64_t lamports);

  /// The refusal's name, "no failure", or "not refused: " and the failure.
  static std::string refusalOf(const std::function<void()>& operation);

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

  inline static SolanaNode* node_ = nullptr;
  inline static Markets* markets_ = nullptr;
  inline static SolanaKey* program_ = nullptr;
  inline static std::string* problem_ = nullptr;
};

}  // namespace qx::test::vault_solana_chain
