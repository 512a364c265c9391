#pragma once

// Wallet names: ".eth" names through the Ethereum name registry, ".sol" names through the
// Solana name service.

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qx {

class EVMSource;
class SolanaSource;
struct DataSources;

/// Why a name gave no address. The message is the text shown to the trader.
class NameError : public std::exception {
 public:
  enum class Case { unsupported, notFound, failed };

  NameError(Case kind, std::string message) : case_(kind), message_(std::move(message)) {}

  static NameError unsupported();
  /// "<name> has no address."
  static NameError ensNotFound(const std::string& name);
  /// "Vornacle couldn't find <name>."
  static NameError snsNotFound(const std::string& name);
  static NameError heldByProgram(const std::string& name);
  static NameError failed(std::string description) { return {Case::failed, std::move(description)}; }

  Case kind() const noexcept { return case_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Case case_;
  std::string message_;
};

namespace WalletName {

/// True when the lower-cased text ends in ".eth" or ".sol" (not trimmed first).
bool isName(std::string_view text);

/// The address a name points to: ".sol" names through the Solana reader, everything
/// else through the EVM reader. Throws NameError; a cancelled read throws the HTTP layer's
/// cancellation unchanged.
std::string resolve(std::string_view name, const DataSources& sources, std::stop_token stop = {});

/// Trimmed and lower-cased; every dot-separated label non-empty and made of a-z, 0-9 and
/// "-". Throws NameError::unsupported otherwise.
std::string normalize(std::string_view name);

}  // namespace WalletName

namespace ENS {

inline constexpr std::string_view registry = "0x00000000000C2E074eC69A0dFb2997BA6C7d2e1e";
inline constexpr std::string_view resolverSelector = "0x0178b8bf";
inline constexpr std::string_view addressSelector = "0x3b3b57de";

/// The name's node (EIP-137 namehash) as 64 lowercase hex digits.
std::string namehash(std::string_view normalizedName);

/// The address in the last 20 bytes of a 32-byte reply word; none when the reply is short,
/// not hex, or the address is zero.
std::optional<std::string> addressInWord(std::string_view reply);

/// The "0x" address (lowercase) the name points to on Ethereum mainnet.
std::string resolve(std::string_view name, const EVMSource& source, std::stop_token stop = {});

}  // namespace ENS

namespace SNS {

inline constexpr std::string_view program = "namesLPneVptA9Z5rqUDD9tMTWEJwofgaYwp8cawRkX";
inline constexpr std::string_view solParent = "58PwtjSDuFHuUkYjH9BYnnQKHfwo9reZhC2zMJv9JPkx";
inline constexpr std::string_view hashPrefix = "SPL Name Service";

/// The name account of one ".sol" label (the label without ".sol").
std::array<std::uint8_t, 32> nameAccount(std::string_view label);

/// The base58 wallet that holds the name.
std::string resolve(std::string_view name, const SolanaSource& source, std::stop_token stop = {});

}  // namespace SNS
}  // namespace qx
