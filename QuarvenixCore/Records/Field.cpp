/*
 * Turns saved field studies into JSON and back, and gives the chain names that the Dune tables use
 * for networks. Coding nests: a File codes its asks and entries, and an Ask its windows, each
 * through the record's own to_json and from_json. On reading, the helpers check the shape of lists
 * and points before their elements are used. Each record is put together aside and assigned at the
 * end, so a read that throws leaves the caller's object as it was.
 */
#include "Records/Field.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx::Field {
namespace {

using nlohmann::json;

// Network id → Dune chain name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kChains{{
    {"solana", "solana"},
    {"ethereum", "ethereum"},
    {"base", "base"},
    {"arbitrum", "arbitrum"},
    {"optimism", "optimism"},
    {"polygon", "polygon"},
    {"bsc", "bnb"},
    {"avalanche", "avalanche_c"},
}};

// Returns a reference into `object`, so that must outlive the use. The check matters because a
// JSON null iterates like an empty list and would otherwise pass as "no records".
const json& arrayMember(const json& object, std::string_view key) {
  const json& value = json_coding::member(object, key);
  if (!value.is_array()) {
    throw DecodingError(DecodingError::Case::typeMismatch,
                        "Expected an array at \"" + std::string(key) + "\" but found " + value.type_name() + " instead.");
  }
  return value;
}

// Keeps the order of the array. One element that fails to read throws out of the loop, so a list
// is read whole or not at all.
template <class T>
std::vector<T> records(const json& array) {
  std::vector<T> out;
  out.reserve(array.size());
  for (const json& element : array) {
    T value{};
    from_json(element, value);
    out.push_back(std::move(value));
  }
  return out;
}

// A point is [seconds after the buy, price]; anything else would leave its readers
// indexing past the end.
std::vector<double> point(const json& value) {
  // The order of the tests counts: indexing a const array past its end is undefined, so the size
  // is settled before the elements are looked at. [60, 1.25] passes; [60] and [60, "1.25"] throw.
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    throw DecodingError::dataCorrupted("A point of a field entry must be two numbers.");
  }
  return {value[0].get<double>(), value[1].get<double>()};
}

}  // namespace

File::File(std::vector<std::string> wallets, Date madeAt, std::vector<Ask> asks,
           std::map<std::string, std::vector<Entry>> entries)
    : wallets(std::move(wallets)), madeAt(madeAt), asks(std::move(asks)), entries(std::move(entries)) {
  // `this->` is needed: the plain name means the parameter, which has already been moved from.
  std::sort(this->wallets.begin(), this->wallets.end());
}

std::optional<std::string> duneChain(const Network& network) {
  for (const auto& [id, chain] : kChains) {
    if (network.id() == id) return std::string(chain);
  }
  return std::nullopt;
}

bool isDuneChain(std::string_view chain) {
  // Compares the Dune side of the table, so "bnb" is accepted and "bsc" is not.
  return std::any_of(kChains.begin(), kChains.end(), [&](const auto& entry) { return entry.second == chain; });
}

void to_json(json& out, const Window& window) {
  out = json{{"from", json_coding::encodeDate(window.from)}, {"to", json_coding::encodeDate(window.to)}};
}

void from_json(const json& in, Window& window) {
  using namespace json_coding;
  requireObject(in);
  window = Window{date(in, "from"), date(in, "to")};
}

void to_json(json& out, const Ask& ask) {
  // Starts as an explicit array so that an ask without windows writes [] rather than null, which
  // reading would refuse.
  json windows = json::array();
  for (const Window& window : ask.windows) windows.push_back(window);
  json built{{"type", ask.type},       {"letter", ask.letter},   {"text", ask.text},
             {"chain", ask.chain},     {"windows", std::move(windows)}, {"horizon", ask.horizon},
             {"dropped", ask.dropped}};
  json_coding::putOptional(built, "ageMin", ask.ageMin);
  json_coding::putOptional(built, "ageMax", ask.ageMax);
  json_coding::putOptional(built, "lineMin", ask.lineMin);
  json_coding::putOptional(built, "lineMax", ask.lineMax);
  json_coding::assignFinite(out, std::move(built));
}

void from_json(const json& in, Ask& ask) {
  using namespace json_coding;
  requireObject(in);
  Ask read;
  read.type = text(in, "type");
  read.letter = text(in, "letter");
  read.text = text(in, "text");
  read.chain = text(in, "chain");
  read.windows = records<Window>(arrayMember(in, "windows"));
  read.ageMin = optionalNumber(in, "ageMin");
  read.ageMax = optionalNumber(in, "ageMax");
  read.lineMin = optionalInteger(in, "lineMin");
  read.lineMax = optionalInteger(in, "lineMax");
  read.horizon = number(in, "horizon");
  read.dropped = texts(in, "dropped");
  ask = std::move(read);
}

void to_json(json& out, const Entry& entry) {
  json built{{"token", entry.token}, {"at", json_coding::encodeDate(entry.at)}, {"points", entry.points}};
  json_coding::assignFinite(out, std::move(built));
}

void from_json(const json& in, Entry& entry) {
  using namespace json_coding;
  requireObject(in);
  Entry read;
  read.token = text(in, "token");
  read.at = date(in, "at");
  const json& points = arrayMember(in, "points");
  read.points.reserve(points.size());
  for (const json& value : points) read.points.push_back(point(value));
  entry = std::move(read);
}

void to_json(json& out, const File& file) {
  json asks = json::array();
  for (const Ask& ask : file.asks) asks.push_back(ask);
  json entries = json::object();
  for (const auto& [type, list] : file.entries) {
    json coded = json::array();
    for (const Entry& entry : list) coded.push_back(entry);
    entries[type] = std::move(coded);
  }
  out = json{{"wallets", file.wallets},
             {"madeAt", json_coding::encodeDate(file.madeAt)},
             {"asks", std::move(asks)},
             {"entries", std::move(entries)}};
}

void from_json(const json& in, File& file) {
  using namespace json_coding;
  requireObject(in);
  File read;
  // The wallets keep their stored order, as the sorting constructor is not used here; a list
  // written sorted comes back sorted.
  read.wallets = texts(in, "wallets");
  read.madeAt = date(in, "madeAt");
  read.asks = records<Ask>(arrayMember(in, "asks"));
  const json& entries = member(in, "entries");
  requireObject(entries, "entries");
  for (const auto& [type, list] : entries.items()) {
    // Tested here because `records` itself would take a null for an empty list.
    if (!list.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array of entries for \"" + type + "\".");
    read.entries[type] = records<Entry>(list);
  }
  file = std::move(read);
}

}  // namespace qx::Field

// Shifting the first hash into the second makes the order count: a window from 1 to 2 and one from
// 2 to 1 are mixed differently, and equal ends do not cancel to 0 as with a plain XOR.
std::size_t std::hash<qx::Field::Window>::operator()(const qx::Field::Window& window) const noexcept {
  const std::size_t from = std::hash<double>{}(window.from);
  return from ^ (std::hash<double>{}(window.to) + 0x9e3779b97f4a7c15ULL + (from << 6) + (from >> 2));
}
