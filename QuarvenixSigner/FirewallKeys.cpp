#include "FirewallKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cerrno>
#include <stdexcept>

#include "Foundation/Folders.h"
#include "Platform/SecretStoreLibsecret.h"
#include "VaultEVM/FirewallEVM.h"

namespace qx::FirewallKeys {
namespace {

constexpr const char* kCosignerLabel = "co-signer";
constexpr const char* kSolanaLabel = "Solana keeper";
constexpr const char* kEVMLabel = "EVM keeper";

// The co-signer's stored form: a version byte, a flags byte, the private scalar.
constexpr std::uint8_t kCosignerVersion = 1;
constexpr std::uint8_t kAsksPresence = 0x01;
constexpr std::size_t kCosignerBlobSize = 34;

void wipe(std::string& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipe(std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

/// Key bytes that are wiped when they go out of scope.
struct Secret {
  std::vector<std::uint8_t> bytes;
  Secret() = default;
  explicit Secret(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : bytes(std::move(other.bytes)) {}
  Secret& operator=(Secret&& other) noexcept {
    wipe(bytes);
    bytes = std::move(other.bytes);
    return *this;
  }
  ~Secret() { wipe(bytes); }
};

enum class Found { missing, present, unreadable };

struct ItemRead {
  Found found = Found::missing;
  Secret secret;
};

const secp256k1_context* secpContext() {
  static secp256k1_context* const context = [] {
    secp256k1_context* made = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    std::array<std::uint8_t, 32> seed{};
    // Blinding only hardens signing against side channels: a context left unblinded (no
    // random bytes, or the library refusing the seed) signs exactly the same.
    const bool blinded =
        RAND_bytes(seed.data(), static_cast<int>(seed.size())) == 1 && secp256k1_context_randomize(made, seed.data()) == 1;
    static_cast<void>(blinded);
    OPENSSL_cleanse(seed.data(), seed.size());
    return made;
  }();
  return context;
}

void readSecretInto(ItemRead& out, std::string& bytes) {
  out.found = Found::present;
  out.secret.bytes.assign(bytes.begin(), bytes.end());
  wipe(bytes);
}

ItemRead readKeychain(const Keychain& keychain, const std::string& name) {
  ItemRead out;
  SecretLookup lookup = keychain.load(name);
  if (!lookup.accessible) {
    out.found = Found::unreadable;
  } else if (lookup.data) {
    readSecretInto(out, *lookup.data);
  }
  if (lookup.data) wipe(*lookup.data);
  return out;
}

// The whole file; missing only when there is no entry of that name at all, so that a
// folder, a link or a file this user cannot read stands as unreadable, never as room for a
// new key.
ItemRead readFile(const std::filesystem::path& path) {
  ItemRead out;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat info{};
    auto absent = [] { return errno == ENOENT || errno == ENOTDIR; };
    out.found = (absent() && ::lstat(path.c_str(), &info) != 0 && absent()) ? Found::missing : Found::unreadable;
    return out;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    out.found = Found::unreadable;
    return out;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 256> buffer{};
  while (true) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      wipe(bytes);
      OPENSSL_cleanse(buffer.data(), buffer.size());
      out.found = Found::unreadable;
      return out;
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
  }
  ::close(fd);
  OPENSSL_cleanse(buffer.data(), buffer.size());
  out.found = Found::present;
  out.secret.bytes = std::move(bytes);
  return out;
}

ItemRead readKeeper(const Store& store, const std::string& name) {
  if (store.folder) return readFile(*store.folder / name);
  if (!store.keychain) return ItemRead{Found::unreadable, {}};
  return readKeychain(*store.keychain, name);
}

enum class Written { stored, exists, failed };

// Creates the file exclusively, 0600, in a 0700 folder: an entry that is already there is
// never written over.
Written createFile(const std::filesystem::path& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
  if (!Folders::makePrivate(folder)) return Written::failed;
  const std::filesystem::path path = folder / name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? Written::exists : Written::failed;
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) ok = false;
    else done += static_cast<std::size_t>(count);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  } else {
    ::unlink(path.c_str());  // our own half-written file, never another's
  }
  return ok ? Written::stored : Written::failed;
}

bool storeKeychain(const Keychain& keychain, const std::string& name, std::span<const std::uint8_t> bytes) {
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return keychain.store(name, view, std::nullopt, Keychain::Accessibility::whenUnlockedThisDeviceOnly);
}

bool readsBackAs(const ItemRead& read, std::span<const std::uint8_t> bytes) {
  return read.found == Found::present && std::equal(read.secret.bytes.begin(), read.secret.bytes.end(), bytes.begin(),
                                                    bytes.end());
}

// Keeps a new keeper's bytes and reads them back. When another process made the item in the
// meantime, its bytes are what the store holds: they are returned in place of ours.
ItemRead keepNew(const Store& store, const std::string& name, std::span<const std::uint8_t> bytes, const char* label) {
  if (store.folder) {
    Written written = createFile(*store.folder, name, bytes);
    if (written == Written::failed) throw Failure::notStored(label);
    ItemRead back = readFile(*store.folder / name);
    if (written == Written::exists) {
      if (back.found != Found::present) throw Failure::unreadable(label);
      return back;
    }
    if (!readsBackAs(back, bytes)) throw Failure::notStored(label);
    return back;
  }
  if (!store.keychain || !storeKeychain(*store.keychain, name, bytes)) throw Failure::notStored(label);
  ItemRead back = readKeychain(*store.keychain, name);
  if (!readsBackAs(back, bytes)) throw Failure::notStored(label);
  return back;
}

std::optional<Cosigner> cosignerOf(std::span<const std::uint8_t> blob, const PresenceCheck& presence);

}  // namespace

Failure::Failure(Case kind, std::string text) : case_(kind), text_(std::move(text)) {
  switch (case_) {
    case Case::unreadable: description_ = "The " + text_ + " key cannot be read."; break;
    case Case::noSecureEnclave: description_ = "This computer has no place apart from the keepers for the co-signer."; break;
    case Case::notStored: description_ = "The " + text_ + " key could not be kept."; break;
    case Case::noPresenceCheck: description_ = "This computer cannot ask for presence before a co-signature."; break;
  }
}

Store Store::named(std::string prefix, const Keychain& keychain) {
  Store store;
  store.prefix = std::move(prefix);
  store.keychain = &keychain;
  return store;
}

Store Store::inFolder(std::filesystem::path folder, const Keychain* cosignerKeychain) {
  Store store;
  store.folder = std::move(folder);
  store.keychain = cosignerKeychain;
  return store;
}

const Store& Store::app() {
  // A service name of its own as well: the Secret Service searches every collection, and the
  // keepers' store must never find (or remove) the co-signer's item, nor the other way.
  static SecretStoreLibsecret apart(SecretStoreLibsecret::Collection::cosigner);
  static const Keychain cosignerKeychain(apart, Keychain::service() + ".cosigner");
  static const Store store = [] {
    Store made = named("firewall");
    made.cosignerKeychain = &cosignerKeychain;
    return made;
  }();
  return store;
}

void Store::forget() const {
  for (const std::string& name : {solanaKeeperItem(), evmKeeperItem()}) {
    if (folder) {
      std::error_code ignored;
      std::filesystem::remove(*folder / name, ignored);
    } else if (keychain) {
      keychain->set(name, std::nullopt);
    }
  }
  if (keychain) keychain->set(cosignerItem(), std::nullopt);
  if (cosignerKeychain && cosignerKeychain != keychain) cosignerKeychain->set(cosignerItem(), std::nullopt);
}

// The EVM keeper.

EVMKeeper::EVMKeeper(std::span<const std::uint8_t, 32> raw) {
  if (secp256k1_ec_seckey_verify(secpContext(), raw.data()) != 1)
    throw std::invalid_argument("The bytes are no valid secp256k1 private key.");
  std::copy(raw.begin(), raw.end(), raw_.begin());
}

EVMKeeper::~EVMKeeper() { OPENSSL_cleanse(raw_.data(), raw_.size()); }
EVMKeeper::EVMKeeper(const EVMKeeper& other) : FirewallEVMSigner(), raw_(other.raw_) {}
EVMKeeper& EVMKeeper::operator=(const EVMKeeper& other) {
  raw_ = other.raw_;
  return *this;
}

EVMKeeper::Signature EVMKeeper::sign(std::span<const std::uint8_t> hash) const {
  if (hash.size() != 32) throw std::invalid_argument("An EVM keeper signs 32-byte hashes only.");
  secp256k1_ecdsa_recoverable_signature signature;
  if (secp256k1_ecdsa_sign_recoverable(secpContext(), &signature, hash.data(), raw_.data(), nullptr, nullptr) != 1)
    throw std::runtime_error("The EVM keeper could not sign.");
  std::array<std::uint8_t, 64> compact{};
  int recovery = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(secpContext(), compact.data(), &recovery, &signature);
  Signature out;
  out.yParity = static_cast<std::uint8_t>(recovery);
  std::copy(compact.begin(), compact.begin() + 32, out.r.begin());
  std::copy(compact.begin() + 32, compact.end(), out.s.begin());
  return out;
}

std::array<std::uint8_t, 20> EVMKeeper::address() const {
  secp256k1_pubkey key;
  if (secp256k1_ec_pubkey_create(secpContext(), &key, raw_.data()) != 1)
    throw std::runtime_error("The EVM keeper's public key could not be made.");
  std::array<std::uint8_t, 65> uncompressed{};
  std::size_t length = uncompressed.size();
  secp256k1_ec_pubkey_serialize(secpContext(), uncompressed.data(), &length, &key, SECP256K1_EC_UNCOMPRESSED);
  return FirewallEVM::address(uncompressed);
}

std::vector<std::uint8_t> EVMKeeper::sign(const EIP1559& transaction) const {
  Signature signature = sign(transaction.signingHash());
  return transaction.signedBytes(signature.yParity, signature.r, signature.s);
}

// The co-signer.

std::array<std::uint8_t, 33> Cosigner::compressed() const {
  std::array<std::uint8_t, 33> out{};
  out[0] = (publicKey_[64] & 1) ? 0x03 : 0x02;
  std::copy(publicKey_.begin() + 1, publicKey_.begin() + 33, out.begin() + 1);
  return out;
}

std::pair<std::array<std::uint8_t, 32>, std::array<std::uint8_t, 32>> Cosigner::coordinates() const {
  std::pair<std::array<std::uint8_t, 32>, std::array<std::uint8_t, 32>> out;
  std::copy(publicKey_.begin() + 1, publicKey_.begin() + 33, out.first.begin());
  std::copy(publicKey_.begin() + 33, publicKey_.end(), out.second.begin());
  return out;
}

namespace {

std::optional<P256SigningKey> keyOfBlob(std::span<const std::uint8_t> blob) {
  if (blob.size() != kCosignerBlobSize || blob[0] != kCosignerVersion || (blob[1] & ~kAsksPresence) != 0)
    return std::nullopt;
  return P256SigningKey::fromScalar(blob.subspan<2, 32>());
}

std::optional<Cosigner> cosignerOf(std::span<const std::uint8_t> blob, const PresenceCheck& presence) {
  auto key = keyOfBlob(blob);
  if (!key) return std::nullopt;
  auto kept = std::shared_ptr<std::vector<std::uint8_t>>(new std::vector<std::uint8_t>(blob.begin(), blob.end()),
                                                         [](std::vector<std::uint8_t>* bytes) {
                                                           wipe(*bytes);
                                                           delete bytes;
                                                         });
  return Cosigner(key->publicKey(), std::move(kept), (blob[1] & kAsksPresence) != 0, presence);
}

}  // namespace

std::optional<Cosigner> cosigner(const Store& store) {
  if (!store.cosignerStore()) return std::nullopt;
  const std::string name = store.cosignerItem();
  ItemRead read = readKeychain(*store.cosignerStore(), name);
  if (read.found == Found::unreadable) throw Failure::unreadable(kCosignerLabel);
  // Where an earlier build kept the co-signer: beside the keepers, in their own store.
  const Keychain* beside = store.cosignerApart() && !store.folder && store.keychain != store.cosignerStore()
                               ? store.keychain
                               : nullptr;
  if (beside) {
    ItemRead old = readKeychain(*beside, name);
    if (old.found == Found::present) {
      if (read.found == Found::missing) {
        // Moved once into the store of its own, and used only from there: whoever unlocks
        // the keepers' store must not also hold the co-signer.
        if (!keyOfBlob(old.secret.bytes)) throw Failure::unreadable(kCosignerLabel);
        if (!storeKeychain(*store.cosignerStore(), name, old.secret.bytes)) throw Failure::notStored(kCosignerLabel);
        read = readKeychain(*store.cosignerStore(), name);
        if (!readsBackAs(read, old.secret.bytes)) throw Failure::notStored(kCosignerLabel);
      }
      // Also when an earlier move could not remove it: the copy beside the keepers goes.
      if (!beside->store(name, std::nullopt)) throw Failure::notStored(kCosignerLabel);
    }
  }
  if (read.found == Found::missing) return std::nullopt;
  auto key = cosignerOf(read.secret.bytes, store.presence);
  if (!key) throw Failure::unreadable(kCosignerLabel);
  return key;
}

Cosigner makeCosigner(bool touchID, const Store& store) {
  // A plain file would sit beside the keepers' and a presence the store cannot check would
  // be a promise not kept: both are refused before anything is made. So is a co-signer that
  // signs without presence from the keepers' own store: whoever unlocks it would hold all
  // three keys, and the co-signature would stand for nothing.
  const Keychain* kept = store.cosignerStore();
  if (touchID && !store.presence) throw Failure::noPresenceCheck();
  if (!kept || (!touchID && !store.cosignerApart())) throw Failure::noSecureEnclave();
  P256SigningKey key = P256SigningKey::generate();
  Secret blob{std::vector<std::uint8_t>(kCosignerBlobSize)};
  blob.bytes[0] = kCosignerVersion;
  blob.bytes[1] = touchID ? kAsksPresence : 0;
  key.exportScalar(std::span<std::uint8_t, 32>(blob.bytes.data() + 2, 32));
  if (!storeKeychain(*kept, store.cosignerItem(), blob.bytes)) throw Failure::notStored(kCosignerLabel);
  ItemRead back = readKeychain(*kept, store.cosignerItem());
  if (!readsBackAs(back, blob.bytes)) throw Failure::notStored(kCosignerLabel);
  // The new co-signer replaces one made before it had a store of its own, which would
  // otherwise stay beside the keepers.
  if (kept != store.keychain && store.keychain && !store.folder) store.keychain->set(store.cosignerItem(), std::nullopt);
  auto made = cosignerOf(blob.bytes, store.presence);
  if (!made) throw Failure::notStored(kCosignerLabel);
  return *made;
}

std::function<Cosign::Signature(std::span<const std::uint8_t>)> cosign(const Cosigner& key) {
  return [blob = key.blob_, asksPresence = key.asksPresence_, presence = key.presence_](std::span<const std::uint8_t> data) {
    if (asksPresence && (!presence || !presence())) throw std::runtime_error("The co-signature was not confirmed.");
    auto rebuilt = keyOfBlob(*blob);
    if (!rebuilt) throw std::runtime_error("The co-signer could not be rebuilt.");
    return Cosign::sign(data, *rebuilt);
  };
}

// The keepers.

std::unique_ptr<Ed25519Signer> solanaKeeper(const Store& store) {
  const std::string name = store.solanaKeeperItem();
  ItemRead read = readKeeper(store, name);
  if (read.found == Found::unreadable) throw Failure::unreadable(kSolanaLabel);
  if (read.found == Found::missing) {
    Secret seed{std::vector<std::uint8_t>(32)};
    if (RAND_priv_bytes(seed.bytes.data(), 32) != 1) throw Failure::notStored(kSolanaLabel);
    read = keepNew(store, name, seed.bytes, kSolanaLabel);
  }
  if (read.secret.bytes.size() != 32) throw Failure::unreadable(kSolanaLabel);
  try {
    return std::make_unique<Ed25519Signer>(std::span<const std::uint8_t, 32>(read.secret.bytes.data(), 32));
  } catch (const std::runtime_error&) {
    throw Failure::unreadable(kSolanaLabel);
  }
}

EVMKeeper evmKeeper(const Store& store) {
  const std::string name = store.evmKeeperItem();
  ItemRead read = readKeeper(store, name);
  if (read.found == Found::unreadable) throw Failure::unreadable(kEVMLabel);
  if (read.found == Found::missing) {
    Secret raw{std::vector<std::uint8_t>(32)};
    if (RAND_priv_bytes(raw.bytes.data(), 32) != 1) throw Failure::notStored(kEVMLabel);
    // Checked before it is kept: a draw that is no key (about one in 2^128) keeps nothing.
    EVMKeeper made(std::span<const std::uint8_t, 32>(raw.bytes.data(), 32));
    read = keepNew(store, name, raw.bytes, kEVMLabel);
  }
  if (read.secret.bytes.size() != 32) throw Failure::unreadable(kEVMLabel);
  try {
    return EVMKeeper(std::span<const std::uint8_t, 32>(read.secret.bytes.data(), 32));
  } catch (const std::invalid_argument&) {
    throw Failure::unreadable(kEVMLabel);
  }
}

}  // namespace qx::FirewallKeys
