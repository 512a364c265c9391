#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"
#include "Records/Look.h"

namespace qx {

/// One checked token with its outcome: whether the trader bought it soon after looking (a
/// pick) or passed on it, and the return a buy shortly after the look would have made.
struct PricedLook {
  Look look{};
  bool picked{};
  /// As a fraction of the stake, net of the trader's usual fees.
  double ret{};

  const std::string& id() const { return look.id; }
  bool operator==(const PricedLook&) const = default;
};

/// Picks against passes: the looks of one pricing run with their outcomes and counts, and the
/// estimated edge of the trader's choices. Rebuilt at each run, never stored.
struct PassBook {
  static constexpr std::size_t minPicks = 20;
  static constexpr std::size_t minPasses = 20;
  static constexpr std::int64_t minDays = 5;
  /// Passes a rule needs before its free test is given.
  static constexpr std::size_t minFree = 8;

  /// A rule's free test: how its passes went on.
  struct FreeTest {
    std::int64_t count{};
    double mean{};
    bool operator==(const FreeTest&) const = default;
  };

  std::int64_t looks{};
  std::vector<PricedLook> picks{};
  std::vector<PricedLook> passes{};
  /// Looks old enough to price with no return to be had.
  std::int64_t unpriced{};
  /// Looks still too recent to price.
  std::int64_t waiting{};
  /// Days on which some market-cap band holds both a pick and a pass.
  std::int64_t days{};
  /// Mean pass return less mean pick return, matched by day and band; none until ready.
  std::optional<Estimate> edge{};
  /// The median amount invested per counted trip, USD.
  std::optional<double> size{};
  /// Adopted rule id → the passes that rule said no to, in pass order.
  std::map<std::string, std::vector<PricedLook>> freeTests{};
  /// The two averages whose difference is `edge`: each side's mean return with every day and
  /// band weighted as the edge weighs it. Set with `edge`, so that what the card's bars show
  /// is what its sentence says.
  struct Matched {
    double bought{};
    double passed{};
    bool operator==(const Matched&) const = default;
  };
  std::optional<Matched> matched{};

  bool ready() const { return picks.size() >= minPicks && passes.size() >= minPasses && days >= minDays; }
  /// None for a rule with fewer than `minFree` passes.
  std::optional<FreeTest> freeTest(const std::string& ruleID) const;

  bool operator==(const PassBook&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::PricedLook> {
  std::size_t operator()(const qx::PricedLook& priced) const noexcept {
    return std::hash<std::string>{}(priced.look.id) ^ (std::hash<bool>{}(priced.picked) << 1) ^
           (std::hash<double>{}(priced.ret) << 2);
  }
};
