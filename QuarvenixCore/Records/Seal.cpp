/*
 * Converts seals to JSON and back, and seal kinds to and from text. Writing goes through helpers
 * for times and for the state, then adds the optional proof and last try. Reading takes the same
 * keys, checks the kind, proof and state by hand, and throws at the first one that does not fit.
 * Both directions build a complete result before assigning it, so a failure leaves the caller's
 * object unchanged.
 */
#include "Records/Seal.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/Base64.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

/// Seconds since 1970 as the seal's form writes them: a whole number without a fraction.
nlohmann::json sealSeconds(Date date, bool whole) {
  if (!std::isfinite(date)) throw EncodingError("A seal's time is not a finite number.");
  // The limit stays below 2^53, up to which a double holds whole numbers exactly, and keeps the
  // cast in range. 1700000000.0 is written as 1700000000; a time with a fraction stays a double.
  if (whole && date == std::floor(date) && std::fabs(date) < 9.0e15) return static_cast<std::int64_t>(date);
  return date;
}

nlohmann::json stateJSON(const Seal::State& state) {
  switch (state.kind) {
    case Seal::State::Kind::local: return {{"local", nlohmann::json::object()}};
    case Seal::State::Kind::pending: return {{"pending", nlohmann::json::object()}};
    case Seal::State::Kind::anchored: return {{"anchored", {{"height", state.height}}}};
  }
  return {{"local", nlohmann::json::object()}};
}

Seal::State stateFromJSON(const nlohmann::json& j) {
  json_coding::requireObject(j, "state");
  // Counting refuses both {} and an object with two states. Once exactly one is found and it is
  // neither local nor pending, "anchored" must be present.
  int found = 0;
  for (const auto* name : {"local", "pending", "anchored"}) {
    if (j.contains(name)) ++found;
  }
  if (found != 1) throw DecodingError::dataCorrupted("A seal's state names no single state.");
  if (j.contains("local")) return Seal::State::local();
  if (j.contains("pending")) return Seal::State::pending();
  const auto& anchored = j.at("anchored");
  json_coding::requireObject(anchored, "state.anchored");
  const std::int64_t height = json_coding::integer(anchored, "height");
  if (height < 0) throw DecodingError::dataCorrupted("A seal's block height is below 0.");
  return Seal::State::anchored(height);
}

}  // namespace

std::string_view toText(Seal::Kind kind) {
  switch (kind) {
    case Seal::Kind::plan: return "plan";
    case Seal::Kind::rules: return "rules";
  }
  return "plan";
}

std::optional<Seal::Kind> sealKindFromText(std::string_view text) {
  if (text == "plan") return Seal::Kind::plan;
  if (text == "rules") return Seal::Kind::rules;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Seal& seal) {
  nlohmann::json out{{"id", seal.id},
                     {"kind", toText(seal.kind)},
                     {"ref", seal.ref},
                     {"madeAt", sealSeconds(seal.madeAt, true)},
                     {"content", seal.content},
                     {"digest", seal.digest},
                     {"bodyDigest", seal.bodyDigest},
                     {"state", stateJSON(seal.state)}};
  // An absent value leaves its key out and is not written as null.
  if (seal.proof) out["proof"] = base64Encode(*seal.proof);
  // Passing false keeps this time a double even when it is whole, unlike madeAt.
  if (seal.triedAt) out["triedAt"] = sealSeconds(*seal.triedAt, false);
  j = std::move(out);
}

void from_json(const nlohmann::json& j, Seal& seal) {
  json_coding::requireObject(j);
  Seal out;
  out.id = json_coding::member(j, "id").get<UUID>();
  const std::string kind = json_coding::text(j, "kind");
  const auto parsedKind = sealKindFromText(kind);
  if (!parsedKind) throw DecodingError::dataCorrupted("A seal's kind is neither \"plan\" nor \"rules\".");
  out.kind = *parsedKind;
  out.ref = json_coding::text(j, "ref");
  out.madeAt = json_coding::number(j, "madeAt");
  out.content = json_coding::text(j, "content");
  out.digest = json_coding::text(j, "digest");
  out.bodyDigest = json_coding::text(j, "bodyDigest");
  if (const auto proof = json_coding::optionalText(j, "proof")) {
    // Decoding can fail, so the bytes are checked before they are moved into the seal.
    auto bytes = base64Decode(*proof);
    if (!bytes) throw DecodingError::dataCorrupted("A seal's proof is not base64.");
    out.proof = std::move(*bytes);
  }
  out.state = stateFromJSON(json_coding::member(j, "state"));
  out.triedAt = json_coding::optionalNumber(j, "triedAt");
  seal = std::move(out);
}

}  // namespace qx
