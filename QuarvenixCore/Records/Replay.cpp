/*
 * Turns replays and their effects into JSON and back, and hashes them. Both writers share
 * encodeEffect and pass through a finite-number check before the caller's value is set. Reading
 * goes the other way: caseNumber maps the one case key to an index, and a switch over that index
 * builds the effect. The names in encodeEffect, the table in caseNumber, the switch and the
 * variant's order have to stay in step.
 */
#include "Records/Replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using Json = nlohmann::json;

// The position in this table is the number that the switch in from_json works on, so the order
// matters. The match is exact and case-sensitive.
std::optional<std::size_t> caseNumber(std::string_view name) {
  static constexpr std::string_view names[] = {"skip", "exitEarly", "floor", "scale", "exitAt", "trimmed"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// Writes without checking for finite numbers, so callers run assignFinite over the finished value.
void encodeEffect(Json& out, const Replay::Effect& effect) {
  out = std::visit(
      [](const auto& e) -> Json {
        using Case = std::decay_t<decltype(e)>;
        // The nested braces become JSON objects because each inner list is a pair that starts with
        // a string: ExitEarly with fraction 0.5 gives {"exitEarly": {"_0": 0.5}}. Skip has no
        // payload but still gets an empty object, because the reader requires one.
        if constexpr (std::is_same_v<Case, Replay::Skip>) return Json{{"skip", Json::object()}};
        else if constexpr (std::is_same_v<Case, Replay::ExitEarly>) return Json{{"exitEarly", {{"_0", e.fraction}}}};
        else if constexpr (std::is_same_v<Case, Replay::Floor>) return Json{{"floor", {{"_0", e.usd}}}};
        else if constexpr (std::is_same_v<Case, Replay::Scale>) return Json{{"scale", {{"_0", e.factor}}}};
        else if constexpr (std::is_same_v<Case, Replay::ExitAt>) return Json{{"exitAt", {{"ret", e.ret}, {"time", json_coding::encodeDate(e.time)}}}};
        else return Json{{"trimmed", {{"gross", e.gross}, {"cost", e.cost}, {"fee", e.fee}}}};
      },
      effect);
}

}  // namespace

// False for a replay without effects; one floor among many effects is enough.
bool Replay::isUpperBound() const {
  return std::any_of(effects.begin(), effects.end(), [](const auto& entry) { return std::holds_alternative<Floor>(entry.second); });
}

std::string_view toString(Replay::Change change) {
  switch (change) {
    case Replay::Change::notBought: return "notBought";
    case Replay::Change::soldSooner: return "soldSooner";
    case Replay::Change::fewerBuys: return "fewerBuys";
    case Replay::Change::smaller: return "smaller";
    case Replay::Change::none: return "none";
  }
  // Reached only by a value outside the listed enumerators.
  return "none";
}

// Compares against toString, so the words are spelled in one place. A new enumerator has to join
// this list too, or its word reads as none.
std::optional<Replay::Change> replayChangeFromString(std::string_view text) {
  for (auto change : {Replay::Change::notBought, Replay::Change::soldSooner, Replay::Change::fewerBuys, Replay::Change::smaller,
                      Replay::Change::none})
    if (toString(change) == text) return change;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Replay::Effect& effect) {
  Json built;
  encodeEffect(built, effect);
  json_coding::assignFinite(j, std::move(built));
}

// The payload is read before the assignment, so a failed read leaves the effect as it was.
void from_json(const nlohmann::json& j, Replay::Effect& effect) {
  json_coding::requireObject(j, "effect");
  std::optional<std::size_t> found;
  std::string name;
  int count = 0;
  for (const auto& item : j.items())
    if (auto number = caseNumber(item.key())) {
      found = number;
      name = item.key();
      ++count;
    }
  // Only known case names are counted: {"floor": {"_0": 5}, "note": 1} reads as a floor of 5,
  // while "skip" beside "floor" counts 2 and throws, as does an object with no known name.
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const Json& payload = j.at(name);
  json_coding::requireObject(payload, name);
  switch (*found) {
    case 0: effect = Replay::Skip{}; break;
    case 1: effect = Replay::ExitEarly{json_coding::number(payload, "_0")}; break;
    case 2: effect = Replay::Floor{json_coding::number(payload, "_0")}; break;
    case 3: effect = Replay::Scale{json_coding::number(payload, "_0")}; break;
    case 4: effect = Replay::ExitAt{json_coding::number(payload, "ret"), json_coding::date(payload, "time")}; break;
    // Index 5, the only one left that caseNumber can return.
    default:
      effect = Replay::Trimmed{json_coding::number(payload, "gross"), json_coding::number(payload, "cost"), json_coding::number(payload, "fee")};
  }
}

void to_json(nlohmann::json& j, const Replay& replay) {
  // Starts as an object so that a replay without effects writes {} and not null, which the
  // reader's object check needs.
  Json effects = Json::object();
  for (const auto& [key, effect] : replay.effects) encodeEffect(effects[key], effect);
  Json built{{"effects", std::move(effects)}};
  if (replay.holdLimit) built["holdLimit"] = *replay.holdLimit;
  if (replay.lossLimit) built["lossLimit"] = *replay.lossLimit;
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Replay& replay) {
  const Json& effects = json_coding::member(j, "effects");
  json_coding::requireObject(effects, "effects");
  Replay out;
  // Keys arrive as trip ids unchanged; each value goes through the effect reader above, whose
  // errors end the whole read before the caller's replay is touched.
  for (const auto& item : effects.items()) out.effects.emplace(item.key(), item.value().get<Replay::Effect>());
  out.holdLimit = json_coding::optionalNumber(j, "holdLimit");
  out.lossLimit = json_coding::optionalNumber(j, "lossLimit");
  replay = std::move(out);
}

}  // namespace qx

std::size_t std::hash<qx::Replay>::operator()(const qx::Replay& replay) const noexcept {
  std::size_t state = 0;
  auto mix = [&](std::size_t value) { state ^= value + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2); };
  // 0.0 and -0.0 compare equal but differ in their bits, so both are hashed as 0.0; otherwise
  // equal replays could get different hashes.
  auto number = [&](double value) { mix(std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value))); };
  // The mix depends on order, which is sound here because the map iterates in sorted key order.
  for (const auto& [key, effect] : replay.effects) {
    mix(std::hash<std::string>{}(key));
    // Keeps a floor of 5 apart from a scale of 5, and is all that a skip adds.
    mix(effect.index());
    std::visit(
        [&](const auto& e) {
          using Case = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<Case, qx::Replay::ExitEarly>) number(e.fraction);
          else if constexpr (std::is_same_v<Case, qx::Replay::Floor>) number(e.usd);
          else if constexpr (std::is_same_v<Case, qx::Replay::Scale>) number(e.factor);
          else if constexpr (std::is_same_v<Case, qx::Replay::ExitAt>) number(e.ret), number(e.time);
          else if constexpr (std::is_same_v<Case, qx::Replay::Trimmed>) number(e.gross), number(e.cost), number(e.fee);
        },
        effect);
  }
  // An absent limit mixes in a fixed marker, 1 here and 2 below, so absence also takes part in the
  // hash.
  mix(replay.holdLimit ? std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(*replay.holdLimit == 0 ? 0.0 : *replay.holdLimit)) : 1);
  mix(replay.lossLimit ? std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(*replay.lossLimit == 0 ? 0.0 : *replay.lossLimit)) : 2);
  return state;
}
