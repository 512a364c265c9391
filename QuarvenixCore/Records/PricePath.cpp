#include "Records/PricePath.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

PricePath PricePath::fromSamples(std::vector<Sample> samples, std::vector<double> returns) {
  PricePath path;
  // Strict comparisons keep the earliest of equal returns, and a return that is not a
  // number never takes the place of another.
  std::size_t peakIndex = 0;
  std::size_t troughIndex = 0;
  for (std::size_t i = 1; i < returns.size(); ++i) {
    if (returns[i] > returns[peakIndex]) peakIndex = i;
    if (returns[i] < returns[troughIndex]) troughIndex = i;
  }
  if (!returns.empty()) {
    path.peak = returns[peakIndex];
    path.trough = returns[troughIndex];
  }
  if (peakIndex < samples.size()) path.peakAt = samples[peakIndex].time;
  if (troughIndex < samples.size()) path.troughAt = samples[troughIndex].time;
  path.samples = std::move(samples);
  path.returns = std::move(returns);
  path.extremesKnown = true;
  return path;
}

bool PricePath::operator==(const PricePath& other) const {
  return samples == other.samples && returns == other.returns && peak == other.peak && peakAt == other.peakAt &&
         trough == other.trough && troughAt == other.troughAt && exact == other.exact;
}

double PricePath::ret(Date at) const {
  std::size_t from = 0;
  return ret(at, from);
}

double PricePath::ret(Date at, std::size_t& from) const {
  const std::size_t count = pairedCount();
  if (count == 0) return returns.empty() ? 0.0 : returns.back();
  // The first sample not before `at`. Every sample before `from` lay before the earlier
  // instant, so before this one too.
  std::size_t i = from;
  while (i < count && samples[i].time < at) ++i;
  from = i;
  if (i == count) return returns[count - 1];
  if (i == 0) return returns[0];
  const Sample& before = samples[i - 1];
  const Sample& after = samples[i];
  const double f = (at - before.time) / (after.time - before.time);
  return returns[i - 1] + f * (returns[i] - returns[i - 1]);
}

std::optional<PricePath::Crossing> PricePath::firstCrossBelow(double level) const {
  std::size_t from = 0;
  return firstCrossBelow(level, from);
}

std::optional<PricePath::Crossing> PricePath::firstCrossBelow(double level, std::size_t& from) const {
  const std::size_t count = pairedCount();
  const double floor = -level;
  const double* const r = returns.data();
  std::size_t& i = from;
  // Every return lies at or above the trough (one that is not a number crosses nothing), so
  // a trough above the floor leaves the walk nothing to find; it would stop at the end.
  if (troughAbove(floor)) {
    i = std::max(i, count);
    return std::nullopt;
  }
  // Four returns are tested at once, with no branch between them, until a block holds the
  // crossing; the sample itself is then found one by one. A return that is not a number
  // fails every test, as it fails the single one.
  while (i + 4 <= count && !((r[i] <= floor) | (r[i + 1] <= floor) | (r[i + 2] <= floor) | (r[i + 3] <= floor))) i += 4;
  for (; i < count; ++i) {
    if (r[i] <= floor) return Crossing{samples[i].time, r[i]};
  }
  return std::nullopt;
}

std::optional<PricePath::Crossing> PricePath::firstCrossAbove(double level) const {
  if (peakBelow(level)) return std::nullopt;
  const std::size_t count = pairedCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (returns[i] >= level) return Crossing{samples[i].time, returns[i]};
  }
  return std::nullopt;
}

std::optional<PricePath::Crossing> PricePath::trailingExit(double trail, double arm) const {
  // The high is the entry value or 1 + some return, never above 1 + peak: one that never
  // reaches the arm never lets the stop sell.
  if (neverArms(arm)) return std::nullopt;
  const std::size_t count = pairedCount();
  double high = 1.0;  // the entry value
  for (std::size_t i = 0; i < count; ++i) {
    const double value = 1.0 + returns[i];
    // Both comparisons are false for a value that is not a number, so it neither sells nor
    // raises the high.
    if (high >= 1.0 + arm && value <= (1.0 - trail) * high) return Crossing{samples[i].time, returns[i]};
    if (value > high) high = value;
  }
  return std::nullopt;
}

std::vector<std::optional<PricePath::Crossing>> PricePath::trailingExits(std::span<const double> trails,
                                                                        std::span<const double> arms) const {
  TrailGrid grid(trails, arms);
  const std::span<const std::optional<Crossing>> exits = grid.exitsOf(*this);
  return {exits.begin(), exits.end()};
}

