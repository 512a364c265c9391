#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Keychain.h"
#include "Vault/Attestation.h"
#include "VaultEVM/FirewallEVMSigner.h"
#include "VaultSolana/FirewallSolanaSigner.h"

/// The keys with which this computer acts on a vault: the Solana and EVM keepers, which sign
/// the vault's transactions, and the co-signer, which signs every buy's attestation. The vault
/// code gets the keepers only as signers and the co-signer only as a co-signing operation.
namespace qx::FirewallKeys {

/// A key that cannot be used. `what()` names the case and the key, never its bytes.
class Failure : public std::exception {
 public:
  enum class Case { unreadable, noSecureEnclave, notStored, noPresenceCheck };

  /// The stored bytes are not a key of their kind, or the item cannot be read.
  static Failure unreadable(std::string key) { return {Case::unreadable, std::move(key)}; }
  /// No place apart from the keepers can hold the co-signer.
  static Failure noSecureEnclave() { return {Case::noSecureEnclave, {}}; }
  /// A new key could not be written, or did not read back as written; nothing counts as kept.
  static Failure notStored(std::string key) { return {Case::notStored, std::move(key)}; }
  /// A co-signer that asks for presence was asked of a store that cannot check it.
  static Failure noPresenceCheck() { return {Case::noPresenceCheck, {}}; }

  Case kind() const { return case_; }
  /// "co-signer", "Solana keeper" or "EVM keeper"; empty for noSecureEnclave.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return description_.c_str(); }
  bool operator==(const Failure& other) const { return case_ == other.case_ && text_ == other.text_; }

 private:
  Failure(Case kind, std::string text);
  Case case_;
  std::string text_;
  std::string description_;
};

/// Asks the person at the computer to confirm a co-signature; false when they do not.
using PresenceCheck = std::function<bool()>;

/// Where a set of keys is kept.
///
/// The keepers live in the secret store, or as files of their own in a folder (0700, each
/// file created exclusively with 0600). The co-signer never lives in a plain file: it is kept
/// apart in the secret store, and a store without one has no place for it.
struct Store {
  std::string prefix = "firewall";
  std::optional<std::filesystem::path> folder;
  /// The secret store of the keepers (without a folder) and of the co-signer, unless the
  /// co-signer has one of its own.
  const Keychain* keychain = nullptr;
  /// A secret store of the co-signer's own, locked apart from the keepers' (a collection of
  /// its own in the Secret Service); none keeps the co-signer in `keychain`.
  const Keychain* cosignerKeychain = nullptr;
  /// The check behind a co-signer made to ask for presence; without one, no such co-signer
  /// can be made.
  PresenceCheck presence;

  /// Keys in the secret store under the prefix.
  static Store named(std::string prefix, const Keychain& keychain = Keychain::standard());
  /// Keepers as files in the folder; the co-signer in `cosignerKeychain`, when given.
  static Store inFolder(std::filesystem::path folder, const Keychain* cosignerKeychain = nullptr);
  /// The application's store: "firewall" in the program's secret store, the co-signer in a
  /// collection of its own ("Vornacle co-signer"), which the desktop locks and unlocks
  /// apart from the default one; made once.
  static const Store& app();

  std::string cosignerItem() const { return prefix + ".cosigner"; }
  /// Where the co-signer lives.
  const Keychain* cosignerStore() const { return cosignerKeychain ? cosignerKeychain : keychain; }
  /// Whether one unlocked store cannot give the keepers and the co-signer together: the
  /// keepers are files, or the co-signer has a store of its own. A co-signer that does not
  /// ask for presence is made only then, or it would be no second factor.
  bool cosignerApart() const { return folder.has_value() || (cosignerKeychain && cosignerKeychain != keychain); }
  std::string solanaKeeperItem() const { return prefix + ".keeper.solana"; }
  std::string evmKeeperItem() const { return prefix + ".keeper.evm"; }

