#include "OwnerKeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "Foundation/Hex.h"

namespace qx::cli {
namespace {

/// Bytes wiped when they go: the file's text holds the key.
struct Wiped {
  std::vector<char> bytes;
  ~Wiped() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

FirewallKeys::EVMKeeper readOwnerKey(const std::filesystem::path& file) {
  const std::string name = file.string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OwnerKeyError(fmt::format("cannot open the owner's key file {}: {}", name, std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw OwnerKeyError(fmt::format("the owner's key file {} is no plain file", name));
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    throw OwnerKeyError(fmt::format(
        "the owner's key file {} can be read or changed by others (its permissions are {:04o}{}). A private key must "
        "be yours alone: chown it to yourself and run chmod 600 {}",
        name, info.st_mode & 07777, info.st_uid != ::geteuid() ? ", and it belongs to another user" : "", name));
  }
  Wiped text;
  std::array<char, 256> buffer{};
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      ::close(fd);
      OPENSSL_cleanse(buffer.data(), buffer.size());
      throw OwnerKeyError(fmt::format("cannot read the owner's key file {}: {}", name, std::strerror(error)));
    }
    if (count == 0) break;
    text.bytes.insert(text.bytes.end(), buffer.begin(), buffer.begin() + count);
    if (text.bytes.size() > 4096) break;  // no key file is this long
  }
  ::close(fd);
  OPENSSL_cleanse(buffer.data(), buffer.size());

  std::size_t first = 0, last = text.bytes.size();
  while (first < last && blank(text.bytes[first])) ++first;
  while (last > first && blank(text.bytes[last - 1])) --last;
  if (last - first >= 2 && text.bytes[first] == '0' && (text.bytes[first + 1] == 'x' || text.bytes[first + 1] == 'X'))
    first += 2;
  const auto unusable = [&] {
    return OwnerKeyError(fmt::format(
        "the owner's key file {} holds no private key: it must hold the wallet's key as 64 hexadecimal digits (a "
        "leading 0x is fine) and nothing else",
        name));
  };
  if (last - first != 64) throw unusable();
  auto raw = bytesFromHex(std::string_view(text.bytes.data() + first, 64));
  if (!raw || raw->size() != 32) throw unusable();
  try {
    FirewallKeys::EVMKeeper key(std::span<const std::uint8_t, 32>(raw->data(), 32));
    OPENSSL_cleanse(raw->data(), raw->size());
    return key;
  } catch (const std::invalid_argument&) {
    OPENSSL_cleanse(raw->data(), raw->size());
    throw unusable();
  }
}

}  // namespace qx::cli
