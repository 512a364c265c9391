/*
 * Ties insights to a network, recognises them again by their unscoped id, and codes and hashes
 * them. Scoping puts the network's id and a dot before the insight's id and stores the network;
 * `baseID` uses that stored network to take the prefix off again, so the two must keep the same
 * format. `isOutcome` relies on this to treat scoped and unscoped insights alike.
 */
#include "Records/Insight.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

// The result views into `id`, so it must not outlive the insight or a change of its id. With
// network "base", "base.edge" gives "edge".
std::string_view Insight::baseID() const {
  const std::string_view text = id;
  if (!network) return text;
  const std::string& prefix = network->id();
  // The size test comes first so that the character after the prefix exists. The dot test keeps an
  // id that merely begins with the same letters, such as "baseline" on "base", whole.
  if (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == '.')
    return text.substr(prefix.size() + 1);
  return text;
}

bool Insight::isOutcome() const {
  const std::string_view base = baseID();
  return base == "edge" || base == "benchmark";
}

Insight Insight::scopedToNetwork(const Network& scope) const& {
  Insight copy = *this;
  // `std::move` picks the overload below, which then works on the copy and leaves this insight
  // unchanged.
  return std::move(copy).scopedToNetwork(scope);
}

// Each call adds a prefix, while `baseID` removes only one, so scope an insight once: scoping
// "edge" twice to "base" gives "base.base.edge", whose base id is "base.edge".
Insight Insight::scopedToNetwork(const Network& scope) && {
  Insight scoped = std::move(*this);
  scoped.id = scope.id() + "." + scoped.id;
  if (scoped.advice) scoped.advice = scoped.advice->scoped(scope);
  scoped.network = scope;
  return scoped;
}

std::string_view toString(Insight::Kind kind) {
  switch (kind) {
    case Insight::Kind::leak: return "leak";
    case Insight::Kind::strength: return "strength";
    case Insight::Kind::note: return "note";
  }
  return "leak";
}

std::optional<Insight::Kind> insightKindFromString(std::string_view text) {
  // Searches through `toString`, so each spelling is kept in one place; a new kind must join this
  // list to be readable.
  for (Insight::Kind kind : {Insight::Kind::leak, Insight::Kind::strength, Insight::Kind::note})
    if (toString(kind) == text) return kind;
  return std::nullopt;
}

void to_json(json& out, const Insight& insight) {
  json j = json::object();
  j["id"] = insight.id;
  j["kind"] = toString(insight.kind);
  j["title"] = insight.title;
  j["detail"] = insight.detail;
  if (insight.impactUSD) j["impactUSD"] = *insight.impactUSD;
  if (insight.advice) j["advice"] = *insight.advice;
  if (insight.network) j["network"] = *insight.network;
  if (insight.replay) j["replay"] = *insight.replay;
  if (insight.spec) j["spec"] = *insight.spec;
  assignFinite(out, std::move(j));
}

void from_json(const json& in, Insight& insight) {
  Insight read;
  read.id = text(in, "id");
  const std::string kind = text(in, "kind");
  const auto parsed = insightKindFromString(kind);
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kind);
  read.kind = *parsed;
  read.title = text(in, "title");
  read.detail = text(in, "detail");
  read.impactUSD = optionalNumber(in, "impactUSD");
  if (const json* advice = optionalMember(in, "advice")) read.advice = advice->get<Advice>();
  if (const json* network = optionalMember(in, "network")) read.network = network->get<Network>();
  if (const json* replay = optionalMember(in, "replay")) read.replay = replay->get<Replay>();
  if (const json* spec = optionalMember(in, "spec")) read.spec = spec->get<RuleSpec>();
  // Reached only when every part has been read, so a throw on the way leaves the target as it was.
  insight = std::move(read);
}

}  // namespace qx

std::size_t std::hash<qx::Insight>::operator()(const qx::Insight& insight) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  const std::hash<std::string> text;
  mix(text(insight.id));
  mix(static_cast<std::size_t>(insight.kind));
  mix(text(insight.title));
  mix(text(insight.detail));
  // Both zeros hash alike, as they compare equal.
  mix(insight.impactUSD ? std::hash<std::uint64_t>{}(*insight.impactUSD == 0 ? 0 : std::bit_cast<std::uint64_t>(*insight.impactUSD)) : 1);
  // A missing part mixes in a fixed number instead of being skipped, so every insight goes through
  // the same steps and each field keeps its place in the sequence.
  mix(insight.advice ? std::hash<qx::Advice>{}(*insight.advice) : 2);
  mix(insight.network ? insight.network->idHash() : 3);
  mix(insight.replay ? std::hash<qx::Replay>{}(*insight.replay) : 4);
  mix(insight.spec ? std::hash<qx::RuleSpec>{}(*insight.spec) : 5);
  return seed;
}
