#include "Vault/FirewallBooks.h"

#include <openssl/sha.h>

#include <algorithm>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

std::array<std::uint8_t, 32> sha256Of(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

}  // namespace

std::optional<std::filesystem::path> FirewallBooks::defaultFolder() { return Folders::dataFile("firewall/books"); }

std::string FirewallBooks::hex(std::span<const std::uint8_t> bytes) { return hexLower(bytes); }

std::array<std::uint8_t, 32> FirewallBooks::keep(const Seals::RuleBook& book) const {
  const std::string encoded = Seals::canonicalEncoder().encode(book);
  const auto hash = sha256Of(encoded);
  // The atomic write creates missing folders and replaces the file whole.
  if (folder) AtomicFile::write(*folder / (hex(hash) + ".json"), encoded);
  return hash;
}

std::optional<Seals::RuleBook> FirewallBooks::book(std::span<const std::uint8_t> hash) const {
  // Only a whole SHA-256 names a file: a hash off the chain of any other length names none.
  if (!folder || hash.size() != 32) return std::nullopt;
  std::optional<std::string> bytes;
  try {
    bytes = AtomicFile::read(*folder / (hex(hash) + ".json"));
  } catch (const std::exception& error) {
    // Unreadable: to the caller the rules in force are not on this Mac.
    AppLog::logger("vault").error(std::string("A rule book of the vault cannot be read: ") + error.what());
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  const auto digest = sha256Of(*bytes);
  if (!std::equal(digest.begin(), digest.end(), hash.begin(), hash.end())) {
    AppLog::logger("vault").notice("A rule book of the vault does not match its policy hash and is not used.");
    return std::nullopt;
  }
  try {
    DateFormScope dates(DateForm::since1970);
    return nlohmann::json::parse(*bytes).get<Seals::RuleBook>();
  } catch (const std::exception& error) {
    AppLog::logger("vault").error(std::string("A rule book of the vault does not decode: ") + error.what());
    return std::nullopt;
  }
}

}  // namespace qx
