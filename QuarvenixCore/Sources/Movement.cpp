/*
 * Builds movements from gross amounts, writes them to JSON, reads them back and hashes them.
 * Netting happens once, in fromFlows; the JSON reader takes stored deltas as they stand. Writer
 * and reader must agree on member names and on which members may be absent, and the hash draws on
 * the same fields that equality compares, so a new field touches both JSON functions and the hash.
 */
#include "Sources/Movement.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using namespace json_coding;

namespace {

std::map<std::string, double> numberMap(const nlohmann::json& value, std::string_view path) {
  // Checked first because items() also walks an array, which would otherwise be read as a map with
  // keys "0", "1" and so on.
  requireObject(value, path);
  std::map<std::string, double> out;
  // Every entry is converted under the map's own path, so a failure names the map and not the key.
  for (const auto& [key, item] : value.items()) out.emplace(key, toDouble(item, path));
  return out;
}

std::map<std::string, std::string> textMapAt(const nlohmann::json& value, std::string_view path) {
  requireObject(value, path);
  std::map<std::string, std::string> out;
  for (const auto& [key, item] : value.items()) out.emplace(key, toText(item, path));
  return out;
}

// Serves both key types, SharedText in the deltas and std::string in the plain maps; the cast
// gives either one as a string for indexing.
template <typename Map>
nlohmann::json numberObject(const Map& map) {
  // Starts as an object because a default json value is null: an empty map must be written as {},
  // or an optional map that is present but empty would be read back as absent.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : map) out[static_cast<const std::string&>(key)] = value;
  return out;
}

nlohmann::json textObject(const Movement::Texts& map) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : map) out[key.str()] = value.str();
  return out;
}

}  // namespace

Movement Movement::fromFlows(Network network, std::string txID, Date time, std::string wallet, bool initiated,
                             double fee, const Gross& gross, std::map<std::string, std::string> symbols,
                             std::optional<std::map<std::string, std::string>> sentTo,
                             std::optional<std::map<std::string, std::string>> receivedFrom,
                             std::optional<std::int64_t> block) {
  Movement movement;
  movement.network = network;
  movement.txID = std::move(txID);
  movement.time = time;
  movement.wallet = std::move(wallet);
  movement.initiated = initiated;
  movement.fee = fee;
  // An asset whose flows cancel gets no delta, yet its entry in symbols stays. For example, 5 in
  // and 2 out stores 3, while 2 in and 2 out stores nothing.
  for (const auto& [asset, flow] : gross) {
    if (auto net = netFlow(flow.first, flow.second)) movement.deltas.emplace(asset, *net);
  }
  movement.symbols = std::move(symbols);
  movement.sentTo = std::move(sentTo);
  movement.receivedFrom = std::move(receivedFrom);
  movement.block = block;
  return movement;
}

// The comparison is strict, so zero in and zero out gives none. With 100 in and 100.00000001 out,
// the difference of about 1e-8 is below the tolerance of about 1e-7 and counts as equal; 100 in
// and 99 out gives 1.
std::optional<double> Movement::netFlow(double in, double out) {
  double net = in - out;
  // Relative tolerance: equal amounts in and out cancel even after float rounding.
  if (std::abs(net) > 1e-9 * std::max(in, out)) return net;
  return std::nullopt;
}

void to_json(nlohmann::json& result, const Movement& m) {
  // Built in a local value and handed to the result only in the last step.
  nlohmann::json json = nlohmann::json::object();
  json["network"] = m.network;
  json["txID"] = m.txID;
  json["time"] = encodeDate(m.time);
  json["wallet"] = m.wallet.str();
  json["initiated"] = m.initiated;
  json["fee"] = m.fee;
  json["deltas"] = numberObject(m.deltas);
  json["symbols"] = textObject(m.symbols);
  if (m.sentTo) json["sentTo"] = textObject(*m.sentTo);
  if (m.receivedFrom) json["receivedFrom"] = textObject(*m.receivedFrom);
  if (m.peersRead) json["peersRead"] = *m.peersRead;
  if (m.drawnFrom) {
    nlohmann::json drawn = nlohmann::json::object();
    for (const auto& [token, holders] : *m.drawnFrom) drawn[token] = numberObject(holders);
    json["drawnFrom"] = std::move(drawn);
  }
  if (m.programs) json["programs"] = *m.programs;
  if (m.costs) json["costs"] = *m.costs;
  if (m.block) json["block"] = *m.block;
  if (m.feeAsset) json["feeAsset"] = *m.feeAsset;
  if (m.tried) json["tried"] = *m.tried;
  if (m.values) json["values"] = numberObject(*m.values);
  assignFinite(result, std::move(json));
}

