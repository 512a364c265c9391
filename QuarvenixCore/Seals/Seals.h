#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Date.h"
#include "Foundation/JsonCoding.h"
#include "Records/AdoptedRule.h"
#include "Records/Seal.h"
#include "Seals/OTS.h"

namespace qx::Seals {

/// The least time between two rule-book seals, in seconds.
inline constexpr double ruleGap = 600;

/// The body of a rule-book seal: the adopted rules in the trader's order and the trader's
/// own rules text (possibly empty). Coded as {"rules": [...], "text": "..."}.
struct RuleBook {
  std::vector<AdoptedRule> rules{};
  std::string text{};
  bool operator==(const RuleBook&) const = default;
};
void to_json(nlohmann::json& j, const RuleBook& book);
/// Reads the same form, with the dates in whatever form the caller's `DateFormScope` sets.
/// Throws DecodingError (or the JSON library's error) when it does not decode.
void from_json(const nlohmann::json& j, RuleBook& book);

/// The canonical JSON form behind every digest over a record: compact, the keys of every
/// object in ascending byte order, "/" unescaped, quotation mark, backslash and control
/// characters escaped (\b \f \n \r \t, others as \u00xx), every other character as its UTF-8
/// bytes; dates of the records as seconds since 1970; a whole number below 10^17 in size
/// written as an integer (1000, never 1000.0), any other number in the shortest form that
/// reads back to the same double. The form is fixed once seals exist: a rule book's stored
/// digest is compared with a fresh one, and a changed form would make every stored rule book
/// look changed.
class CanonicalEncoder {
 public:
  /// Throws EncodingError for a number that is not finite or a text that is not UTF-8.
  std::string encode(const nlohmann::json& value) const;

  /// The record's own coding, with its dates counted from 1970, then the form above. Throws
  /// what the coding throws, or EncodingError.
  template <class T>
  std::string encode(const T& value) const {
    nlohmann::json json;
    {
      DateFormScope dates(DateForm::since1970);
      json = value;
    }
    return encode(json);
  }
};

/// A new canonical encoder; the vault's firewall books hash their rule book with it too.
inline CanonicalEncoder canonicalEncoder() { return {}; }

/// Two lower-case hex digits per byte; no bytes give "".
std::string hex(std::span<const std::uint8_t> bytes);

/// The lower-case hex SHA-256 of the canonical form of `body`. Throws what encoding throws.
template <class Body>
std::string bodyDigest(const Body& body);

/// Seals a body given as its JSON value (for callers that hold one already).
Seal makeFromJSON(Seal::Kind kind, std::string ref, const nlohmann::json& body, Date at,
                  std::optional<std::vector<std::uint8_t>> salt = std::nullopt);
std::string bodyDigestOfJSON(const nlohmann::json& body);

/// Seals `body`: the envelope {"body", "kind", "madeAt" (`at` cut down to the whole second),
/// "ref", "salt" (hex)} in canonical form is `content`, its SHA-256 the digest; the seal is
/// `local`, without proof or try, under a fresh random id. Without a salt, 32 fresh bytes
/// from the system's secure random source. Throws what encoding the envelope or the body
/// throws (a number that is not finite inside the body); nothing is made then. Stores and
/// sends nothing.
template <class Body>
Seal make(Seal::Kind kind, std::string ref, const Body& body, Date at,
          std::optional<std::vector<std::uint8_t>> salt = std::nullopt) {
  nlohmann::json json;
  {
    DateFormScope dates(DateForm::since1970);
    json = body;
  }
  return makeFromJSON(kind, std::move(ref), json, at, std::move(salt));
}

template <class Body>
std::string bodyDigest(const Body& body) {
  nlohmann::json json;
  {
    DateFormScope dates(DateForm::since1970);
    json = body;
  }
  return bodyDigestOfJSON(json);
}

/// Whether the rule book should be sealed now: never when it cannot be encoded; with no
/// earlier rule-book seal, when it holds a rule or a text; otherwise when its body digest
/// differs from the last seal's and at least `ruleGap` seconds have passed since that seal
/// was made.
bool ruleBookDue(const RuleBook& book, const std::optional<Seal>& last, Date now);

/// The rule-book seal that covers something adopted at `date`: of the rule-book seals made
/// no earlier than a second before `date` (a seal of the same second counts, though its time
/// is cut down), the earliest; the first in the list among equals. None when there is none.
std::optional<Seal> ruleBook(Date date, const std::vector<Seal>& seals);

/// The 32 bytes of the seal's digest; empty when the digest is not hex.
std::vector<std::uint8_t> digestBytes(const Seal& seal);
/// The seal's proof read against its digest; none without proof, with a digest that is not
/// the hex of 32 bytes, or when it does not read.
std::optional<OTS::Timestamp> timestamp(const Seal& seal);
/// The standard detached proof file of the seal's proof, to stand beside a file of
/// `content` named with ".ots" added; none when there is no readable proof.
std::optional<std::vector<std::uint8_t>> otsFile(const Seal& seal);

}  // namespace qx::Seals
