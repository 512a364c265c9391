/*
 * Exercises the keys behind the vault: the keepers for EVM and Solana, the co-signer, and the
 * stores that hold them. An in-memory secret store or a temporary folder takes the place of the
 * desktop's own, and can be told to refuse reads or writes, so the tests can look at the raw items
 * after each call. Two rules run through the tests: an item that exists but cannot be used is
 * never replaced by a new key, and a co-signer without a presence check is never kept beside the
 * keepers. Signatures are checked with OpenSSL and libsecp256k1 directly, not with the code that
 * made them.
 */
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <sys/stat.h>

#include <fstream>

#include "FirewallKeys.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Platform/SecretStoreMemory.h"
#include "VaultEVM/FirewallEVM.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx {
namespace {
namespace firewall_keys_tests {

using namespace FirewallKeys;
using Bytes = std::vector<std::uint8_t>;

// A fresh secret store with a keychain over it. The memory is declared first because the keychain
// is built from it, and members are destroyed in reverse order. The query helper repeats the
// keychain's service name, so a test can inspect the very item the keychain wrote.
struct Keyring {
  SecretStoreMemory memory;
  Keychain keychain{memory, "app.quarvenix.test"};
  SecretQuery at(const std::string& account) const { return {"app.quarvenix.test", account, std::nullopt}; }
};

// Narrows the catch to Failure, so that a test can compare the exact case and the key it names,
// not merely that something was thrown.
template <class F>
std::optional<Failure> failureOf(F&& operation) {
  return thrownOf<Failure>(std::forward<F>(operation));
}

// A missing file reads as no bytes, so the later check for a size of 32 also fails if the key file
// was never written.
Bytes fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folder first, so a test can plant an item before the store has created its own
// folder. An existing file is overwritten.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The mask keeps the nine permission bits and drops the file type, so a folder and a file can be
// compared with plain values such as 0700 and 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Verifies a raw signature (r then s) of SHA-256(data) under an uncompressed P-256 key with
// OpenSSL's own check.
bool verifiesP256(const Bytes& publicKey, std::span<const std::uint8_t> data, const Cosign::Signature& raw) {
  // The builder keeps only pointers to what is pushed, so the public key must stay alive until the
  // parameters are built from it.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(), publicKey.size());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> make(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                   EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  // Bytes that do not describe a point on the curve fail here and count as not verified.
  if (EVP_PKEY_fromdata_init(make.get()) != 1 || EVP_PKEY_fromdata(make.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, EVP_PKEY_free);
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  // The signature object takes ownership of both numbers, so they are not freed separately. Each
  // half is 32 big-endian bytes.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  // Starting from null makes OpenSSL allocate the DER buffer, which is why it is released by hand
  // before returning.
  unsigned char* der = nullptr;
  int length = i2d_ECDSA_SIG(sig.get(), &der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // This call hashes the data itself, so callers pass the unhashed message and not its SHA-256.
  bool ok = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(length), data.data(), data.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

// The items of an RLP list: a minimal reader for the signed transaction's fields.
std::vector<Bytes> rlpItems(std::span<const std::uint8_t> data) {
  // Reads a big-endian length and moves the position past it. The two bytes 01 2C give 300.
  auto lengthAt = [&](std::size_t& at, std::size_t count) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | data[at++];
    return value;
  };
  std::size_t at = 0;
  // A head up to F7 carries the payload length itself: C5 means five bytes follow. Above F7 it
  // gives the size of the length instead: F8 78 means one length byte, and a payload of 120. The
  // end can be worked out only after that length has been read, because reading it moves the
  // position.
  std::uint8_t head = data[at++];
  std::size_t end = head <= 0xF7 ? at + (head - 0xC0u) : 0;
  if (head > 0xF7) {
    std::size_t size = lengthAt(at, head - 0xF7u);
    end = at + size;
  }
  std::vector<Bytes> items;
  while (at < end) {
    std::uint8_t first = data[at];
    // A byte below 80 is its own item and has no prefix.
    if (first < 0x80) {
      items.push_back({first});
      ++at;
      continue;
    }
    ++at;
    std::size_t size = 0;
    // 82 announces two bytes, while 80 announces none and gives an empty item. That is how RLP
    // writes the integer zero.
    if (first <= 0xB7) size = first - 0x80u;
    else if (first < 0xC0) size = lengthAt(at, first - 0xB7u);
    else if (first <= 0xF7) size = first - 0xC0u;  // a nested list (the access list), kept whole
    else size = lengthAt(at, first - 0xF7u);
    items.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return items;
}

// Keys are looked up by these names, so a changed name would leave an existing key unfound under
// its old one.
TEST(FirewallKeys, ItemNamesOfTheApplication) {
  const Store& app = Store::app();
  EXPECT_EQ(app.cosignerItem(), "firewall.cosigner");
  EXPECT_EQ(app.solanaKeeperItem(), "firewall.keeper.solana");
  EXPECT_EQ(app.evmKeeperItem(), "firewall.keeper.evm");
  EXPECT_FALSE(app.folder);
  // The co-signer lives in a store of its own, never beside the keepers.
  ASSERT_NE(app.cosignerKeychain, nullptr);
  EXPECT_NE(app.cosignerKeychain, app.keychain);
  EXPECT_TRUE(app.cosignerApart());
}

TEST(FirewallKeys, ACosignerWithoutPresenceIsNeverKeptBesideTheKeepers) {
  // One unlocked store would give the keepers and the co-signer together: the co-signature
  // would be no second factor, so no such co-signer is made there.
  Keyring keepers;
  const Store together = Store::named("firewall", keepers.keychain);
  EXPECT_FALSE(together.cosignerApart());
  // The refusal comes before anything is written, as the empty lookup after it shows.
  EXPECT_EQ(failureOf([&] { makeCosigner(false, together); }), Failure::noSecureEnclave());
  EXPECT_FALSE(keepers.memory.item(keepers.at("firewall.cosigner")));

  // In a store of its own it is made there, and the keepers' store holds no co-signer.
  Keyring own;
  Store apart = Store::named("firewall", keepers.keychain);
  apart.cosignerKeychain = &own.keychain;
  EXPECT_TRUE(apart.cosignerApart());
  // Makes a keeper as well, so the checks below prove that each key went to its own store rather
  // than that one store was simply unused.
  evmKeeper(apart);
  const Cosigner made = makeCosigner(false, apart);
  EXPECT_TRUE(own.memory.item(own.at("firewall.cosigner")));
  EXPECT_FALSE(keepers.memory.item(keepers.at("firewall.cosigner")));
  EXPECT_TRUE(keepers.memory.item(keepers.at("firewall.keeper.evm")));
  ASSERT_TRUE(cosigner(apart));
  EXPECT_EQ(cosigner(apart)->compressed(), made.compressed());

  // A co-signer an earlier build kept beside the keepers is the vault's still: its first read
  // moves it into the store of its own, byte for byte, and none stays beside the keepers. A
  // store apart that refuses it leaves it where it was, unused.
  Keyring fresh;
  // Opens the store that held the co-signer apart as if it were the keepers' store. This recreates
  // the earlier layout, with the co-signer lying in the keepers' keychain, and it can be read
  // there before a separate keychain is set.
  Store moved = Store::named("firewall", own.keychain);
  const Cosigner before = cosigner(moved).value();
  const auto kept = own.memory.item(own.at("firewall.cosigner"));
  moved.cosignerKeychain = &fresh.keychain;
  // The new copy must be stored before the old one is removed. With the order reversed, a refused
  // write would lose the only copy of the key.
  fresh.memory.refuseWrites(true);
  EXPECT_EQ(failureOf([&] { cosigner(moved); }), Failure::notStored("co-signer"));
  EXPECT_EQ(own.memory.item(own.at("firewall.cosigner")), kept);
  fresh.memory.refuseWrites(false);
  EXPECT_EQ(cosigner(moved)->compressed(), before.compressed());
  EXPECT_FALSE(own.memory.item(own.at("firewall.cosigner")));
  ASSERT_TRUE(fresh.memory.item(fresh.at("firewall.cosigner")));
  EXPECT_EQ(fresh.memory.item(fresh.at("firewall.cosigner"))->bytes, kept->bytes);
  EXPECT_EQ(cosigner(moved)->compressed(), before.compressed());
  // A copy left beside the keepers by a move that could not remove it goes at the next read.
  own.memory.replace(own.at("firewall.cosigner"), kept->bytes, SecretAccessibility::whenUnlockedThisDeviceOnly);
  EXPECT_EQ(cosigner(moved)->compressed(), before.compressed());
  EXPECT_FALSE(own.memory.item(own.at("firewall.cosigner")));
  // Forgetting reaches the separate keychain too, not only the one that holds the keepers.
  moved.forget();
  EXPECT_FALSE(fresh.memory.item(fresh.at("firewall.cosigner")));
}

TEST(FirewallKeys, KeepersStayUntilForgotten) {
  Keyring keyring;
  test::TempDir temp;
  // Both kinds of store must keep the same promise, so the secret store and the folder run through
  // the same steps.
  for (const Store& store : {Store::named("firewall", keyring.keychain), Store::inFolder(temp / "keys")}) {
    auto address = evmKeeper(store).address();
    // The first call made the key and this one must read it back. After forgetting, the next call
    // makes a new random key, so the address differs.
    EXPECT_EQ(evmKeeper(store).address(), address);
    auto solana = solanaKeeper(store)->key();
    EXPECT_EQ(solanaKeeper(store)->key(), solana);
    store.forget();
    EXPECT_NE(evmKeeper(store).address(), address);
    EXPECT_NE(solanaKeeper(store)->key(), solana);
  }
  // Folder items are the user's alone, and the secret store's cannot leave this machine.
  EXPECT_EQ(modeOf(temp / "keys"), 0700u);
  // The loop has already forgotten the first keys, so these checks look at the second ones, made
  // by its last two lines.
  EXPECT_EQ(modeOf(temp / "keys/firewall.keeper.evm"), 0600u);
  EXPECT_EQ(fileBytes(temp / "keys/firewall.keeper.evm").size(), 32u);
  auto item = keyring.memory.item(keyring.at("firewall.keeper.solana"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->accessibility, SecretAccessibility::whenUnlockedThisDeviceOnly);
}

TEST(FirewallKeys, NeverMakesAKeyOverAnItemItCannotUse) {
  test::TempDir temp;
  const Store store = Store::inFolder(temp / "keys");
  // Bytes that are no key: unreadable, and the item is left as it was.
  const Bytes zero(32, 0), short16(16, 0x42);
  // Zero lies outside the range of valid secp256k1 keys although its length is right, and 16 bytes
  // are half of what an Ed25519 seed needs. One case tests the value, the other the length.
  writeFile(temp / "keys/firewall.keeper.evm", zero);
  writeFile(temp / "keys/firewall.keeper.solana", short16);
  EXPECT_EQ(failureOf([&] { evmKeeper(store); }), Failure::unreadable("EVM keeper"));
  EXPECT_EQ(failureOf([&] { solanaKeeper(store); }), Failure::unreadable("Solana keeper"));
  EXPECT_EQ(fileBytes(temp / "keys/firewall.keeper.evm"), zero);
  EXPECT_EQ(fileBytes(temp / "keys/firewall.keeper.solana"), short16);

  // An entry that cannot be read as a file is no room for a new key.
  std::filesystem::remove(temp / "keys/firewall.keeper.evm");
  // A folder under the item's name exists but cannot be read as a key. Taking it for a missing
  // item would lead to a new key with a different address.
  std::filesystem::create_directory(temp / "keys/firewall.keeper.evm");
  EXPECT_EQ(failureOf([&] { evmKeeper(store); }), Failure::unreadable("EVM keeper"));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "keys/firewall.keeper.evm"));

  // The same in the secret store: a short item stays as it was.
  Keyring stored;
  stored.memory.replace(stored.at("firewall.keeper.solana"), "short", SecretAccessibility::whenUnlockedThisDeviceOnly);
  EXPECT_EQ(failureOf([&] { solanaKeeper(Store::named("firewall", stored.keychain)); }), Failure::unreadable("Solana keeper"));
  EXPECT_EQ(stored.memory.item(stored.at("firewall.keeper.solana"))->bytes, "short");

  // A locked secret store: unreadable, nothing written.
  Keyring keyring;
  const Store secret = Store::named("firewall", keyring.keychain);
  // The address is taken while the store is readable. Getting the same one back after the refusal
  // shows that the failed read did not replace the key.
  auto address = evmKeeper(secret).address();
  keyring.memory.refuseReads(true);
  EXPECT_EQ(failureOf([&] { evmKeeper(secret); }), Failure::unreadable("EVM keeper"));
  keyring.memory.refuseReads(false);
  EXPECT_EQ(evmKeeper(secret).address(), address);
}

TEST(FirewallKeys, StoreFailuresSurface) {
  Keyring keyring;
  keyring.memory.refuseWrites(true);
  Store secret = Store::named("firewall", keyring.keychain);
  Keyring apart;
  apart.memory.refuseWrites(true);
  // The co-signer needs its own keychain here. Without one, making it would stop at the rule on
  // keeping it apart and never reach the refused write.
  secret.cosignerKeychain = &apart.keychain;
  EXPECT_EQ(failureOf([&] { evmKeeper(secret); }), Failure::notStored("EVM keeper"));
  EXPECT_EQ(failureOf([&] { solanaKeeper(secret); }), Failure::notStored("Solana keeper"));
  EXPECT_EQ(failureOf([&] { makeCosigner(false, secret); }), Failure::notStored("co-signer"));
  EXPECT_TRUE(keyring.memory.queries().empty());

  test::TempDir temp;
  writeFile(temp / "blocked", {1});  // a file where the folder should be
  const Store folder = Store::inFolder(temp / "blocked");
  EXPECT_EQ(failureOf([&] { evmKeeper(folder); }), Failure::notStored("EVM keeper"));
}

TEST(FirewallKeys, TheCosignerIsNeverAPlainFile) {
  test::TempDir temp;
  const Store folderOnly = Store::inFolder(temp / "keys");
  // A folder alone offers no place for a co-signer: making one fails, while reading simply finds
  // none. Neither call creates the folder.
  EXPECT_EQ(failureOf([&] { makeCosigner(false, folderOnly); }), Failure::noSecureEnclave());
  EXPECT_FALSE(cosigner(folderOnly));
  EXPECT_FALSE(std::filesystem::exists(temp / "keys"));

  Keyring keyring;
  // With a keychain given as well, keepers would go to files and the co-signer to the keychain.
  const Store apart = Store::inFolder(temp / "keys", &keyring.keychain);
  // Presence the store cannot check is refused before anything is made.
  EXPECT_EQ(failureOf([&] { makeCosigner(true, apart); }), Failure::noPresenceCheck());
  EXPECT_TRUE(keyring.memory.queries().empty());

  Cosigner made = makeCosigner(false, apart);
  EXPECT_FALSE(std::filesystem::exists(temp / "keys/firewall.cosigner"));
  ASSERT_TRUE(keyring.memory.item(keyring.at("firewall.cosigner")));
  auto read = cosigner(apart);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->compressed(), made.compressed());

  // The rule for keepers holds here too: an item that is not a key is reported as unreadable and
  // left in place.
  keyring.memory.replace(keyring.at("firewall.cosigner"), "not a key", SecretAccessibility::whenUnlockedThisDeviceOnly);
  EXPECT_EQ(failureOf([&] { cosigner(apart); }), Failure::unreadable("co-signer"));
  EXPECT_EQ(keyring.memory.item(keyring.at("firewall.cosigner"))->bytes, "not a key");
}

TEST(FirewallKeys, CosignaturesAreLowSAndVerify) {
  Keyring keyring;
  Keyring own;
  Store store = Store::named("firewall", keyring.keychain);
  store.cosignerKeychain = &own.keychain;
  Cosigner key = makeCosigner(false, store);
  auto [x, y] = key.coordinates();
  auto compressed = key.compressed();
  // A compressed key starts with 02 when y is even and 03 when it is odd. The coordinates are
  // big-endian, so the last byte of y decides. The 32 bytes of x follow.
  EXPECT_EQ(compressed[0], (y[31] & 1) ? 0x03 : 0x02);
  EXPECT_TRUE(std::equal(x.begin(), x.end(), compressed.begin() + 1));
  // The uncompressed form is 04, then x, then y, 65 bytes in all, which is what the OpenSSL check
  // takes.
  Bytes uncompressed{0x04};
  uncompressed.insert(uncompressed.end(), x.begin(), x.end());
  uncompressed.insert(uncompressed.end(), y.begin(), y.end());

  auto sign = cosign(key);
  // Half the order of P-256, rounded down. For any valid s the order minus s verifies as well, so
  // only the lower one is accepted. Both texts are 64 lower-case digits, so comparing them as
  // strings gives the same result as comparing the numbers.
  const std::string half = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
  Bytes digest(32, 0x3C);
  // An s that was not lowered would be too high about half the time, so twelve different digests
  // would all pass by luck only about once in 4096 runs.
  for (int round = 0; round < 12; ++round) {
    digest[0] = static_cast<std::uint8_t>(round);
    Cosign::Signature signature = sign(digest);
    EXPECT_LE(hexLower(std::span(signature).last(32)), half);
    // The digest is passed as the message, so what the co-signer signs is the SHA-256 of the 32
    // bytes it is given.
    EXPECT_TRUE(verifiesP256(uncompressed, digest, signature));
  }

  // A co-signer made to ask for presence signs only when the person confirms.
  bool confirm = false;
  int asked = 0;
  // No separate keychain is set, yet the co-signer below is made: the rule on keeping it apart
  // binds only one that does not ask for presence.
  Store gated = Store::named("gated", keyring.keychain);
  // The callback reads the answer at the moment of signing, so changing it later affects a signer
  // that already exists.
  gated.presence = [&] {
    ++asked;
    return confirm;
  };
  auto presenceSign = cosign(makeCosigner(true, gated));
  EXPECT_THROW(presenceSign(digest), std::runtime_error);
  confirm = true;
  Cosign::Signature confirmed = presenceSign(digest);
  // One refused and one confirmed signature make two questions, so making the co-signer asked
  // none.
  EXPECT_EQ(asked, 2);
  auto reread = cosigner(gated);
  ASSERT_TRUE(reread);
  // The need for presence is kept with the key and is still there after a new read, so it cannot
  // be lost by reopening the store.
  EXPECT_TRUE(reread->asksPresence());
  auto [gx, gy] = reread->coordinates();
  Bytes gatedKey{0x04};
  gatedKey.insert(gatedKey.end(), gx.begin(), gx.end());
  gatedKey.insert(gatedKey.end(), gy.begin(), gy.end());
  EXPECT_TRUE(verifiesP256(gatedKey, digest, confirmed));
}

TEST(FirewallKeys, EVMKeeperSignsWhatItsAddressRecovers) {
  // The secret key 1 has the curve's generator as its public key, so its address is a fixed,
  // widely known value to compare with.
  Bytes one(32, 0);
  one[31] = 1;
  EVMKeeper known(std::span<const std::uint8_t, 32>(one.data(), 32));
  EXPECT_EQ(hexLower(known.address()), "7e5f4552091a69125d5dfcb7b8c2659029395bdf");
  // Zero is not a valid secret key, and the next line shows that a hash to sign must be exactly 32
  // bytes long.
  EXPECT_THROW(EVMKeeper(std::span<const std::uint8_t, 32>(Bytes(32, 0).data(), 32)), std::invalid_argument);
  EXPECT_THROW(known.sign(Bytes(31, 1)), std::invalid_argument);

  test::TempDir temp;
  EVMKeeper keeper = evmKeeper(Store::inFolder(temp / "keys"));
  EIP1559 transaction;
  transaction.chainId = 84532;
  transaction.nonce = 7;
  transaction.maxPriorityFee = 1'000'000'000;
  transaction.maxFee = 3'000'000'000;
  transaction.gas = 135'000;
  transaction.to = std::array<std::uint8_t, 20>{};
  transaction.to->fill(0x11);
  transaction.data = {0xde, 0xad};
  Bytes signedBytes = keeper.sign(transaction);
  // An EIP-1559 transaction is the type byte 02 followed by an RLP list, so the reader starts one
  // byte in.
  ASSERT_EQ(signedBytes.front(), 0x02);
  auto items = rlpItems(std::span(signedBytes).subspan(1));
  // Nine transaction fields come first, from the chain id to the access list, then the parity, r
  // and s. That puts the signature at indices 9, 10 and 11.
  ASSERT_EQ(items.size(), 12u);
  Bytes r = items[10], s = items[11];
  ASSERT_LE(r.size(), 32u);
  ASSERT_LE(s.size(), 32u);
  std::array<std::uint8_t, 64> compact{};
  // RLP drops the leading zeros of an integer, so each half is aligned to the right of its 32
  // bytes. An r of 31 bytes starts at offset 1, and an s of 31 bytes at offset 33.
  std::copy(r.begin(), r.end(), compact.begin() + static_cast<std::ptrdiff_t>(32 - r.size()));
  std::copy(s.begin(), s.end(), compact.begin() + static_cast<std::ptrdiff_t>(64 - s.size()));
  // A parity of zero arrives as an empty item, which has no first byte to read.
  int recovery = items[9].empty() ? 0 : items[9][0];

  secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_ecdsa_recoverable_signature signature;
  ASSERT_EQ(secp256k1_ecdsa_recoverable_signature_parse_compact(context, &signature, compact.data(), recovery), 1);
  secp256k1_pubkey recovered;
  auto hash = transaction.signingHash();
  // Recovery yields the public key that fits this signature and hash. A signature over any other
  // hash would lead to a different address in the final comparison.
  ASSERT_EQ(secp256k1_ecdsa_recover(context, &recovered, &signature, hash.data()), 1);
  std::array<std::uint8_t, 65> publicKey{};
  std::size_t length = publicKey.size();
  secp256k1_ec_pubkey_serialize(context, publicKey.data(), &length, &recovered, SECP256K1_EC_UNCOMPRESSED);
  secp256k1_context_destroy(context);
  EXPECT_EQ(FirewallEVM::address(publicKey), keeper.address());
}

}  // namespace firewall_keys_tests
}  // namespace
}  // namespace qx
