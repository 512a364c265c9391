#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// The sampled price of a token over one trade, from the entry onwards, with the return of
/// the position at every sample. Returns are fractions of the entry value (0.25 is +25 %).
struct PricePath {
  /// One point of a path: an instant and the token's USD price at it.
  struct Sample {
    Date time{};
    double price{};

    bool operator==(const Sample&) const = default;
  };

  /// An actual sample of the path picked by a query: its time and its return.
  struct Crossing {
    Date time{};
    double ret{};

    bool operator==(const Crossing&) const = default;
  };

  struct Verdict;

  std::vector<Sample> samples{};  ///< ascending in time; the first is the entry
  std::vector<double> returns{};  ///< one per sample, same order
  double peak{};                ///< the greatest return
  Date peakAt{};                ///< time of the earliest sample holding `peak`
  double trough{};              ///< the smallest return
  Date troughAt{};              ///< time of the earliest sample holding `trough`
  /// Set only by the pool-tape path builder; absent on paths from sampled market prices.
  std::optional<bool> exact{};
  /// Whether `peak` and `trough` are known to be those `fromSamples` found in `returns`, so
  /// that a query may answer "no sample reaches this level" from them without reading the
  /// returns. Set by `fromSamples` alone: a path read back or put together field by field
  /// keeps whatever extremes it was given, and is read in full. Not part of the path's value
  /// (equality and coding leave it out); a caller that changes the lists after building
  /// must clear it.
  bool extremesKnown{};

  /// The only builder: keeps both lists as given and finds peak and trough, the earliest
  /// sample winning ties. A return that is not a number is never chosen unless it is the
  /// first. The caller guarantees one sample per return and at least one return.
  static PricePath fromSamples(std::vector<Sample> samples, std::vector<double> returns);

  /// The return at an instant: the first return at or before the first sample, the last
  /// after the last one, and linear in time between the two samples around it. A path
  /// without samples (only a damaged record holds one) gives its last return, or 0.
  double ret(Date at) const;
  /// The first sample whose return is at or below −level (level 0.2 is a fall to −20 %).
  std::optional<Crossing> firstCrossBelow(double level) const;
  /// `ret` and `firstCrossBelow` for a caller that asks one path at instants that never go
  /// back (or levels that never rise): the search starts at `from`, the sample the previous
  /// question stopped at (0 for the first), and leaves it where this one stopped, so a whole
  /// grid of settings reads the path once. Start again from 0 for an earlier instant.
  double ret(Date at, std::size_t& from) const;
  std::optional<Crossing> firstCrossBelow(double level, std::size_t& from) const;
  /// The first sample whose return is at or above the level.
  std::optional<Crossing> firstCrossAbove(double level) const;
  /// Where a stop `trail` below the highest value so far, active once the position has
  /// gained `arm`, would have sold. The high holds only the samples before the one tested,
  /// so a new high never sells on itself; a return that is not a number never sells and
  /// never raises the high.
  std::optional<Crossing> trailingExit(double trail, double arm) const;
  /// `trailingExit` at every pair of `trails` and `arms` in one pass over the samples: the
  /// exit of trails[i] armed at arms[j] at [j × trails.size() + i].
  std::vector<std::optional<Crossing>> trailingExits(std::span<const double> trails, std::span<const double> arms) const;

  /// Whether no return is at or below `floor`, as the extremes alone tell it: false when they
  /// cannot (unknown extremes, a trough or floor that is not a number), so the caller reads on.
  bool troughAbove(double floor) const { return extremesKnown && trough > floor; }
  /// Whether no return is at or above `level`, as the extremes alone tell it (see `troughAbove`).
  bool peakBelow(double level) const { return extremesKnown && peak < level; }
  /// Whether no high the path reaches, from the entry value 1 on, is at or above 1 + `arm`:
  /// a trailing stop armed there never arms. False when the extremes cannot tell.
  bool neverArms(double arm) const { return extremesKnown && 1.0 + arm > 1.0 && 1.0 + arm > 1.0 + peak; }

  class TrailGrid;

  /// All seven fields of the value (not `extremesKnown`); an absent `exact` differs from false.
  bool operator==(const PricePath& other) const;

 private:
  /// How many samples carry a return; equal lists unless a damaged record was read.
  std::size_t pairedCount() const { return samples.size() < returns.size() ? samples.size() : returns.size(); }
};

/// `trailingExits` for a caller that asks many paths about one grid: the trails and arms are
/// ordered once, and each path's exits are written into the same buffer, valid until the
/// next path is asked. The spans must outlive the grid.
class PricePath::TrailGrid {
 public:
  TrailGrid(std::span<const double> trails, std::span<const double> arms);

  /// The exits of `path`, laid out as `trailingExits` lays them out.
  std::span<const std::optional<Crossing>> exitsOf(const PricePath& path);

 private:
  std::span<const double> trails_;
  std::span<const double> arms_;
  std::vector<std::size_t> byWidth_;  ///< the trails that are numbers, narrowest first
  std::vector<std::size_t> byArm_;    ///< the arms that are numbers, lowest first
  std::vector<std::size_t> unsold_;   ///< per arm: the place in `byWidth_` of its narrowest trail not yet sold
  std::vector<std::optional<Crossing>> exits_;
};

/// Whether raw samples describe a closed trade well enough: `usable` with the trade's path,
/// or `unusable` with the reason shown to the trader.
struct PricePath::Verdict {
  std::variant<PricePath, std::string> value{std::string{}};

  static Verdict usable(PricePath path) { return Verdict{std::move(path)}; }
  static Verdict unusable(std::string reason) { return Verdict{std::move(reason)}; }

  bool isUsable() const { return std::holds_alternative<PricePath>(value); }
  /// The path of a usable verdict; nullptr otherwise.
  const PricePath* path() const { return std::get_if<PricePath>(&value); }
  /// The reason of an unusable verdict; nullptr otherwise.
  const std::string* reason() const { return std::get_if<std::string>(&value); }

  bool operator==(const Verdict&) const = default;
};

// Coding: every key is required except "exact", which is written only when present;
// unknown keys are ignored. Reading keeps the stored peak and trough as they are. Dates take
// the form of the carrier's DateFormScope. Writing a number that is not finite throws
// EncodingError; reading a missing or mistyped key throws DecodingError.
void to_json(nlohmann::json& json, const PricePath::Sample& sample);
void from_json(const nlohmann::json& json, PricePath::Sample& sample);
void to_json(nlohmann::json& json, const PricePath& path);
void from_json(const nlohmann::json& json, PricePath& path);

}  // namespace qx
