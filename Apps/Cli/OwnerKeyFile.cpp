/*
 * Loads the owner wallet's private key from a file and turns it into a signer, for an EVM wallet
 * or a Solana one. Both readers take the same path: the file is opened and checked through its
 * descriptor, its bytes go into a buffer that wipes itself, and the trimmed text is decoded
 * strictly. The trimmed text is a view into that buffer, so the buffer must outlive it. Refusals
 * come as OwnerKeyError and name the file, but never quote what it holds.
 */
#include "OwnerKeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "Foundation/Hex.h"
#include "Records/SolanaKey.h"

namespace qx::cli {
namespace {

/// Bytes wiped when they go: the file's text holds the key.
struct Wiped {
  std::vector<char> bytes;
  // Only size() bytes are wiped, not the spare capacity, so nothing may shrink the vector while it
  // holds a key. OPENSSL_cleanse is used because a compiler may drop a plain memset before a free.
  ~Wiped() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The text of a key file that only this user may read or change; none of it is left in
/// memory when it goes.
Wiped privateText(const std::filesystem::path& file) {
  const std::string name = file.string();
  // Non-blocking, so that a pipe in the file's place is refused instead of waited on.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw OwnerKeyError(fmt::format("cannot open the owner's key file {}: {}", name, std::strerror(errno)));
  struct stat info {};
  // The checks ask the open descriptor, not the path, so the file checked is the file read even if
  // the name is pointed elsewhere in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    throw OwnerKeyError(folder ? fmt::format("the owner's key file {} is a folder: name the key file in it", name)
                               : fmt::format("the owner's key file {} is no plain file (a pipe or a device): name the "
                                             "key file itself",
                                             name));
  }
  // The mask 077 covers the group's and others' bits: 0600 and 0400 pass, while 0640 leaves 040
  // and is refused.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    throw OwnerKeyError(fmt::format(
        "the owner's key file {} can be read or changed by others (its permissions are {:04o}{}). A private key must "
        "be yours alone: chown it to yourself and run chmod 600 {}",
        name, info.st_mode & 07777, info.st_uid != ::geteuid() ? ", and it belongs to another user" : "", name));
  }
  if (info.st_size > 4096) {
    ::close(fd);
    throw OwnerKeyError(fmt::format("the owner's key file {} is {} bytes: a key file holds one key, a few hundred "
                                    "bytes at most",
                                    name, info.st_size));
  }
  Wiped text;
  // Room for the longest file read, so that no copy of the key is left behind by a growth.
  text.bytes.reserve(4096 + 256);
  std::array<char, 256> buffer{};
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Kept first, since close may change errno before the message is made.
      const int error = errno;
      ::close(fd);
      OPENSSL_cleanse(buffer.data(), buffer.size());
      throw OwnerKeyError(fmt::format("cannot read the owner's key file {}: {}", name, std::strerror(error)));
    }
    if (count == 0) break;
    text.bytes.insert(text.bytes.end(), buffer.begin(), buffer.begin() + count);
    // The file may have grown since fstat. At most 4,096 bytes are held when a read adds up to 256
    // more, so the size peaks at 4,352, just what was reserved.
    if (text.bytes.size() > 4096) break;  // no key file is this long
  }
  ::close(fd);
  OPENSSL_cleanse(buffer.data(), buffer.size());
  // Wiped declares a destructor and so has no implicit move: this return is elided or copies, and
  // a copied original is still wiped.
  return text;
}

/// The text without the white space around it.
std::string_view trimmed(const Wiped& text) {
  std::size_t first = 0, last = text.bytes.size();
  while (first < last && blank(text.bytes[first])) ++first;
  while (last > first && blank(text.bytes[last - 1])) --last;
  return {text.bytes.data() + first, last - first};
}

/// The 64 bytes of a JSON array of numbers 0 to 255, as solana-keygen writes its key pairs.
bool keypairArray(std::string_view text, std::array<std::uint8_t, 64>& out) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  std::size_t count = 0, at = 1;
  for (;;) {
    while (at < text.size() && blank(text[at])) ++at;
    unsigned value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4; ++at, ++digits)
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // A 65th number is refused here, before it could be written past the end. Four digits at most
    // are read, so value cannot overflow: "1234" fails as above 255. A trailing comma fails too,
    // with no digits after it.
    if (digits == 0 || value > 255 || count == out.size()) return false;
    out[count++] = static_cast<std::uint8_t>(value);
    while (at < text.size() && blank(text[at])) ++at;
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    // The scan must have stopped on the closing bracket, with exactly 64 numbers read.
    return at == text.size() - 1 && count == out.size();
  }
}

}  // namespace

FirewallKeys::EVMKeeper readOwnerKey(const std::filesystem::path& file) {
  const std::string name = file.string();
  const Wiped text = privateText(file);
  std::string_view key = trimmed(text);
  if (key.size() >= 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) key.remove_prefix(2);
  const auto unusable = [&] {
    return OwnerKeyError(fmt::format(
        "the owner's key file {} holds no private key: it must hold the wallet's key as 64 hexadecimal digits (a "
        "leading 0x is fine) and nothing else",
        name));
  };
  if (key.size() != 64) throw unusable();
  auto raw = bytesFromHex(key);
  if (!raw || raw->size() != 32) throw unusable();
  try {
    FirewallKeys::EVMKeeper keeper(std::span<const std::uint8_t, 32>(raw->data(), 32));
    OPENSSL_cleanse(raw->data(), raw->size());
    return keeper;
  } catch (const std::invalid_argument&) {
    OPENSSL_cleanse(raw->data(), raw->size());
    throw unusable();
  }
}

std::unique_ptr<Ed25519Signer> readSolanaOwnerKey(const std::filesystem::path& file) {
  const std::string name = file.string();
  const Wiped text = privateText(file);
  const std::string_view key = trimmed(text);
  std::array<std::uint8_t, 64> pair{};
  bool read = keypairArray(key, pair);
  // Base58 has no '[', so text that starts with one is a broken array and is not tried as base58.
  if (!read && !key.empty() && key.front() != '[') {
    if (auto decoded = SolanaKey::base58Decode(key); decoded && decoded->size() == pair.size()) {
      std::copy(decoded->begin(), decoded->end(), pair.begin());
      OPENSSL_cleanse(decoded->data(), decoded->size());
      read = true;
    } else if (decoded) {
      OPENSSL_cleanse(decoded->data(), decoded->size());
    }
  }
  std::unique_ptr<Ed25519Signer> signer;
  if (read) {
    try {
      signer = std::make_unique<Ed25519Signer>(std::span<const std::uint8_t, 32>(pair.data(), 32));
    } catch (const std::runtime_error&) {
      signer.reset();
    }
  }
  // The pair is the 32-byte seed followed by its public key. Deriving the key again from the seed
  // and comparing it catches a damaged pair or 64 bytes of something else.
  const bool matches = signer && std::equal(pair.begin() + 32, pair.end(), signer->key().bytes.begin());
  OPENSSL_cleanse(pair.data(), pair.size());
  if (!matches)
    throw OwnerKeyError(fmt::format(
        "the owner's key file {} holds no Solana key pair: it must hold the wallet's 64-byte key pair, as the JSON "
        "array of numbers solana-keygen writes or in base58 as a wallet exports it, and nothing else",
        name));
  return signer;
}

}  // namespace qx::cli