PricePath::TrailGrid::TrailGrid(std::span<const double> trails, std::span<const double> arms)
    : trails_(trails), arms_(arms), unsold_(arms.size(), 0), exits_(trails.size() * arms.size()) {
  // While the high is finite, a wider trail sells at or after a narrower one: (1 − trail) ×
  // high falls as the trail widens. So each arm's trails are tested narrowest first, and the
  // first that does not sell at a sample stops the rest. A trail that is not a number never
  // sells (its comparison is false), so it is left out.
  for (std::size_t i = 0; i < trails.size(); ++i)
    if (!std::isnan(trails[i])) byWidth_.push_back(i);
  std::stable_sort(byWidth_.begin(), byWidth_.end(), [&](std::size_t a, std::size_t b) { return trails[a] < trails[b]; });
  // The high never falls, so the arms it has reached are always the lowest ones; an arm that
  // is not a number is never reached.
  for (std::size_t j = 0; j < arms.size(); ++j)
    if (!std::isnan(arms[j])) byArm_.push_back(j);
  std::stable_sort(byArm_.begin(), byArm_.end(), [&](std::size_t a, std::size_t b) { return arms[a] < arms[b]; });
}

std::span<const std::optional<PricePath::Crossing>> PricePath::TrailGrid::exitsOf(const PricePath& path) {
  std::fill(exits_.begin(), exits_.end(), std::nullopt);
  std::fill(unsold_.begin(), unsold_.end(), 0);
  const std::size_t width = trails_.size();
  const std::size_t trailCount = byWidth_.size();
  if (trailCount == 0) return exits_;
  // The arms the high can reach, the lowest ones: a path that reaches none sells nowhere, and
  // one whose reachable arms have all sold has nothing left to find.
  // Unreachable arms are the highest, so they lie together at the end of `byArm_`.
  const std::size_t reachable = static_cast<std::size_t>(
      std::partition_point(byArm_.begin(), byArm_.end(), [&](std::size_t j) { return !path.neverArms(arms_[j]); }) -
      byArm_.begin());
  if (reachable == 0) return exits_;
  const std::size_t count = path.pairedCount();
  const std::vector<double>& returns = path.returns;
  const double narrowest = trails_[byWidth_.front()];
  std::size_t armed = 0;  // how many of `byArm_` the high has reached
  std::size_t soldOut = 0;  // how many of those have every trail sold
  double high = 1.0;  // the entry value
  for (std::size_t i = 0; i < count; ++i) {
    while (armed < byArm_.size() && high >= 1.0 + arms_[byArm_[armed]]) ++armed;
    const double value = 1.0 + returns[i];
    // The high is at least the entry value, so while it is finite a value above the
    // narrowest trail's line lies above every wider one's too: no arm sells on it.
    if (armed == 0 || (std::isfinite(high) && !(value <= (1.0 - narrowest) * high))) {
      if (value > high) high = value;
      continue;
    }
    for (std::size_t a = 0; a < armed; ++a) {
      const std::size_t j = byArm_[a];
      std::size_t& first = unsold_[j];
      if (first == trailCount) continue;
      std::optional<Crossing>* row = exits_.data() + j * width;
      for (std::size_t k = first; k < trailCount; ++k) {
        std::optional<Crossing>& exit = row[byWidth_[k]];
        if (exit) continue;
        if (value <= (1.0 - trails_[byWidth_[k]]) * high) exit = Crossing{path.samples[i].time, returns[i]};
        else if (std::isfinite(high)) break;
      }
      while (first < trailCount && row[byWidth_[first]]) ++first;
      if (first == trailCount) ++soldOut;
    }
    // Every reachable arm sold on every trail: the rest of the path changes nothing.
    if (soldOut == reachable) break;
    if (value > high) high = value;
  }
  return exits_;
}

namespace {

double pathNumber(double value) {
  if (!std::isfinite(value)) throw EncodingError("A price path number that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const PricePath::Sample& sample) {
  // Built aside: a refusal thrown while `out` is half made inside a json constructor (a
  // list of samples) would leak what it held.
  json built = json::object();
  built["time"] = encodeDate(sample.time);
  built["price"] = pathNumber(sample.price);
  out = std::move(built);
}

void from_json(const json& in, PricePath::Sample& sample) {
  PricePath::Sample read;
  read.time = date(in, "time");
  read.price = number(in, "price");
  sample = read;
}

void to_json(json& out, const PricePath& path) {
  json returns = json::array();
  for (double value : path.returns) returns.push_back(pathNumber(value));
  out = json::object();
  out["samples"] = path.samples;
  out["returns"] = std::move(returns);
  out["peak"] = pathNumber(path.peak);
  out["peakAt"] = encodeDate(path.peakAt);
  out["trough"] = pathNumber(path.trough);
  out["troughAt"] = encodeDate(path.troughAt);
  if (path.exact) out["exact"] = *path.exact;
}

void from_json(const json& in, PricePath& path) {
  PricePath read;
  const json& samples = member(in, "samples");
  if (!samples.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"samples\".");
  read.samples.reserve(samples.size());
  for (const auto& item : samples) read.samples.push_back(item.get<PricePath::Sample>());
  const json& returns = member(in, "returns");
  if (!returns.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"returns\".");
  read.returns.reserve(returns.size());
  for (const auto& item : returns) read.returns.push_back(toDouble(item, "returns"));
  read.peak = number(in, "peak");
  read.peakAt = date(in, "peakAt");
  read.trough = number(in, "trough");
  read.troughAt = date(in, "troughAt");
  if (const json* exact = optionalMember(in, "exact")) read.exact = toBool(*exact, "exact");
  path = std::move(read);
}

}  // namespace qx
