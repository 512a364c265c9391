/*
 * Signs sixteen digests with one fresh P-256 key and checks the signatures through OpenSSL instead
 * of the signer's own code. Cosign::sign returns r and s as raw bytes, which verifies turns into
 * DER because EVP takes ECDSA signatures in that form.
 */
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

#include "Foundation/Hex.h"
#include "Vault/Attestation.h"

namespace qx {
namespace {
namespace cosign_tests {

// Verifies a raw signature of SHA-256(data) with the key, through OpenSSL's own check.
bool verifies(const P256SigningKey& key, std::span<const std::uint8_t> data, const Cosign::Signature& raw) {
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  // The first 32 bytes are r and the next 32 are s, both big-endian. set0 hands both numbers to
  // sig, so they must not be freed here.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  int length = i2d_ECDSA_SIG(sig.get(), &der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key.handle())) == 1 &&
            EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(length), data.data(), data.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

TEST(Cosign, SignsTheDigestWithLowS) {
  P256SigningKey key = P256SigningKey::generate();
  ASSERT_EQ(key.publicKey().size(), 65u);
  EXPECT_EQ(key.publicKey()[0], 0x04);
  // Half the P-256 group order, rounded down. Both s and the order minus s verify, so this bound
  // leaves one accepted form.
  const std::string half = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
  std::vector<std::uint8_t> digest(32, 0x5A);
  for (int round = 0; round < 16; ++round) {
    digest[0] = static_cast<std::uint8_t>(round);
    Cosign::Signature signature = Cosign::sign(digest, key);
    EXPECT_LE(hexLower(std::span(signature).last(32)), half);  // equal-length hex orders as the numbers
    // verifies hashes its data with SHA-256, so this passes only if sign hashed the 32 bytes once
    // more.
    EXPECT_TRUE(verifies(key, digest, signature));
    Cosign::Signature tampered = signature;
    tampered[10] ^= 0x01;
    EXPECT_FALSE(verifies(key, digest, tampered));
  }
}

}  // namespace cosign_tests
}  // namespace
}  // namespace qx
