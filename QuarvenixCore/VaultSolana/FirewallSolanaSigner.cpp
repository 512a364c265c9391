/*
 * Signs messages with an Ed25519 key held by OpenSSL. The constructor makes the private key from
 * the seed and stores its public half in key_; sign then uses the private key without changing it.
 */
#include "VaultSolana/FirewallSolanaSigner.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace qx {

struct Ed25519Signer::Key {
  EVP_PKEY* pkey = nullptr;
  // Freeing null does nothing, so this also holds when the key could not be made.
  ~Key() { EVP_PKEY_free(pkey); }
};

Ed25519Signer::Ed25519Signer(std::span<const std::uint8_t, 32> seed) : pkey_(std::make_unique<Key>()) {
  pkey_->pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (!pkey_->pkey) throw std::runtime_error("The Ed25519 key could not be made.");
  std::size_t length = key_.bytes.size();
  if (EVP_PKEY_get_raw_public_key(pkey_->pkey, key_.bytes.data(), &length) != 1 || length != 32)
    throw std::runtime_error("The Ed25519 public key could not be read.");
}

// Defined here because unique_ptr needs the complete Key to delete it.
Ed25519Signer::~Ed25519Signer() = default;

std::array<std::uint8_t, 64> Ed25519Signer::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, 64> signature{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = signature.size();
  // No digest is named, since Ed25519 does its own hashing and takes the message in one call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey_->pkey) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 || length != 64)
    throw std::runtime_error("The Ed25519 key could not sign.");
  return signature;
}

}  // namespace qx
