#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Records/RuleSpec.h"
#include "Records/RoundTrip.h"
#include "Standings/Standing.h"

namespace qx::Standings {

/// The open positions a watching rule finds past its setting, and the gauge of the position
/// nearest to (or furthest past) it.
struct OverLimit {
  /// The positions whose gauge applies, in the order given.
  std::vector<RoundTrip> past{};
  /// Of every measured position, applying or not, the gauge with the largest share (the
  /// first of equals); none when no position could be measured.
  std::optional<Gauge> lead{};
};

/// Measures each position against the rule's setting; a position the rule cannot measure
/// (no price for the price kinds, no room for the room kind) is left out.
OverLimit overLimit(const std::vector<RoundTrip>& positions, const RuleSpec& spec, Date now);
/// The positions named for a line: their symbols joined as a list below 4, else "4 positions".
std::string positionsText(const std::vector<RoundTrip>& positions);
/// " 2 open positions have no price." for the positions without an open return, or the empty
/// text when every position has one.
std::string unpricedNote(const std::vector<RoundTrip>& positions);

}  // namespace qx::Standings
