#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/ProblemLog.h"
#include "Vault/DeployChain.h"
#include "Vault/VaultNetwork.h"

namespace qx {

/// Hexadecimal text as bytes, one leading "0x" (lower-case x only) dropped; none for an odd
/// number of digits or a pair that is not hexadecimal.
std::optional<std::vector<std::uint8_t>> bytesFromHex0x(std::string_view text);

/// The record of one trading vault: where it lives, who owns it, which keeper of this
/// machine acts for it, and the chain-specific addresses its client needs.
struct FirewallVault {
  /// The outside contracts the EVM client uses on a chain, "0x" hex addresses.
  struct EVMChain {
    std::string weth;
    std::string v2Factory;
    std::string v3Factory;
    std::string quoter;
    bool operator==(const EVMChain&) const = default;

    static const EVMChain& sepolia();
    static const EVMChain& baseSepolia();
    static const EVMChain& base();

    /// The four as bytes for the contract's creation; none when one does not read.
    std::optional<FirewallEVM::Chain> deployChain() const;
  };

  VaultNetwork network;
  std::string address;  ///< the id
  std::string owner;
  std::string keeper;
  Date createdAt = 0;
  std::optional<std::string> seed;   ///< Solana: hex of the seed bytes, when this system made the vault
  std::optional<std::string> table;  ///< Solana: the address lookup table, once made
  std::optional<EVMChain> evm;
  /// Solana: the base58 id of the vault program the vault is an account of, as it was deployed;
  /// none for a vault recorded before the id was kept, which is the built-in id's.
  std::optional<std::string> program = std::nullopt;

  const std::string& id() const { return address; }
  bool isSolana() const { return network.isSolana(); }

  bool operator==(const FirewallVault&) const = default;
};

/// The vault file's form: ISO 8601 dates with whole seconds; absent optionals left out,
/// null read as absent, unknown keys ignored. Throws DecodingError.
void to_json(nlohmann::json& j, const FirewallVault& vault);
void from_json(const nlohmann::json& j, FirewallVault& vault);

/// The trader's vault records in one JSON file, of which it is the one writer.
///
/// A file that is no list of records is set aside (and noted) before anything is written
/// over it. Records in the list that do not decode (a damaged one, a newer build's) are left
/// out of `all()` but kept as they are through every save and remove, so one bad record
/// never costs the others.
class FirewallStore {
 public:
  /// `problems` hears of a file set aside, as every store's problems are heard; none: the
  /// system log only.
  explicit FirewallStore(std::optional<std::filesystem::path> url = defaultURL(), const ProblemLog* problems = nullptr);

  /// "Quarvenix/firewall/vaults-v1.json" under the data folder.
  static std::optional<std::filesystem::path> defaultURL();

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// The records in file order; never fails (no file, an unreadable one: none).
  std::vector<FirewallVault> all() const;
  /// Sets a file that cannot be read aside at once (noted in the problem log) and gives
  /// the sentence for the trader; none when the file reads or is missing.
  std::optional<std::string> setAsideUnreadable() const;
  /// Puts the record last, in place of any with the same address (exact text). Throws
  /// FileError, or EncodingError for a record that cannot be written; the file is then as before.
  void save(const FirewallVault& vault) const;
  /// Drops every record with that address and writes the list, also when nothing changed.
  void remove(const std::string& id) const;

 private:
  std::optional<std::filesystem::path> url_;
  const ProblemLog* problems_ = nullptr;
};

}  // namespace qx