// Decodes into a local movement, so a member that throws halfway leaves the caller's object as it
// was.
void from_json(const nlohmann::json& json, Movement& movement) {
  requireObject(json);
  Movement m;
  member(json, "network").get_to(m.network);
  m.txID = text(json, "txID");
  m.time = date(json, "time");
  m.wallet = text(json, "wallet");
  m.initiated = flag(json, "initiated");
  m.fee = number(json, "fee");
  m.deltas = numberMap(member(json, "deltas"), "deltas");
  m.symbols = textMapAt(member(json, "symbols"), "symbols");
  if (const auto* v = optionalMember(json, "sentTo")) m.sentTo = textMapAt(*v, "sentTo");
  if (const auto* v = optionalMember(json, "receivedFrom")) m.receivedFrom = textMapAt(*v, "receivedFrom");
  if (const auto* v = optionalMember(json, "peersRead")) m.peersRead = toBool(*v, "peersRead");
  if (const auto* v = optionalMember(json, "drawnFrom")) {
    requireObject(*v, "drawnFrom");
    std::map<std::string, std::map<std::string, double>> drawn;
    for (const auto& [token, holders] : v->items()) drawn.emplace(token, numberMap(holders, "drawnFrom"));
    m.drawnFrom = std::move(drawn);
  }
  if (const auto* v = optionalMember(json, "programs")) m.programs = toTexts(*v, "programs");
  if (const auto* v = optionalMember(json, "costs")) m.costs = v->get<Costs>();
  m.block = optionalInteger(json, "block");
  m.feeAsset = optionalText(json, "feeAsset");
  if (const auto* v = optionalMember(json, "tried")) m.tried = v->get<Try>();
  if (const auto* v = optionalMember(json, "values")) m.values = numberMap(*v, "values");
  movement = std::move(m);
}

}  // namespace qx

// Equal movements must hash alike, so a field may be mixed in only if equality compares it too.
// Omitting one stays correct but adds collisions.
std::size_t std::hash<qx::Movement>::operator()(const qx::Movement& m) const noexcept {
  std::size_t seed = m.network.idHash();
  // The running seed is shifted into each step, so the result depends on the order of the calls as
  // well as on their values.
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  // Takes a string reference, so shared texts are hashed by their characters and two separate
  // copies of one text agree.
  auto text = [](const std::string& s) { return std::hash<std::string>{}(s); };
  auto real = [](double d) { return std::hash<double>{}(d); };
  // Starts from the entry count and folds entries in iteration order, so equal maps have to
  // iterate alike. An empty map gives 0; a single entry gives 31 + 7 * text(k) + text(v).
  auto textMapAt = [&](const auto& map) {
    std::size_t h = map.size();
    for (const auto& [k, v] : map) h = h * 31 + text(k) * 7 + text(v);
    return h;
  };
  auto realMap = [&](const auto& map) {
    std::size_t h = map.size();
    for (const auto& [k, v] : map) h = h * 31 + text(k) * 7 + real(v);
    return h;
  };
  // Stands for a missing optional, keeping it apart from one that is present but empty, whose map
  // hash is 0.
  constexpr std::size_t absent = 0x5f3759df;
  mix(text(m.txID));
  mix(real(m.time));
  mix(text(m.wallet));
  mix(m.initiated ? 1 : 0);
  mix(real(m.fee));
  mix(realMap(m.deltas));
  mix(textMapAt(m.symbols));
  mix(m.sentTo ? textMapAt(*m.sentTo) : absent);
  mix(m.receivedFrom ? textMapAt(*m.receivedFrom) : absent);
  // Three states stay distinct: 2 for true, 1 for false, the marker for unknown.
  mix(m.peersRead ? (*m.peersRead ? 2 : 1) : absent);
  if (m.drawnFrom) {
    std::size_t h = m.drawnFrom->size();
    for (const auto& [k, v] : *m.drawnFrom) h = h * 31 + text(k) * 7 + realMap(v);
    mix(h);
  } else {
    mix(absent);
  }
  if (m.programs) {
    std::size_t h = m.programs->size();
    for (const auto& p : *m.programs) h = h * 31 + text(p);
    mix(h);
  } else {
    mix(absent);
  }
  mix(m.costs ? std::hash<qx::Costs>{}(*m.costs) : absent);
  mix(m.block ? std::hash<std::int64_t>{}(*m.block) : absent);
  mix(m.feeAsset ? text(*m.feeAsset) : absent);
  mix(m.tried ? std::hash<qx::Try>{}(*m.tried) : absent);
  mix(m.values ? realMap(*m.values) : absent);
  return seed;
}
