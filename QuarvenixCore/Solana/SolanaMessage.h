#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// A message that cannot be written: a count or index beyond its field, or a key that is
/// not a 32-byte base58 key in a message meant for signing.
class WireError : public std::runtime_error {
 public:
  enum class Case { outOfRange, badKey };

  WireError(Case kind, const std::string& message) : std::runtime_error(message), case_(kind) {}
  Case kind() const { return case_; }

 private:
  Case case_;
};

/// A Solana transaction message in the legacy, version-0 or version-1 layout.
struct SolanaMessage {
  struct Header {
    int signers = 0;           ///< the first `signers` keys sign
    int readonlySigned = 0;    ///< read-only signers, counted from the end of the signer keys
    int readonlyUnsigned = 0;  ///< read-only static keys, counted from the end of `keys`
    bool operator==(const Header&) const = default;
  };

  struct Instruction {
    int program = 0;            ///< index into the full key list
    std::vector<int> accounts;  ///< indices into the full key list
    std::vector<std::uint8_t> data;
    bool operator==(const Instruction&) const = default;
  };

  struct Lookup {
    std::string table;          ///< the lookup-table account, base58
    std::vector<int> writable;  ///< indices into that table's addresses
    std::vector<int> readonly;
    bool operator==(const Lookup&) const = default;
  };

  /// Lookup-table address lists by table address.
  using Tables = std::map<std::string, std::vector<std::string>>;

  struct Decoded;

  std::optional<int> version;  ///< absent: legacy; 0 or 1: that layout
  Header header;
  std::vector<std::string> keys;  ///< static account keys in base58, wire order
  std::string blockhash;
  std::vector<Instruction> instructions;
  std::vector<Lookup> lookups;  ///< version 0 only
  std::uint32_t configMask = 0;            ///< version 1 only
  std::vector<std::uint8_t> configValues;  ///< version 1 only: 4 bytes per set mask bit

  bool operator==(const SolanaMessage&) const = default;

  /// The bytes of the layout `version` selects. Keys that are not 32-byte base58 keys are
  /// written as zeros; throws `WireError` for a count or index beyond its field.
  std::vector<std::uint8_t> encode() const;

  /// Throws `WireError` (badKey) unless every key, the blockhash and every written lookup
  /// table decode to exactly 32 bytes.
  void validateKeys() const;

  /// `encode` of a message checked with `validateKeys` first: the form for any message the
  /// system signs, so that a bad key never turns silently into the zero key.
  std::vector<std::uint8_t> encodeForSigning() const;

  /// The message at the start of the bytes and how many bytes it used; none for any short,
  /// malformed or inconsistent input. Never reads past the input and never throws on it.
  static std::optional<Decoded> decode(std::span<const std::uint8_t> bytes);

  /// The static keys, then every lookup's writable addresses, then every lookup's read-only
  /// addresses; none when a table is missing or an index falls outside it.
  std::optional<std::vector<std::string>> allKeys(const Tables& tables) const;

  /// Whether the account at an index of the full key list is writable.
  bool isWritable(int index) const;

  /// The fee payer: the first key.
  std::optional<std::string> payer() const;

  /// The version-1 priority fee in lamports, when both of its configuration values are set.
  std::optional<double> priorityLamports() const;

  /// The instructions in the shape of a parsed transaction fetched from a node, so that the
  /// order readers can read a request like a landed transaction; none when a key is missing.
  std::optional<nlohmann::json> asParsed(const Tables& tables) const;
};

struct SolanaMessage::Decoded {
  SolanaMessage message;
  std::size_t used = 0;
};

}  // namespace qx