  /// Removes the three items; missing items and failures are ignored.
  void forget() const;
};

/// The EVM keeper key: a valid secp256k1 private key, wiped from memory when dropped.
class EVMKeeper final : public FirewallEVMSigner {
 public:
  /// Throws std::invalid_argument when the bytes are no valid secp256k1 private key.
  explicit EVMKeeper(std::span<const std::uint8_t, 32> raw);
  ~EVMKeeper() override;
  EVMKeeper(const EVMKeeper& other);
  EVMKeeper& operator=(const EVMKeeper& other);

  struct Signature {
    std::uint8_t yParity = 0;
    std::array<std::uint8_t, 32> r{};
    std::array<std::uint8_t, 32> s{};
  };
  /// A recoverable signature of the 32-byte hash itself, s in the lower half. Throws
  /// std::invalid_argument for a hash of another length.
  Signature sign(std::span<const std::uint8_t> hash) const;

  std::array<std::uint8_t, 20> address() const override;
  std::vector<std::uint8_t> sign(const EIP1559& transaction) const override;

 private:
  std::array<std::uint8_t, 32> raw_{};
};

/// The co-signer key with its stored form.
class Cosigner {
 public:
  /// The public key's compressed form: 0x02 or 0x03 by the parity of y, then x.
  std::array<std::uint8_t, 33> compressed() const;
  /// The public key's coordinates, big-endian: what an EVM vault holds.
  std::pair<std::array<std::uint8_t, 32>, std::array<std::uint8_t, 32>> coordinates() const;
  /// Whether each co-signature asks for the person's presence.
  bool asksPresence() const { return asksPresence_; }

  /// Made by the store's reads from a stored form they checked.
  Cosigner(std::vector<std::uint8_t> publicKey, std::shared_ptr<const std::vector<std::uint8_t>> blob, bool asksPresence,
           PresenceCheck presence)
      : publicKey_(std::move(publicKey)), blob_(std::move(blob)), asksPresence_(asksPresence), presence_(std::move(presence)) {}

 private:
  friend std::function<Cosign::Signature(std::span<const std::uint8_t>)> cosign(const Cosigner& key);

  std::vector<std::uint8_t> publicKey_;  ///< uncompressed, 65 bytes
  std::shared_ptr<const std::vector<std::uint8_t>> blob_;  ///< wiped when the last holder drops it
  bool asksPresence_ = false;
  PresenceCheck presence_;
};

/// The co-signer kept in the store; none when there is none (or the store has no place for
/// one). A co-signer an earlier build kept beside the keepers is moved into the store of its
/// own once, and only ever used from there. Throws Failure::unreadable("co-signer") when the
/// item cannot be read or is no key, Failure::notStored("co-signer") when the move fails.
std::optional<Cosigner> cosigner(const Store& store);
/// A new co-signer in place of any earlier one. Throws Failure::noSecureEnclave when the
/// store has no place apart for it, Failure::noPresenceCheck when `touchID` asks for
/// presence the store cannot check, Failure::notStored when it does not read back as written.
Cosigner makeCosigner(bool touchID, const Store& store);
/// The co-signing operation: it holds only the stored form, rebuilds the key for each call,
/// asks for presence when the key was made so, and signs SHA-256 of the bytes (64 bytes, r
/// then s, low s). Throws std::runtime_error when presence is refused or the key cannot sign.
std::function<Cosign::Signature(std::span<const std::uint8_t>)> cosign(const Cosigner& key);

/// The Solana keeper, made and kept when there is none. Throws Failure: unreadable("Solana
/// keeper") for an item that cannot be read or is no key (the item is left as it is);
/// notStored when a new key could not be kept.
std::unique_ptr<Ed25519Signer> solanaKeeper(const Store& store);
/// The EVM keeper, made and kept when there is none; throws as `solanaKeeper` does.
EVMKeeper evmKeeper(const Store& store);

}  // namespace qx::FirewallKeys
