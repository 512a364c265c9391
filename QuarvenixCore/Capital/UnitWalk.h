#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Capital/BalanceLines.h"
#include "Capital/Valuation.h"
#include "Records/CapitalFlows.h"
#include "Records/RoundTrip.h"

// The account valued like a fund: every inflow buys units at the value per unit of the
// moment, every outflow redeems units spread over the open tranches, and the value per unit
// is looked at every day end, a week after each inflow, and now.
namespace qx::UnitWalk {

using Key = CapitalFlows::Key;

/// One traded position over time: per counted fill, its key, the quantity held after it
/// (never below 0) and the last known unit price.
struct Held {
  const RoundTrip* trip{};
  std::vector<Key> keys{};
  std::vector<double> qty{};
  std::vector<double> price{};
};

/// A trip's fills in time order that belong to a known transaction; none without one.
std::optional<Held> heldOf(const RoundTrip& trip, const BalanceLines::TxPlaces& seq);
/// `heldOf` with each fill's transaction place already found: `places[k]` for the trip's
/// fill k, negative for a fill outside the activity.
std::optional<Held> heldAt(const RoundTrip& trip, std::span<const std::int64_t> places);

/// One entry of the walk: a flow to apply, or a look at the account (a series point without
/// a tranche, the one-week look of a tranche with one).
struct Look {
  std::optional<std::size_t> tranche{};
};
using Step = std::variant<CashFlow, Look>;

/// What the walk values the account with.
struct Inputs {
  const std::unordered_map<AssetID, BalanceLines::Line>& lines;
  const std::vector<Held>& holdings;
  const Valuation::Context& valuation;
};

/// What the walk gives the build.
struct Outcome {
  std::vector<Tranche> tranches{};
  std::vector<NAVPoint> series{};
  double navNow{};
  std::optional<double> navpuNow{};
  double unpricedNow{};
};

/// The value of the cash lines just before the key.
double valueOfLines(const Key& key, const Inputs& inputs);
/// The value of the positions just before the key; with `countUnpriced`, what only a
/// position's own last trade price values is added to `unpriced`.
double valueOfHeld(const Key& key, const Inputs& inputs, bool countUnpriced, double& unpriced);

/// Walks the steps (sorted by key, equal keys in their order) merged with the one-week looks
/// it schedules, then completes the tranches and values the account now.
Outcome run(const std::vector<std::pair<Key, Step>>& steps, const Inputs& inputs);

/// Minimum of `history` over [start, end) by a sparse table built once; none when empty.
class MinTable {
 public:
  explicit MinTable(const std::vector<double>& history);
  std::optional<double> lowestBetween(std::size_t start, std::size_t end) const;

 private:
  std::vector<std::vector<double>> levels_;
};

}  // namespace qx::UnitWalk
