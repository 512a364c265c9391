/*
 * Encodes the byte strings exchanged with the vault contract: calls with a selector, bare argument
 * words, and the contract's deployment data. Calls go through one helper that hashes a signature
 * text and appends words the ABI functions have already laid out. The text and the word order must
 * agree with the contract, as nothing here compares them. The last functions derive addresses from
 * Keccak hashes.
 */
#include "VaultEVM/FirewallEVM.h"

#include <string>

#include "Foundation/Bundle.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Sources/CallData.h"
#include "VaultEVM/RLP.h"

namespace qx::FirewallEVM {
namespace {

void append(Bytes& out, ByteView part) { out.insert(out.end(), part.begin(), part.end()); }

// Words are joined as they come, so each part must already be a whole number of 32-byte words. The
// views may point at temporaries in the caller's argument list, since those live until the call
// has returned.
Bytes call(std::string_view signature, std::initializer_list<ByteView> words = {}) {
  auto head = selector(signature);
  Bytes out(head.begin(), head.end());
  for (ByteView word : words) append(out, word);
  return out;
}

Bytes kindCall(std::string_view signature, FirewallKind kind) {
  return call(signature, {ABI::uintWord(rawValue(kind))});
}

}  // namespace

// The text must be in canonical form, with full type names, no spaces and tuples in parentheses,
// because one different character gives a different selector.
std::array<std::uint8_t, 4> selector(std::string_view signature) {
  auto digest = Keccak::hash256(signature);
  return {digest[0], digest[1], digest[2], digest[3]};
}

// A tuple of fixed-size members is encoded in place without an offset, so abiWords has to supply
// the six values in the order of the signature.
Bytes tighten(const FirewallLimits& limits) {
  return call("tighten((uint128,uint128,uint32,uint32,uint32,uint16))", {limits.abiWords()});
}

Bytes queue(FirewallKind kind, ByteView detail) {
  // The bytes argument is dynamic, so its head slot holds an offset counted from the start of the
  // arguments. Two head words of 32 bytes put the data at 64.
  return call("queue(uint8,bytes)", {ABI::uintWord(rawValue(kind)), ABI::uintWord(64), ABI::dynamicBytes(detail)});
}

Bytes pause(std::uint64_t until) { return call("pause(uint64)", {ABI::uintWord(until)}); }
Bytes execute(FirewallKind kind) { return kindCall("execute(uint8)", kind); }
Bytes pending(FirewallKind kind) { return kindCall("pending(uint8)", kind); }
Bytes cancel(FirewallKind kind) { return kindCall("cancel(uint8)", kind); }
Bytes raiseDelay(std::uint64_t seconds) { return call("raiseDelay(uint64)", {ABI::uintWord(seconds)}); }

// Calls without arguments never change, so they are built once and returned by reference; the same
// holds for the reads below.
const Bytes& revokeKeeper() {
  static const Bytes data = call("revokeKeeper()");
  return data;
}
const Bytes& revokeCosigner() {
  static const Bytes data = call("revokeCosigner()");
  return data;
}

// The attestation's nine members are all fixed-size and sit in place, in the order of the tuple.
// The 64-byte signature follows as two words, its first half and its last half.
Bytes buy(const Attestation& a, const std::array<std::uint8_t, 64>& signature) {
  ByteView whole(signature);
  return call("buy((address,uint8,address,uint256,uint256,uint64,uint64,bytes32,bytes32),bytes32,bytes32)",
              {ABI::padWord(a.token), ABI::uintWord(rawValue(a.venue)), ABI::padWord(a.pool), ABI::uintWord(a.maxIn),
               ABI::uintWord(a.minOut), ABI::uintWord(a.expiry), ABI::uintWord(a.nonce), a.policyHash, a.commit,
               whole.first(32), whole.last(32)});
}

Bytes exit(ByteView token, Attestation::Venue venue, ByteView pool, UInt128 amount, UInt128 minOut) {
  return call("exit(address,uint8,address,uint256,uint256)",
              {ABI::padWord(token), ABI::uintWord(rawValue(venue)), ABI::padWord(pool), ABI::uintWord(amount),
               ABI::uintWord(minOut)});
}

Bytes mark(ByteView token) { return call("mark(address)", {ABI::padWord(token)}); }

Bytes markedAt(ByteView token, bool byOwner) {
  return call("markedAt(address,bool)", {ABI::padWord(token), ABI::uintWord(byOwner ? 1 : 0)});
}

Bytes exitValue(ByteView token, UInt128 amount, bool byOwner) {
  return call("exitValue(address,uint256,bool)",
              {ABI::padWord(token), ABI::uintWord(amount), ABI::uintWord(byOwner ? 1 : 0)});
}

Bytes spotValue(Attestation::Venue venue, ByteView pool, ByteView token, UInt128 amount) {
  return call("spotValue(uint8,address,address,uint256)",
              {ABI::uintWord(rawValue(venue)), ABI::padWord(pool), ABI::padWord(token), ABI::uintWord(amount)});
}

const Bytes& policyHash() {
  static const Bytes data = call("policyHash()");
  return data;
}
const Bytes& limits() {
  static const Bytes data = call("limits()");
  return data;
}
const Bytes& pausedUntil() {
  static const Bytes data = call("pausedUntil()");
  return data;
}
const Bytes& keeperRead() {
  static const Bytes data = call("keeper()");
  return data;
}
const Bytes& delayRead() {
  static const Bytes data = call("delay()");
  return data;
}
const Bytes& openCount() {
  static const Bytes data = call("openCount()");
  return data;
}

// From here to unpause the results are bare words without a selector, so they are not calls in
// themselves.
Bytes policy(std::span<const std::uint8_t, 32> hash, const FirewallLimits& limits) {
  return ABI::joined({hash, limits.abiWords()});
}
Bytes cosigner(std::span<const std::uint8_t, 32> x, std::span<const std::uint8_t, 32> y) { return ABI::joined({x, y}); }
Bytes keeper(ByteView address) { return ABI::padWord(address); }
Bytes delay(std::uint64_t seconds) { return ABI::uintWord(seconds); }
Bytes withdraw(ByteView asset, UInt128 amount) { return ABI::joined({ABI::padWord(asset), ABI::uintWord(amount)}); }
Bytes unpause(std::uint64_t until) { return ABI::uintWord(until); }

// Blank text gives none. Surrounding white space is trimmed, but space inside the text is kept and
// passed on to the hexadecimal reader.
std::optional<Bytes> creationCodeFromText(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(space) - first + 1);
  std::string digits;
  digits.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "0x" is dropped wherever it stands, not only in front: "0x60800x40" becomes "608040". Only
    // the lower-case x is recognised.
    if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
      ++i;
      continue;
    }
    digits.push_back(text[i]);
  }
  return bytesFromHex(digits);
}

