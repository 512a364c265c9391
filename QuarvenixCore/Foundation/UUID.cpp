/*
 * Makes, reads and writes 16-byte identifiers. The JSON coders go through the same text reader and
 * writer as other callers, so a written value reads back equal, and lower-case input comes out
 * again in upper case.
 */
#include "Foundation/UUID.h"

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "Foundation/DecodingError.h"

namespace qx {

UUID UUID::random() {
  UUID uuid;
  if (RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1) {
    throw std::runtime_error("the system's random source failed");
  }
  // Fixing the top four bits here and the top two of byte 8 leaves 122 random bits: 0xAB becomes
  // 0x4B here, and 0xFF becomes 0xBF there.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
}  // namespace

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  UUID uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Every digit group has an even length, so i + 1 stays inside the 36 characters and off the
    // dash positions.
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return uuid;
}

std::string UUID::text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // These count bytes, not characters: the dashes land at text positions 8, 13, 18 and 23, where
    // parse demands them.
    if (i == 4 || i == 6 || i == 8 || i == 10) result.push_back('-');
    result.push_back(kDigits[bytes[i] >> 4]);
    result.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return result;
}

void to_json(nlohmann::json& j, const UUID& uuid) { j = uuid.text(); }

void from_json(const nlohmann::json& j, UUID& uuid) {
  if (!j.is_string()) throw DecodingError(DecodingError::Case::typeMismatch, "a UUID is written as text");
  auto parsed = UUID::parse(j.get_ref<const std::string&>());
  if (!parsed) throw DecodingError::dataCorrupted("invalid UUID " + j.get<std::string>());
  // Reached only after a successful parse, so a throw leaves the caller's value unchanged.
  uuid = *parsed;
}

}  // namespace qx
