/*
 * Turns a wallet name into an address by asking a chain reader, and words the failures for the
 * trader. WalletName::resolve picks the service by suffix, and each service normalizes the name
 * before hashing it, since the hash decides which record is read. ENS takes two contract calls,
 * first for the resolver and then for the address; SNS derives one account and reads its owner.
 * Failed reads become NameError, except cancellations, which pass through unchanged.
 */
#include "DataSources/NameLookup.h"
#include "Foundation/Hex.h"

#include <algorithm>
#include <vector>

#include <openssl/sha.h>

#include "DataSources/DataSources.h"
#include "Foundation/Http.h"
#include "Foundation/Keccak.h"
#include "Foundation/L10n.h"
#include "Foundation/Network.h"
#include "Foundation/TextTrim.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMSource.h"

namespace qx {
namespace {

// Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are, so normalize() can still reject them.
std::string asciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The pieces are views into `text`, which must outlive them. With `keepEmpty`, "a..eth" gives "a",
// "" and "eth", and empty text gives one empty piece; without it the empty pieces are dropped.
std::vector<std::string_view> split(std::string_view text, bool keepEmpty) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return pieces;
}

// Cancellation is known by the transport failure, so the resolvers can rethrow it rather than show
// it as a failed lookup.
bool isCancellationError(const std::exception& error) {
  const auto* transport = dynamic_cast<const TransportError*>(&error);
  return transport && transport->failure() == TransportFailure::cancelled;
}

std::string hexOf(const Keccak::Digest& digest) { return hexLower(digest); }

}  // namespace

NameError NameError::unsupported() {
  return {Case::unsupported, L10n("Vornacle can't use names with special characters. Paste the address instead.")};
}

NameError NameError::ensNotFound(const std::string& name) {
  // Translator: The placeholder is a wallet name such as alice.eth
  return {Case::notFound, L10n("%@ has no address.", {name})};
}

NameError NameError::snsNotFound(const std::string& name) {
  // Translator: The placeholder is a wallet name such as alice.sol
  return {Case::notFound, L10n("Vornacle couldn't find %@.", {name})};
}

NameError NameError::heldByProgram(const std::string& name) {
  // Translator: The placeholder is a wallet name such as alice.sol
  return {Case::failed, L10n("%@ is held by a program, not a wallet (often from a marketplace listing). Paste the "
                             "wallet address instead.",
                             {name})};
}

// ---- WalletName ----------------------------------------------------------------------

bool WalletName::isName(std::string_view text) {
  const std::string lower = asciiLowered(text);
  return lower.ends_with(".eth") || lower.ends_with(".sol");
}

std::string WalletName::normalize(std::string_view name) {
  // Names pasted from web pages often end in a no-break space.
  const std::string lower = asciiLowered(trimWhitespace(name));
  for (const auto label : split(lower, true)) {
    if (label.empty()) throw NameError::unsupported();
    for (const char c : label) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!allowed) throw NameError::unsupported();
    }
  }
  return lower;
}

std::string WalletName::resolve(std::string_view name, const DataSources& sources, std::stop_token stop) {
  if (asciiLowered(name).ends_with(".sol")) return SNS::resolve(name, sources.solana, std::move(stop));
  return ENS::resolve(name, sources.evm, std::move(stop));
}

// ---- ENS -----------------------------------------------------------------------------

std::string ENS::namehash(std::string_view normalizedName) {
  Keccak::Digest node{};
  if (!normalizedName.empty()) {
    const auto labels = split(normalizedName, true);
    // Labels are folded in from the right: for "alice.eth" the node is first hash(32 zero bytes +
    // hash("eth")), then hash(that node + hash("alice")). Another order would give the node of
    // another name.
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
      const auto labelHash = Keccak::hash256(*label);
      std::array<std::uint8_t, 64> joined{};
      std::copy(node.begin(), node.end(), joined.begin());
      std::copy(labelHash.begin(), labelHash.end(), joined.begin() + 32);
      node = Keccak::hash256(std::span<const std::uint8_t>(joined));
    }
  }
  return hexOf(node);
}