std::optional<Bytes> creationCode() {
  // An absent resource reads as empty text: no creation code, never empty code.
  return creationCodeFromText(coreResource("QuarvenixVault", "bin"));
}

// Constructor arguments follow the creation code directly, with no selector. All are fixed-size,
// so the layout is plain words in constructor order, and swapping two addresses would still encode
// without an error.
std::optional<Bytes> deploy(ByteView owner, const Chain& chain, ByteView keeper,
                            std::span<const std::uint8_t, 32> cosignerX, std::span<const std::uint8_t, 32> cosignerY,
                            std::span<const std::uint8_t, 32> policyHash, const FirewallLimits& limits,
                            std::uint64_t delay) {
  auto code = creationCode();
  if (!code) return std::nullopt;
  Bytes out = std::move(*code);
  for (ByteView party : {owner, ByteView(chain.weth), ByteView(chain.v2Factory), ByteView(chain.v3Factory),
                         ByteView(chain.quoter), keeper})
    append(out, ABI::padWord(party));
  append(out, cosignerX);
  append(out, cosignerY);
  append(out, policyHash);
  append(out, limits.abiWords());
  append(out, ABI::uintWord(delay));
  return out;
}

// The address a plain contract creation gets: the last 20 bytes of the hash over the RLP list of
// sender and nonce. The nonce must be the one the creating transaction uses, or the result names
// another address.
std::array<std::uint8_t, 20> createdAddress(ByteView sender, std::uint64_t nonce) {
  auto digest = Keccak::hash256(RLP::list({RLP::bytes(sender), RLP::uint(nonce)}).encoded());
  std::array<std::uint8_t, 20> out{};
  std::copy(digest.end() - 20, digest.end(), out.begin());
  return out;
}

std::array<std::uint8_t, 20> address(ByteView publicKey) {
  // A 65-byte uncompressed key starts with a format byte that is not part of the hash; a 64-byte
  // key is taken whole. Other lengths are hashed as they are, so a compressed key would not give
  // its account's address.
  if (publicKey.size() == 65) publicKey = publicKey.subspan(1);
  auto digest = Keccak::hash256(publicKey);
  std::array<std::uint8_t, 20> out{};
  std::copy(digest.end() - 20, digest.end(), out.begin());
  return out;
}

}  // namespace qx::FirewallEVM
