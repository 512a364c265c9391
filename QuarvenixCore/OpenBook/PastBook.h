#pragma once

// The open book as it stood at a past moment, rebuilt from the trips' own records with no
// live read, for the book facts of a past probe.

#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Records/BookReport.h"
#include "Records/PoolState.h"

namespace qx {

struct RoundTrip;

namespace PastBook {

/// The position from the trip's fills strictly before `at`; none when nothing is held or
/// nothing was bought.
std::optional<BookReport::Past> make(const RoundTrip& trip, Date at);

/// The share a sale of each position into its pool would lose, averaged by cost over the
/// positions with a pool; 0 for no positions; none when the pools cover less than 80 % of
/// the book's cost.
std::optional<double> haircut(const std::vector<BookReport::Past>& positions);

/// (effective bets, largest overlap) of the positions weighted by cost, from their hourly
/// returns; (0, 0) for no positions; none when either figure is withheld.
std::optional<std::pair<double, double>> overlap(const std::vector<BookReport::Past>& positions);

/// The fee a rebuilt pool of this kind charges on a sale.
double fee(PoolState::Kind kind);

}  // namespace PastBook
}  // namespace qx