std::optional<std::string> ENS::addressInWord(std::string_view reply) {
  if (reply.starts_with("0x")) reply.remove_prefix(2);
  if (reply.size() < 64) return std::nullopt;
  const auto word = reply.substr(0, 64);
  const bool hex = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!hex) return std::nullopt;
  // A word is 64 hex digits and the address is the last 40, so the first 24 are skipped, whatever
  // digits they hold.
  const auto address = word.substr(24);
  if (address.find_first_not_of('0') == std::string_view::npos) return std::nullopt;
  return "0x" + asciiLowered(address);
}

std::string ENS::resolve(std::string_view name, const EVMSource& source, std::stop_token stop) {
  const std::string normalized = WalletName::normalize(name);
  const std::string node = namehash(normalized);
  const Network ethereum = Network::ethereum();

  std::string resolverReply;
  try {
    // The call data is the 4-byte selector followed by the 32-byte node, which namehash() returns
    // without "0x" so that it can be appended directly.
    resolverReply = source.ethCall(std::string(registry), std::string(resolverSelector) + node, ethereum, stop);
  } catch (const std::exception& error) {
    if (isCancellationError(error)) throw;
    throw NameError::failed(error.what());
  }
  const auto resolver = addressInWord(resolverReply);
  // A short or all-zero reply names no resolver, so there is no contract to ask in the second
  // step.
  if (!resolver) throw NameError::ensNotFound(normalized);

  std::string addressReply;
  try {
    addressReply = source.ethCall(*resolver, std::string(addressSelector) + node, ethereum, stop);
  } catch (const std::exception& error) {
    if (isCancellationError(error)) throw;
    // A resolver that rejects the lookup has no address for the name.
    if (asciiLowered(error.what()).find("revert") != std::string::npos) throw NameError::ensNotFound(normalized);
    throw NameError::failed(error.what());
  }
  const auto address = addressInWord(addressReply);
  if (!address) throw NameError::ensNotFound(normalized);
  return *address;
}

// ---- SNS -----------------------------------------------------------------------------

std::array<std::uint8_t, 32> SNS::nameAccount(std::string_view label) {
  // The hash covers the prefix and the bare label, joined with no separator; for "alice.sol" only
  // "alice" is hashed, and the parent account stands for ".sol".
  std::string hashed(hashPrefix);
  hashed.append(label);
  std::vector<std::uint8_t> hash(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(hashed.data()), hashed.size(), hash.data());

  static const std::vector<std::uint8_t> parent = *SolanaKey::base58Decode(solParent);
  static const std::vector<std::uint8_t> programID = *SolanaKey::base58Decode(program);
  // The order of the seeds decides the derived address: name hash, 32 zero bytes, then the ".sol"
  // parent.
  const std::vector<std::vector<std::uint8_t>> seeds = {hash, std::vector<std::uint8_t>(32, 0), parent};
  return SolanaKey::findProgramAddress(seeds, programID);
}

std::string SNS::resolve(std::string_view name, const SolanaSource& source, std::stop_token stop) {
  const std::string normalized = WalletName::normalize(name);
  const auto pieces = split(normalized, false);
  // Only one label before ".sol" is accepted, so "pay.alice.sol", with three pieces, is
  // unsupported.
  if (pieces.size() != 2 || pieces[1] != "sol") throw NameError::unsupported();

  const auto account = nameAccount(pieces[0]);
  std::optional<SolanaSource::AccountInfo> info;
  try {
    info = source.accountInfo(SolanaKey::base58Encode(account), std::move(stop));
  } catch (const std::exception& error) {
    if (isCancellationError(error)) throw;
    throw NameError::failed(error.what());
  }
  // The size check must come before the span below, which reads bytes 32 to 63 of the data.
  if (!info || info->owner != program || info->data.size() < 64) throw NameError::snsNotFound(normalized);

  // The name record's owner sits at bytes 32 to 63.
  const std::span<const std::uint8_t> holder(info->data.data() + 32, 32);
  // A program-derived address lies off the curve and has no private key, so such an owner can't be
  // returned as a wallet.
  if (!SolanaKey::isOnCurve(holder)) throw NameError::heldByProgram(normalized);
  return SolanaKey::base58Encode(holder);
}

}  // namespace qx
