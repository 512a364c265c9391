/*
 * Turns a buy authorisation into the digest each chain's vault expects, and holds the P-256 keys
 * and signatures used for co-signing. For EVM, the struct hash and the domain separator are hashed
 * together with Keccak; for Solana, the fields are packed into one message and hashed with
 * SHA-256. Field order and widths are part of both digests, so changing either one invalidates
 * signatures made over them. Keys are generated or rebuilt from a scalar, and signing borrows
 * their OpenSSL handle to give a raw signature with a low s. Unusable input gives an empty result,
 * while OpenSSL failures in generating, reading or signing with a key throw.
 */
#include "Vault/Attestation.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <stdexcept>

#include "Foundation/Keccak.h"
#include "Sources/CallData.h"

namespace qx {
namespace {

using Word32 = std::array<std::uint8_t, 32>;

void appendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendLittle64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // The lowest byte goes first: 258 (0x0102) becomes 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// The order of P-256 and its half, rounded down, big-endian.
const Word32& p256Order() {
  static const Word32 order{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                            0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  return order;
}

const Word32& p256HalfOrder() {
  static const Word32 half = [] {
    Word32 out{};
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
      unsigned byte = p256Order()[i];
      // Shifts the whole number right by one bit, each byte's lowest bit becoming the top bit of
      // the next. The order ends in 25 51; 0x25 is odd, so the last byte is 0x80 | 0x28 = 0xA8.
      out[i] = static_cast<std::uint8_t>((carry << 7) | (byte >> 1));
      carry = byte & 1;
    }
    return out;
  }();
  return half;
}

}  // namespace

std::optional<Attestation::Venue> venue(std::uint8_t raw) {
  // The raw values have gaps, so the list is searched instead of casting: 2 gives uniswapV3, 3
  // gives none. A venue left out of kAllVenues would not be recognised here.
  for (Attestation::Venue candidate : kAllVenues)
    if (rawValue(candidate) == raw) return candidate;
  return std::nullopt;
}

std::array<std::uint8_t, 32> Attestation::domainSeparator(std::string_view name, std::string_view version,
                                                          std::uint64_t chainId, std::span<const std::uint8_t> vault) {
  std::vector<std::uint8_t> body;
  // The type text is hashed byte for byte, so even a changed space gives another separator.
  // EIP-712 encodes strings by their hash, hence the hashed name and version. The chain id and
  // vault address tie a signature to one vault on one chain.
  appendBytes(body, Keccak::hash256("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)"));
  appendBytes(body, Keccak::hash256(name));
  appendBytes(body, Keccak::hash256(version));
  appendBytes(body, ABI::uintWord(chainId));
  appendBytes(body, ABI::padWord(vault));
  return Keccak::hash256(body);
}

std::array<std::uint8_t, 32> Attestation::structHash() const {
  std::vector<std::uint8_t> body;
  // The words below must follow the order of this type text. EIP-712 gives each field a full
  // 32-byte word, even the uint8 venue; policyHash and commit already have that size and go in as
  // they are.
  appendBytes(body, Keccak::hash256("Attestation(address token,uint8 venue,address pool,uint256 maxIn,uint256 minOut,"
                                    "uint64 expiry,uint64 nonce,bytes32 policyHash,bytes32 commit)"));
  appendBytes(body, ABI::padWord(token));
  appendBytes(body, ABI::uintWord(rawValue(venue)));
  appendBytes(body, ABI::padWord(pool));
  appendBytes(body, ABI::uintWord(maxIn));
  appendBytes(body, ABI::uintWord(minOut));
  appendBytes(body, ABI::uintWord(expiry));
  appendBytes(body, ABI::uintWord(nonce));
  appendBytes(body, policyHash);
  appendBytes(body, commit);
  return Keccak::hash256(body);
}

std::array<std::uint8_t, 32> Attestation::evmDigest(std::uint64_t chainId, std::span<const std::uint8_t> vault) const {
  // 0x19 0x01 is the EIP-712 prefix for typed data. With the two 32-byte hashes, 66 bytes are
  // hashed.
  std::vector<std::uint8_t> body{0x19, 0x01};
  appendBytes(body, domainSeparator(domainName, domainVersion, chainId, vault));
  appendBytes(body, structHash());
  return Keccak::hash256(body);
}

std::optional<std::array<std::uint8_t, 32>> Attestation::solanaDigest(std::span<const std::uint8_t> program,
                                                                      std::span<const std::uint8_t> config,
                                                                      std::span<const std::uint8_t> genesis) const {
  constexpr UInt128 limit = UInt128{1} << 64;
  // The message holds each amount in 8 bytes, and the casts below would silently drop higher bits.
  // 2^64 − 1 still passes; 2^64 is refused.
  if (maxIn >= limit || minOut >= limit) return std::nullopt;
  // The fields are joined without lengths or separators, so the caller must pass program, config,
  // genesis, token and pool at their fixed widths. Otherwise bytes could shift from one field to
  // the next and give the same message.
  std::vector<std::uint8_t> message(solanaPrefix.begin(), solanaPrefix.end());
  appendBytes(message, program);
  appendBytes(message, config);
  appendBytes(message, genesis);
  appendBytes(message, token);
  message.push_back(rawValue(venue));
  appendBytes(message, pool);
  appendLittle64(message, static_cast<std::uint64_t>(maxIn));
  appendLittle64(message, static_cast<std::uint64_t>(minOut));
  appendLittle64(message, expiry);
  appendLittle64(message, nonce);
  appendBytes(message, policyHash);
  appendBytes(message, commit);
  std::array<std::uint8_t, 32> digest{};
  SHA256(message.data(), message.size(), digest.data());
  return digest;
}

P256SigningKey P256SigningKey::generate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("A P-256 key could not be made.");
  // The new object takes ownership of the key and frees it in its destructor.
  return P256SigningKey(key);
}

