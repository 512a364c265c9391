/*
 * Keeps measured fact values with the time of each measurement and hands them out only while they
 * are recent enough for the date asked about. Numeric facts each have their own time, whereas the
 * market regimes share a single one. Sets are built by at(), layered by merging() and stored as
 * JSON. FactReadingsScope binds one set to the current thread, and code further down the call
 * chain reaches it through current().
 */
#include "Records/FactReadings.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace json_coding;

// Each thread starts with nothing bound and does not see a scope opened on another thread.
thread_local const FactReadings* boundReadings = nullptr;

// The distance counts in both directions, so a measurement taken shortly after the date is fresh
// too. A distance equal to the window still passes.
bool isFresh(Date measured, Date date, double window) { return std::fabs(measured - date) <= window; }

template <class Encode>
json factObject(const std::unordered_map<Fact, double>& map, Encode encode) {
  json out = json::object();
  for (const auto& [fact, value] : map) out[fact.key()] = encode(value);
  return out;
}

/// A reading is a measured number: JSON text cannot carry one that is not finite, but a value
/// built in memory can, and such a reading is refused rather than kept.
double finiteReading(double value, const std::string& path) {
  if (!std::isfinite(value)) throw DecodingError::dataCorrupted(path + " is not a finite number");
  return value;
}

template <class Decode>
std::unordered_map<Fact, double> readFactObject(const json& in, std::string_view key, Decode decode) {
  const json& object = member(in, key);
  requireObject(object, key);
  std::unordered_map<Fact, double> out;
  // Keys arrive sorted, so of two keys naming the same fact the later one always wins.
  for (const auto& [name, value] : object.items()) {
    // Decoded before the name is looked up, so a malformed value is an error even under an unknown
    // key. With a good value, an unknown key is simply dropped.
    const double read = decode(value, std::string(key) + "." + name);
    if (auto fact = Fact::withKey(name)) out[*fact] = read;
  }
  return out;
}

}  // namespace

FactReadings FactReadings::at(Date at, std::unordered_map<Fact, double> values, std::map<MarketFamily, Regime> regimes) {
  FactReadings readings;
  // The times are taken from the map before it is moved away on the next line.
  for (const auto& [fact, value] : values) readings.times[fact] = at;
  readings.values = std::move(values);
  // Without regimes no time is set, so merging() will not take an empty set for a newer one.
  if (!regimes.empty()) readings.regimesAt = at;
  readings.regimes = std::move(regimes);
  return readings;
}

FactReadings FactReadings::merging(const std::optional<FactReadings>& other) const {
  FactReadings merged = *this;
  if (!other) return merged;
  // The other set wins for facts that both hold; facts found only here stay.
  for (const auto& [fact, value] : other->values) merged.values[fact] = value;
  for (const auto& [fact, time] : other->times) merged.times[fact] = time;
  if (other->regimesAt) {
    // Replaced as a whole, not family by family, because one time stands for all regimes and a mix
    // would give older ones the newer time.
    merged.regimes = other->regimes;
    merged.regimesAt = other->regimesAt;
  }
  return merged;
}

double FactReadings::window(const Fact& fact) {
  if (fact.kind == Fact::Case::marketRegime) return regimeWindow;
  // The prefix decides, so a new fact whose key begins with "state." gets this window without a
  // change here.
  if (fact.key().starts_with("state.")) return stateWindow;
  return otherWindow;
}

std::optional<double> FactReadings::freshValue(const Fact& fact, Date date) const {
  const auto time = times.find(fact);
  // A fact without a time counts as not fresh, even when a value for it is present.
  if (time == times.end() || !isFresh(time->second, date, window(fact))) return std::nullopt;
  const auto value = values.find(fact);
  if (value == values.end()) return std::nullopt;
  return value->second;
}

std::optional<Regime> FactReadings::freshRegime(MarketFamily family, Date date) const {
  if (!regimesAt || !isFresh(*regimesAt, date, regimeWindow)) return std::nullopt;
  const auto regime = regimes.find(family);
  if (regime == regimes.end()) return std::nullopt;
  return regime->second;
}

void to_json(json& out, const FactReadings& readings) {
  json built = json::object();
  built["values"] = factObject(readings.values, [](double value) { return json(value); });
  built["times"] = factObject(readings.times, [](Date time) { return encodeDate(time); });
  if (!readings.regimes.empty()) {
    json regimes = json::object();
    for (const auto& [family, regime] : readings.regimes) regimes[std::string(toString(family))] = regime;
    built["regimes"] = std::move(regimes);
  }
  if (readings.regimesAt) built["regimesAt"] = encodeDate(*readings.regimesAt);
  assignFinite(out, std::move(built));
}

void from_json(const json& in, FactReadings& readings) {
  requireObject(in);
  FactReadings read;
  read.values = readFactObject(in, "values", [](const json& value, const std::string& path) {
    return finiteReading(toDouble(value, path), path);
  });
  read.times = readFactObject(in, "times", [](const json& value, const std::string& path) {
    return finiteReading(decodeDate(value, path), path);
  });
  if (const json* regimes = optionalMember(in, "regimes")) {
    requireObject(*regimes, "regimes");
    for (const auto& [name, value] : regimes->items()) {
      const auto number = toInt(value, "regimes." + name);
      const auto family = marketFamilyFromString(name);
      const auto regime = regimeFromRawValue(number);
      // An unknown family name or regime number is skipped, and the remaining regimes are still
      // read.
      if (family && regime) read.regimes[*family] = *regime;
    }
  }
  read.regimesAt = optionalDate(in, "regimesAt");
  // Called for its check alone; the returned number is not needed.
  if (read.regimesAt) finiteReading(*read.regimesAt, "regimesAt");
  readings = std::move(read);
}

FactReadingsScope::FactReadingsScope(std::optional<FactReadings> readings)
    : readings_(std::move(readings)), previous_(boundReadings) {
  // Points at the scope's own copy, so the pointer is good only while the scope lives. A scope
  // made with none binds null and hides the outer readings until it ends.
  boundReadings = readings_ ? &*readings_ : nullptr;
}

// Scopes must end in the reverse order of their creation, on the thread that made them, for the
// right set to come back.
FactReadingsScope::~FactReadingsScope() { boundReadings = previous_; }

const FactReadings* FactReadingsScope::current() { return boundReadings; }

}  // namespace qx
