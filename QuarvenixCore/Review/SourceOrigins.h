#pragma once

#include <optional>
#include <span>
#include <vector>

#include "Records/Look.h"
#include "Records/SourceReport.h"

namespace qx {

struct RoundTrip;
class TripTable;

/// Where traded tokens came to the trader's attention.
namespace Sources {

/// The report over the counted trades among `trips`; none when none of them has an origin.
/// With `ids`, the table of these trips, each id is read from it rather than built.
std::optional<SourceReport> report(const std::vector<RoundTrip>& trips, const TripTable* ids = nullptr);

/// How long before a buy a look may lie and still count as the buy's origin, in seconds.
inline constexpr double lead = 86400;

/// Marks every trip with the origin of the earliest look of its token from a day before
/// its first buy to a minute after it. A trip whose token has looks but none in that
/// window loses its origin; a trip whose token has no looks, or whose basis came in by a
/// transfer, keeps its own. Looks whose origin is the chain count for nothing.
void addOrigins(std::vector<RoundTrip>& trips, const std::vector<Look>& looks);
/// The same with the looks read in place.
void addOrigins(std::vector<RoundTrip>& trips, std::span<const LookRead> looks);

}  // namespace Sources
}  // namespace qx
