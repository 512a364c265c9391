/*
 * Turns guards, readings, armed positions and results into JSON and back, through the `to_json`
 * and `from_json` overloads that nlohmann finds by argument type. The records nest: a result holds
 * a whole position, which holds its entry reading and its guards, so an exception from an inner
 * record ends the decoding of the outer one as well. Writers build a local object and hand it over
 * in their last step. Enum values are checked on the way in, and an unknown guard kind or venue
 * throws instead of being skipped.
 */
#include "Unwind/UnwindRecords.h"

#include <array>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace json_coding;

// Serves both directions, so each text is also the stored form: changing one makes records already
// written with it fail to decode. A new kind needs its own row here and a larger array size.
constexpr std::array<std::pair<UnwindGuard::Kind, std::string_view>, 7> kGuardKinds{{
    {UnwindGuard::Kind::stop, "stop"},
    {UnwindGuard::Kind::target, "target"},
    {UnwindGuard::Kind::trail, "trail"},
    {UnwindGuard::Kind::time, "time"},
    {UnwindGuard::Kind::poolDrop, "poolDrop"},
    {UnwindGuard::Kind::holdersSold, "holdersSold"},
    {UnwindGuard::Kind::creatorSold, "creatorSold"},
}};

json venueJson(Attestation::Venue venue) { return rawValue(venue); }

Attestation::Venue venueFrom(const json& value, std::string_view path) {
  std::uint64_t raw = toUInt(value, path);
  // The range is checked before the narrowing cast, since 256 would otherwise wrap to 0 and 257 to
  // 1 and could pass for another venue.
  auto found = raw <= 255 ? qx::venue(static_cast<std::uint8_t>(raw)) : std::nullopt;
  if (!found) throw DecodingError::dataCorrupted("Unknown venue " + std::to_string(raw) + " at " + std::string(path));
  return *found;
}

// Only a missing value gives none; a value that is there but names no known venue still throws.
std::optional<Attestation::Venue> optionalVenue(const json& object, std::string_view key) {
  const json* value = optionalMember(object, key);
  if (!value) return std::nullopt;
  return venueFrom(*value, key);
}

}  // namespace

std::string_view toString(UnwindGuard::Kind kind) {
  for (const auto& [candidate, text] : kGuardKinds)
    if (candidate == kind) return text;
  // Reached only by a kind without a row in the table; it would be stored as "stop" and read back
  // as a stop guard.
  return "stop";
}

// The match is exact and case-sensitive: "poolDrop" is found, "pooldrop" gives none, which the
// guard's `from_json` turns into an exception.
std::optional<UnwindGuard::Kind> unwindGuardKind(std::string_view text) {
  for (const auto& [kind, candidate] : kGuardKinds)
    if (candidate == text) return kind;
  return std::nullopt;
}

ArmedPosition ArmedPosition::make(UUID id, std::string vault, std::string token, std::optional<std::string> symbol,
                                  std::optional<std::string> pool, Attestation::Venue venue, Date boughtAt,
                                  UnwindReading entry, std::vector<UnwindGuard> guards) {
  ArmedPosition position;
  position.id = id;
  position.vault = std::move(vault);
  position.token = std::move(token);
  position.symbol = std::move(symbol);
  position.pool = std::move(pool);
  position.venue = venue;
  position.boughtAt = boughtAt;
  // The peak starts at the entry price: an entry at 0.5 gives a peak of 0.5. It is taken before
  // `entry` is moved from.
  position.peak = entry.price;
  position.entry = std::move(entry);
  position.guards = std::move(guards);
  return position;
}

void to_json(json& j, const UnwindGuard& guard) {
  json out{{"kind", std::string(toString(guard.kind))}, {"value", guard.value}, {"arm", guard.arm}};
  putOptional(out, "from", guard.from);
  assignFinite(j, std::move(out));
}

void from_json(const json& j, UnwindGuard& guard) {
  requireObject(j);
  std::string kindText = text(j, "kind");
  auto kind = unwindGuardKind(kindText);
  if (!kind) throw DecodingError::dataCorrupted("Unknown unwind line \"" + kindText + "\"");
  // The initialiser is positional, so its order must follow the field order of `UnwindGuard`;
  // `value` and `arm` swapped would still compile.
  guard = UnwindGuard{*kind, number(j, "value"), number(j, "arm"), optionalText(j, "from")};
}

