/*
 * Carries chains, their edges and chain references to and from JSON, and hashes edges and
 * references for unordered containers. Writing builds a complete JSON value first and hands it to
 * `assignFinite`. Reading checks for an object, then takes the members one by one. The hashes fold
 * in each compared field of an edge in turn, so they must change together with its equality.
 */
#include "Records/Rotation.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/ChainRef.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const ChainRef& ref) {
  assignFinite(out, json{{"id", ref.id}, {"hop", ref.hop}, {"before", ref.before}});
}

void from_json(const json& in, ChainRef& ref) {
  requireObject(in, "chain");
  ref = ChainRef{text(in, "id"), integer(in, "hop"), number(in, "before")};
}

void to_json(json& out, const ChainEdge& edge) {
  assignFinite(out, json{{"from", edge.from}, {"to", edge.to}, {"usd", edge.usd}});
}

void from_json(const json& in, ChainEdge& edge) {
  requireObject(in, "edge");
  edge = ChainEdge{text(in, "from"), text(in, "to"), number(in, "usd")};
}

void to_json(json& out, const Chain& chain) {
  json built{{"id", chain.id},         {"network", chain.network},   {"trips", chain.trips},
             {"edges", chain.edges},   {"stake", chain.stake},       {"pnl", chain.pnl},
             {"toll", chain.toll},     {"drawdown", chain.drawdown}, {"panicHops", chain.panicHops},
             {"start", encodeDate(chain.start)}};
  // An open chain gets no "end" key at all, and `optionalDate` accepts that absence on the way
  // back.
  if (chain.end) built["end"] = encodeDate(*chain.end);
  assignFinite(out, std::move(built));
}

void from_json(const json& in, Chain& chain) {
  requireObject(in, "chain");
  // The caller's chain is replaced only after every member has been read, so a missing or mistyped
  // one leaves it untouched.
  Chain read;
  read.id = text(in, "id");
  read.network = member(in, "network").get<Network>();
  read.trips = texts(in, "trips");
  const json& edges = member(in, "edges");
  if (!edges.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"edges\".");
  for (const json& edge : edges) read.edges.push_back(edge.get<ChainEdge>());
  read.stake = number(in, "stake");
  read.pnl = number(in, "pnl");
  read.toll = number(in, "toll");
  read.drawdown = number(in, "drawdown");
  read.panicHops = integer(in, "panicHops");
  read.start = date(in, "start");
  read.end = optionalDate(in, "end");
  chain = std::move(read);
}

}  // namespace qx

namespace {
// The seed is shifted as well as added, so order matters: swapping an edge's `from` and `to`
// generally gives another hash.
std::size_t mixed(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
// -0.0 equals 0.0, and equal values must hash alike, so both go in as 0.0.
std::size_t numberHash(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }
}  // namespace

std::size_t std::hash<qx::ChainRef>::operator()(const qx::ChainRef& ref) const noexcept {
  std::size_t h = std::hash<std::string>{}(ref.id);
  h = mixed(h, std::hash<std::int64_t>{}(ref.hop));
  return mixed(h, numberHash(ref.before));
}

std::size_t std::hash<qx::ChainEdge>::operator()(const qx::ChainEdge& edge) const noexcept {
  std::size_t h = std::hash<std::string>{}(edge.from);
  h = mixed(h, std::hash<std::string>{}(edge.to));
  return mixed(h, numberHash(edge.usd));
}
