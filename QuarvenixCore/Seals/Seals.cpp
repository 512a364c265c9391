/*
 * Turns a JSON body into one canonical text, salts and hashes it into a seal, and reads a seal's
 * timestamp proof back against its digest. Sealing runs from makeFromJSON through the encoder,
 * which recurses over the value, to SHA-256. The body is also hashed alone, without the salt, and
 * ruleBookDue compares that digest to notice a changed rule book. Values without a canonical form
 * throw while sealing, whereas a proof that does not parse comes back as none.
 */
#include "Seals/Seals.h"

#include "Foundation/DecodingError.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "Foundation/Base64.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/TextTrim.h"
#include "Foundation/UUID.h"

namespace qx::Seals {
namespace {

void canonicalString(std::string& out, const std::string& text) {
  if (!isValidUtf8(text)) throw EncodingError("A text to seal is not UTF-8.");
  json_coding::appendQuoted(out, text);
}

void canonicalNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw EncodingError("A number to seal is not finite.");
  // Whole numbers print without a fraction, so 5.0 and the integer 5 both give "5", and -0.0 gives
  // "0". The 1e17 bound keeps the cast inside the 64-bit range; other values take the shortest
  // text that reads back to the same double, such as 0.1.
  if (value == std::floor(value) && std::fabs(value) < 1e17) {
    out += std::to_string(static_cast<std::int64_t>(value));
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void canonicalValue(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: out += "null"; return;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Type::number_float: canonicalNumber(out, value.get<double>()); return;
    case Type::string: canonicalString(out, value.get_ref<const std::string&>()); return;
    // Bytes are written as Base64 text, so they encode exactly like a string holding that text.
    case Type::binary: canonicalString(out, base64Encode(value.get_binary())); return;
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        canonicalValue(out, element);
      }
      out.push_back(']');
      return;
    }
    case Type::object: {
      // The object's own map keeps its keys in ascending byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        canonicalString(out, key);
        out.push_back(':');
        canonicalValue(out, element);
      }
      out.push_back('}');
      return;
    }
    case Type::discarded: break;
  }
  throw EncodingError("A value to seal has no JSON form.");
}

std::string sha256Hex(std::string_view bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), digest);
  return hexLower(digest);
}

std::vector<std::uint8_t> freshSalt() {
  std::vector<std::uint8_t> salt(32);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("The system's random source gave no salt.");
  return salt;
}

}  // namespace

void to_json(nlohmann::json& j, const RuleBook& book) {
  // Starting from an explicit array makes a book without rules encode as [] rather than null,
  // which from_json would refuse.
  nlohmann::json rules = nlohmann::json::array();
  for (const auto& rule : book.rules) rules.push_back(rule);
  j = nlohmann::json{{"rules", std::move(rules)}, {"text", book.text}};
}

void from_json(const nlohmann::json& j, RuleBook& book) {
  if (!j.is_object() || !j.contains("rules") || !j["rules"].is_array() || !j.contains("text") || !j["text"].is_string())
    throw DecodingError::dataCorrupted("A rule book is an object with a \"rules\" list and a \"text\".");
  // The book is filled aside and moved in at the end, so a rule that fails to decode leaves the
  // caller's book untouched.
  RuleBook read;
  for (const auto& rule : j["rules"]) read.rules.push_back(rule.get<AdoptedRule>());
  read.text = j["text"].get<std::string>();
  book = std::move(read);
}

std::string CanonicalEncoder::encode(const nlohmann::json& value) const {
  std::string out;
  canonicalValue(out, value);
  return out;
}

std::string hex(std::span<const std::uint8_t> bytes) { return hexLower(bytes); }

std::string bodyDigestOfJSON(const nlohmann::json& body) { return sha256Hex(canonicalEncoder().encode(body)); }

Seal makeFromJSON(Seal::Kind kind, std::string ref, const nlohmann::json& body, Date at,
                  std::optional<std::vector<std::uint8_t>> salt) {
  if (!std::isfinite(at)) throw EncodingError("A sealing time is not finite.");
  const std::vector<std::uint8_t> saltBytes = salt ? std::move(*salt) : freshSalt();
  Seal seal;
  seal.kind = kind;
  // Rounded down before it enters the envelope, so the field and the hashed text agree: 1000.9 is
  // sealed as 1000.
  seal.madeAt = std::floor(at);
  const nlohmann::json envelope{{"body", body},
                                {"kind", toText(kind)},
                                {"madeAt", seal.madeAt},
                                {"ref", ref},
                                {"salt", hex(saltBytes)}};
  seal.content = canonicalEncoder().encode(envelope);
  // The digest covers the exact text kept in content, salt included, so equal bodies under
  // different salts get different digests.
  seal.digest = sha256Hex(seal.content);
  seal.bodyDigest = bodyDigestOfJSON(body);
  // Moved only now, because the envelope above still copies ref.
  seal.ref = std::move(ref);
  seal.id = UUID::random();
  return seal;
}

bool ruleBookDue(const RuleBook& book, const std::optional<Seal>& last, Date now) {
  std::string digest;
  try {
    digest = bodyDigest(book);
  } catch (const std::exception&) {
    return false;
  }
  // A first seal needs some content, but once a seal exists, emptying the book is a change like
  // any other and falls due after ruleGap.
  if (!last) return !book.rules.empty() || !book.text.empty();
  if (last->bodyDigest == digest) return false;
  return now - last->madeAt >= ruleGap;
}

// Picks the earliest rules seal from one second before date onward, the first in the list on a
// tie. The second of slack makes up for madeAt being rounded down: a seal made at 100.7 carries
// 100, which still passes for date 100.7 because 100 >= 99.7.
std::optional<Seal> ruleBook(Date date, const std::vector<Seal>& seals) {
  const Seal* best = nullptr;
  for (const Seal& seal : seals) {
    if (seal.kind != Seal::Kind::rules || !(seal.madeAt >= date - 1)) continue;
    if (best == nullptr || seal.madeAt < best->madeAt) best = &seal;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::vector<std::uint8_t> digestBytes(const Seal& seal) { return bytesFromHex(seal.digest).value_or(std::vector<std::uint8_t>{}); }

std::optional<OTS::Timestamp> timestamp(const Seal& seal) {
  if (!seal.proof) return std::nullopt;
  // A digest that is no SHA-256 in hex names no message; its proof would read as a proof of
  // the empty one.
  const auto digest = bytesFromHex(seal.digest);
  if (!digest || digest->size() != 32) return std::nullopt;
  try {
    return OTS::Timestamp::parse(*seal.proof, *digest);
  } catch (const OTS::Failure&) {
    return std::nullopt;
  }
}

// Wraps the parsed proof rather than the stored bytes, so a proof that does not read against the
// digest gives none.
std::optional<std::vector<std::uint8_t>> otsFile(const Seal& seal) {
  auto proof = timestamp(seal);
  if (!proof) return std::nullopt;
  try {
    return OTS::DetachedFile(std::move(*proof)).serialized();
  } catch (const OTS::Failure&) {
    return std::nullopt;
  }
}

}  // namespace qx::Seals