void to_json(json& j, const UnwindReading& reading) {
  json out{{"at", encodeDate(reading.at)}, {"price", reading.price}, {"poolCash", reading.poolCash}};
  putOptional(out, "holders", reading.holders);
  putOptional(out, "creator", reading.creator);
  if (reading.venue) out["venue"] = venueJson(*reading.venue);
  assignFinite(j, std::move(out));
}

void from_json(const json& j, UnwindReading& reading) {
  requireObject(j);
  // Positional as well: price and pool cash, or holders and creator, could change places without a
  // compile error.
  reading = UnwindReading{date(j, "at"),
                          number(j, "price"),
                          number(j, "poolCash"),
                          optionalNumber(j, "holders"),
                          optionalNumber(j, "creator"),
                          optionalVenue(j, "venue")};
}

void to_json(json& j, const ArmedPosition& position) {
  // The entry and the guards go through their own `to_json` overloads. A position without guards
  // gets an empty array, which the reader accepts.
  json out{{"id", position.id},
           {"vault", position.vault},
           {"token", position.token},
           {"venue", venueJson(position.venue)},
           {"boughtAt", encodeDate(position.boughtAt)},
           {"entry", position.entry},
           {"peak", position.peak},
           {"guards", position.guards}};
  putOptional(out, "symbol", position.symbol);
  putOptional(out, "pool", position.pool);
  assignFinite(j, std::move(out));
}

void from_json(const json& j, ArmedPosition& position) {
  requireObject(j);
  // Decoded into a local and moved over at the end, so an exception midway leaves the caller's
  // position as it was.
  ArmedPosition out;
  out.id = member(j, "id").get<UUID>();
  out.vault = text(j, "vault");
  out.token = text(j, "token");
  out.symbol = optionalText(j, "symbol");
  out.pool = optionalText(j, "pool");
  out.venue = venueFrom(member(j, "venue"), "venue");
  out.boughtAt = date(j, "boughtAt");
  out.entry = member(j, "entry").get<UnwindReading>();
  out.peak = number(j, "peak");
  const json& guards = member(j, "guards");
  // Without this check a JSON null would iterate zero times and read as a position with no guards,
  // and an object would have its values taken as guards.
  if (!guards.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array of unwind lines");
  for (const json& guard : guards) out.guards.push_back(guard.get<UnwindGuard>());
  position = std::move(out);
}

void to_json(json& j, const UnwindResult& result) {
  json out{{"position", result.position},
           {"guardTripped", result.guardTripped},
           {"trippedAt", encodeDate(result.trippedAt)},
           {"tries", result.tries}};
  // From here on the fields are optional. An exit whose sale never landed has a `failure` but no
  // `landedAt`, whereas `landed` sets the time and clears the failure.
  if (result.landedAt) out["landedAt"] = encodeDate(*result.landedAt);
  putOptional(out, "quote", result.quote);
  putOptional(out, "got", result.got);
  putOptional(out, "transaction", result.transaction);
  putOptional(out, "failure", result.failure);
  putOptional(out, "tripPrice", result.tripPrice);
  putOptional(out, "after5", result.after5);
  putOptional(out, "after30", result.after30);
  assignFinite(j, std::move(out));
}

void from_json(const json& j, UnwindResult& result) {
  requireObject(j);
  UnwindResult out;
  out.position = member(j, "position").get<ArmedPosition>();
  out.guardTripped = member(j, "guardTripped").get<UnwindGuard>();
  out.trippedAt = date(j, "trippedAt");
  std::int64_t tries = integer(j, "tries");
  // Checked while still 64 bits wide: 4294967297 would commonly narrow to 1 and look valid. Both 0
  // and 1000000 are accepted.
  if (tries < 0 || tries > 1'000'000) throw DecodingError::dataCorrupted("Unreadable number of tries");
  out.tries = static_cast<int>(tries);
  out.landedAt = optionalDate(j, "landedAt");
  out.quote = optionalNumber(j, "quote");
  out.got = optionalNumber(j, "got");
  out.transaction = optionalText(j, "transaction");
  out.failure = optionalText(j, "failure");
  out.tripPrice = optionalNumber(j, "tripPrice");
  out.after5 = optionalNumber(j, "after5");
  out.after30 = optionalNumber(j, "after30");
  result = std::move(out);
}

}  // namespace qx
