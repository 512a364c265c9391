/*
 * Checks that the signer derives its public key from a 32-byte seed, and that its signature fits
 * into a complete transaction.
 */
#include <gtest/gtest.h>

#include "Foundation/Hex.h"
#include "VaultSolana/FirewallSolanaSigner.h"
#include "VaultSolana/SolanaMessageV0.h"

namespace qx {
namespace {
namespace solana_signer_tests {

TEST(Ed25519Signer, PublishedVectorAndSigningAMessage) {
  // The first test vector of RFC 8032: an empty message.
  auto seedBytes = *bytesFromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  std::array<std::uint8_t, 32> seed{};
  std::copy(seedBytes.begin(), seedBytes.end(), seed.begin());
  Ed25519Signer signer(seed);
  EXPECT_EQ(hexLower(signer.key().bytes), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Ed25519 signatures are deterministic, so the exact bytes can be compared.
  EXPECT_EQ(hexLower(signer.sign({})),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

  SolanaMessageV0 message(signer.key(), {SolanaInstruction::computeLimit(400000)}, std::vector<std::uint8_t>(32, 7), {});
  auto signature = signer.sign(message.bytes);
  auto tx = message.transaction({{signer.key(), std::vector<std::uint8_t>(signature.begin(), signature.end())}});
  ASSERT_TRUE(tx);
  // The message has one signer, so the transaction is one byte for the signature count, the
  // 64-byte signature, then the message bytes.
  EXPECT_EQ(tx->size(), 1 + 64 + message.bytes.size());
}

}  // namespace solana_signer_tests
}  // namespace
}  // namespace qx
