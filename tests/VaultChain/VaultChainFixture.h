/*
 * Starts one local chain with its markets for the whole suite and gives each test fresh keys and
 * helpers to drive a vault on that chain. A test usually calls makeVault, then buys or sends
 * attestations through the vault's client, and compares the named refusals with refusalOf. The
 * chain and markets are static, so clock moves and trades made by one test remain for the next,
 * while key stores, co-signer and keeper belong to a single test. SetUp must have filled the
 * co-signer and keeper before a helper that signs is used.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FirewallKeys.h"
#include "Foundation/Keccak.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "Sources/CallData.h"
#include "Vault/ExitWindow.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallVault.h"
#include "VaultChain/LocalChain.h"
#include "VaultChain/Markets.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultHand/FirewallHand.h"

// The suite's chain with its markets, started once for every test of the executable, and the
// fixture of a vault on it with this computer's keys.
namespace qx::test::vault_chain {

// The arguments go by position, and buys, gap and open share one type, so swapping them still
// compiles. limitsOf(kEther, 5 * kEther, 20, 0, 10, 1500) allows 1 ether a buy, 5 a day, 20 buys,
// no spacing, 10 open tokens and 15 % exit slippage.
inline FirewallLimits limitsOf(UInt128 perBuy, UInt128 perDay, std::uint32_t buys, std::uint32_t gap, std::uint32_t open,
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

inline std::array<std::uint8_t, 32> hashOf(const std::string& text) { return Keccak::hash256(text); }

inline Bytes bytesOf(const std::array<std::uint8_t, 32>& value) { return Bytes(value.begin(), value.end()); }

// Turns an outcome into text that one EXPECT_EQ can compare: the bare name for a refusal, a "not
// refused: " prefix for another FirewallFailure, "no failure" when the operation returns.
// Exceptions of other types pass through and fail the test.
inline std::string refusalOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FirewallFailure& failure) {
    return failure.kind() == FirewallFailure::Case::refused ? failure.text() : "not refused: " + std::string(failure.what());
  }
  return "no failure";
}

class VaultChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      chain_ = new LocalChain;
      markets_ = new Markets(deployMarkets(*chain_));
    } catch (const std::exception& error) {
      // Kept as text so that SetUp can fail each test with the reason instead of letting it
      // dereference a null chain or markets.
      problem_ = new std::string(error.what());
    }
  }
  static void TearDownTestSuite() {
    delete markets_;
    delete chain_;
    delete problem_;
    markets_ = nullptr;
    chain_ = nullptr;
    problem_ = nullptr;
  }
  void SetUp() override {
    // The message is evaluated only when the assertion fails, so the null pointer is not
    // dereferenced on success.
    ASSERT_EQ(problem_, nullptr) << *problem_;
    cosigner_ = FirewallKeys::makeCosigner(false, store_);
    keeper_ = std::make_shared<FirewallKeys::EVMKeeper>(FirewallKeys::evmKeeper(store_));
  }

  const LocalChain& chain() const { return *chain_; }
  const Markets& markets() const { return *markets_; }
  const FirewallEVMSigner& owner() const { return chain_->accounts()[0]; }
  const FirewallEVMSigner& stranger() const { return chain_->accounts()[2]; }
  FirewallEVMClient::CosignFunction cosign() const { return FirewallKeys::cosign(*cosigner_); }

  // Copies share one hand, and client() returns a reference into it, so that reference must not
  // outlive the last copy.
  struct Vault {
    FirewallVault record;
    Address address{};
    std::shared_ptr<FirewallHand> hand;
    const FirewallEVMClient& client() const { return hand->asEVM()->client; }
  };

  // A vault made by the owner through the client's own creation, funded with WETH.
  Vault makeVault(const FirewallLimits& limits, std::uint64_t delay, UInt128 funds,
                  const std::string& book = "the trader's book") const {
    const auto [x, y] = cosigner_->coordinates();
    const auto policy = hashOf(book);
    Vault out;
    out.record = FirewallEVMClient::create(owner(), keeper_->address(), chain().network(), markets().chain(), x, y, policy,
                                           limits, delay, static_cast<std::uint64_t>(kEther), chain().session(), 1.8e9);
    out.address = addressOf(*bytesFromHex0x(out.record.address));
    out.hand = std::make_shared<FirewallHand>(
        FirewallHand::evm(FirewallEVMClient(out.record, chain().session()), keeper_));
    // Deposits take 64 bits, which hold about 18.4 ether, so each part is capped at 10: 25 ether
    // goes in as 10, 10 and 5, and zero funds send nothing.
    for (UInt128 left = funds; left > 0;) {
      const UInt128 part = std::min<UInt128>(left, 10 * kEther);
      out.client().deposit(owner(), static_cast<std::uint64_t>(part));
      left -= part;
    }
    return out;
  }

  /// The signer marks the token and the chain's clock moves on until that mark serves a sale.
  void markedWindow(const Vault& vault, const FirewallEVMSigner& signer, const Address& token) const {
    // A mark serves only the signer that made it: after the keeper's window the owner is still
    // told "TooEarly".
    vault.client().mark(signer, token, FirewallRoute::publicNode());
    chain().advance(static_cast<std::uint64_t>(ExitWindow::seconds));
  }

  UInt128 balanceOf(const Address& token, const Address& holder) const {
    return number(chain().call(token, calldata("balanceOf(address)", {word(holder)})));
  }

  // An absent how means the fixture's co-signer, whereas an empty function passed in is used as
  // given and ends in "CosignerMissing".
  FirewallEVMClient::Bought buy(const Vault& vault, const Address& token, Attestation::Venue venue, const Address& pool,
                                UInt128 spend, std::optional<FirewallEVMClient::CosignFunction> how = std::nullopt,
                                std::optional<UInt128> minOut = std::nullopt) const {
    const auto state = vault.client().state();
    std::array<std::uint8_t, 32> policy{};
    std::copy_n(state.policyHash.begin(), std::min<std::size_t>(32, state.policyHash.size()), policy.begin());
    UInt128 least = 0;
    if (minOut) {
      least = *minOut;
    } else {
      try {
        // Divides before multiplying, so a quote of 1999 gives 19 * 95 = 1805. If the quote fails,
        // the minimum stays 0 and the buy is still attempted, letting its own refusal surface.
        least = vault.client().quote(venue, pool, markets().weth, token, spend) / 100 * 95;
      } catch (const FirewallFailure&) {
      }
    }
    return vault.client().buy(*keeper_, token, venue, pool, spend, least, hashOf("commit"), policy,
                              how ? *how : cosign(), 1.0e9);
  }

  // An attestation made and co-signed here and sent as the vault's buy calldata.
  std::string sendAttestation(const Vault& vault, Attestation attestation) const {
    // The digest covers the chain id and vault address, so a signature made for another address
    // does not serve here. Going round the client's buy lets a wrong policy hash reach the
    // contract, which answers "WrongPolicy".
    const auto digest = attestation.evmDigest(LocalChain::chainId, vault.address);
    const auto signature = cosign()(digest);
    return vault.client().act(FirewallEVM::buy(attestation, signature), *keeper_);
  }

  Attestation attestationFor(const Vault& vault, UInt128 maxIn, std::uint64_t nonce) const {
    Attestation a;
    a.token.assign(markets().tokenA.begin(), markets().tokenA.end());
    a.venue = Attestation::Venue::uniswapV2;
    a.pool.assign(markets().pairA.begin(), markets().pairA.end());
    a.maxIn = maxIn;
    a.minOut = 1;
    a.expiry = chain().now() + 600;
    // The caller picks the nonce because it serves once per vault; sending the same attestation
    // again gives "NonceUsed".
    a.nonce = nonce;
    const auto state = vault.client().state();
    std::copy_n(state.policyHash.begin(), 32, a.policyHash.begin());
    a.commit = hashOf("commit");
    return a;
  }

  SecretStoreMemory memory_;
  Keychain keychain_{memory_, "app.quarvenix.test"};
  // A co-signer that signs without presence is kept only in a store of its own, apart from
  // the keepers', as the application keeps it.
  SecretStoreMemory cosignerMemory_;
  Keychain cosignerKeychain_{cosignerMemory_, "app.quarvenix.test.cosigner"};
  // Must stay declared below both keychains: members initialize in declaration order, and this one
  // uses the first and keeps a pointer to the second.
  FirewallKeys::Store store_ = [this] {
    FirewallKeys::Store store = FirewallKeys::Store::named("firewall", keychain_);
    store.cosignerKeychain = &cosignerKeychain_;
    return store;
  }();
  std::optional<FirewallKeys::Cosigner> cosigner_;
  std::shared_ptr<FirewallKeys::EVMKeeper> keeper_;

  static LocalChain* chain_;
  static Markets* markets_;
  static std::string* problem_;
};


}  // namespace qx::test::vault_chain