std::optional<P256SigningKey> P256SigningKey::fromScalar(std::span<const std::uint8_t, 32> scalar) {
  // 0 < d < n, compared as big-endian numbers of the same length.
  const Word32& order = p256Order();
  bool zero = std::all_of(scalar.begin(), scalar.end(), [](std::uint8_t b) { return b == 0; });
  if (zero || !std::lexicographical_compare(scalar.begin(), scalar.end(), order.begin(), order.end())) return std::nullopt;

  // BN_clear_free wipes the private scalar as it frees it, on the early returns too.
  std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> d(BN_bin2bn(scalar.data(), 32, nullptr), BN_clear_free);
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                           EC_GROUP_free);
  if (!d || !group) return std::nullopt;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  std::vector<std::uint8_t> pub(65);
  // Computes the public point as d times the curve's generator; the null arguments leave out a
  // second term. The uncompressed form takes 1 + 32 + 32 = 65 bytes.
  if (!point || EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(), pub.size(), nullptr) != 65)
    return std::nullopt;

  // The builder keeps pointers to d and pub without copying them, so both must live until
  // OSSL_PARAM_BLD_to_param has run.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()) != 1)
    return std::nullopt;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                 OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                      EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
    return std::nullopt;
  return P256SigningKey(key);
}

void P256SigningKey::exportScalar(std::span<std::uint8_t, 32> out) const {
  BIGNUM* d = nullptr;
  // With d null, OpenSSL allocates the number and this function must free it.
  if (EVP_PKEY_get_bn_param(static_cast<EVP_PKEY*>(key_), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1 || !d)
    throw std::runtime_error("The P-256 key could not be kept.");
  // Pads on the left to 32 bytes, so a small scalar keeps its leading zeros: 1 becomes 31 zero
  // bytes and 01. The result is checked only after d is wiped and freed, so the throw leaves no
  // copy of it behind.
  int written = BN_bn2binpad(d, out.data(), 32);
  BN_clear_free(d);
  if (written != 32) throw std::runtime_error("The P-256 key could not be kept.");
}

P256SigningKey::~P256SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }
// The source is left with null, which EVP_PKEY_free ignores, so the key is freed once.
P256SigningKey::P256SigningKey(P256SigningKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
P256SigningKey& P256SigningKey::operator=(P256SigningKey&& other) noexcept {
  // Without this test, moving a key onto itself would free it and then keep the freed pointer.
  if (this != &other) {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

std::vector<std::uint8_t> P256SigningKey::publicKey() const {
  std::vector<std::uint8_t> out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(static_cast<EVP_PKEY*>(key_), OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(),
                                      &length) != 1)
    throw std::runtime_error("The P-256 public key could not be read.");
  out.resize(length);
  return out;
}

std::optional<std::vector<std::uint8_t>> p256Coordinates(std::span<const std::uint8_t> compressed) {
  if (compressed.size() != 33 || (compressed[0] != 0x02 && compressed[0] != 0x03)) return std::nullopt;
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
  if (!group) return std::nullopt;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  // Decoding solves the curve equation for Y, and the prefix picks the even (0x02) or odd (0x03)
  // root. It fails when no point has this X, so 33 bytes with a valid prefix can still give none.
  if (!point || EC_POINT_oct2point(group.get(), point.get(), compressed.data(), compressed.size(), nullptr) != 1)
    return std::nullopt;
  std::vector<std::uint8_t> full(65);
  if (EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, full.data(), full.size(), nullptr) != 65)
    return std::nullopt;
  // Drops the leading 0x04, leaving the 64 bytes of X and Y.
  return std::vector<std::uint8_t>(full.begin() + 1, full.end());
}

namespace Cosign {

Signature sign(std::span<const std::uint8_t> data, const P256SigningKey& key) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  auto* pkey = static_cast<EVP_PKEY*>(key.handle());
  // The data is hashed with SHA-256 inside this call, so a digest passed as data is hashed once
  // more. The first EVP_DigestSign has no buffer and only asks for the largest signature size.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1)
    throw std::runtime_error("The P-256 key could not sign.");
  std::vector<std::uint8_t> der(length);
  if (EVP_DigestSign(context.get(), der.data(), &length, data.data(), data.size()) != 1)
    throw std::runtime_error("The P-256 key could not sign.");
  const unsigned char* cursor = der.data();
  // The DER form varies in length, and the second call has set length to the bytes really written,
  // so length is used here and not der.size().
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> parsed(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)),
                                                              ECDSA_SIG_free);
  if (!parsed) throw std::runtime_error("The P-256 signature could not be read.");
  Signature raw{};
  // DER drops leading zeros, so r and s are each padded back to 32 bytes, at offsets 0 and 32.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(parsed.get()), raw.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(parsed.get()), raw.data() + 32, 32) != 32)
    throw std::runtime_error("The P-256 signature could not be read.");
  // ECDSA accepts both s and n − s, and OpenSSL may return either, so the result is brought to the
  // lower one.
  return lowS(raw);
}

Signature lowS(const Signature& signature) {
  std::span<const std::uint8_t> s(signature.data() + 32, 32);
  const Word32& half = p256HalfOrder();
  // The comparison is strict, so s equal to the rounded-down half is kept. Because n is odd, any
  // replaced s lands at or below that half, and a second call changes nothing.
  if (!std::lexicographical_compare(half.begin(), half.end(), s.begin(), s.end())) return signature;  // s ≤ n/2
  Signature out = signature;
  const Word32& order = p256Order();
  int borrow = 0;
  // Subtracts from the last byte up, borrowing as on paper: n ends in 0x51, so an s ending in 0x60
  // gives −15, stored as 241 with a borrow of 1. s must be below n, or the final borrow would be
  // lost. r stays as it was.
  for (int i = 31; i >= 0; --i) {
    int difference = int(order[static_cast<std::size_t>(i)]) - int(s[static_cast<std::size_t>(i)]) - borrow;
    borrow = difference < 0 ? 1 : 0;
    out[32 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(difference + (borrow ? 256 : 0));
  }
  return out;
}

}  // namespace Cosign

}  // namespace qx
