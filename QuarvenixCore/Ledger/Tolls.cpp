#include "Ledger/Tolls.h"

#include <cmath>
#include <optional>
#include <utility>

#include "Foundation/OptionalCompactText.h"
#include "Ledger/Enrichment.h"
#include "Records/Fill.h"
#include "Records/PoolTape.h"
#include "Records/Toll.h"

namespace qx {

namespace {

/// How far before and after the trader's swap a front-run and a back-run are looked for.
constexpr std::size_t kSandwichReach = 3;
/// How far the back-run's token amount may differ from the front-run's.
constexpr double kSandwichMatch = 0.02;

bool sameWay(const PoolSwap& a, const PoolSwap& b) { return (a.tokenIn < 0) == (b.tokenIn < 0); }

/// The share of what the trader got that the front-run `j` took: what the swap brought over
/// what the same amount would have brought at the reserves before `j` (constant product).
double lostShare(const PoolSwap& s, double reserveToken, double reserveCash, const PoolSwap& j) {
  const double tokenBeforeJ = j.token - j.tokenIn;
  const double cashBeforeJ = j.cash - j.cashIn;
  if (s.tokenIn < 0) {
    const double got = reserveToken * s.cashIn / (reserveCash + s.cashIn);
    const double without = tokenBeforeJ * s.cashIn / (cashBeforeJ + s.cashIn);
    return 1 - got / without;
  }
  const double got = s.tokenIn * reserveCash / (s.tokenIn + reserveToken);
  const double without = cashBeforeJ * s.tokenIn / (tokenBeforeJ + s.tokenIn);
  return 1 - got / without;
}

}  // namespace

std::optional<Toll> Tolls::measure(std::size_t position, const Fill& fill, const PoolTape& tape) {
  const auto& swaps = tape.swaps;
  const PoolSwap& s = swaps[position];
  const double usd = fill.usd;

  // 1. The reserves before the swap.
  const double reserveToken = s.token - s.tokenIn;
  const double reserveCash = s.cash - s.cashIn;
  if (s.tokenIn == 0 || !(reserveToken > 0) || !(reserveCash > 0) || !(usd > 0)) return std::nullopt;

  // 2. Execution price over the pre-swap price. A swap that moved no cash has no price, and
  // its impact would be infinite.
  const double ratio = std::abs(s.cashIn / s.tokenIn) / (reserveCash / reserveToken);
  if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
  const bool buy = s.tokenIn < 0;
  Toll toll;
  toll.impactShare = buy ? ratio - 1 : 1 - ratio;
  toll.impact = toll.impactShare * usd / ratio;

  // 3. A sandwich: the first qualifying front-run, nearest first, with its first qualifying
  // back-run.
  const std::size_t count = swaps.size();
  bool found = false;
  for (std::size_t back = 1; back <= kSandwichReach && back <= position && !found; ++back) {
    const PoolSwap& j = swaps[position - back];
    if (j.block != s.block || !sameWay(j, s)) continue;
    for (std::size_t ahead = 1; ahead <= kSandwichReach && position + ahead < count; ++ahead) {
      const PoolSwap& k = swaps[position + ahead];
      if (k.block != s.block || sameWay(k, s)) continue;
      if (!(std::abs(std::abs(k.tokenIn / j.tokenIn) - 1) <= kSandwichMatch)) continue;
      if (j.trader && k.trader && *j.trader != *k.trader) continue;
      const double lost = lostShare(s, reserveToken, reserveCash, j);
      if (!(lost > 0 && lost < 1)) continue;
      toll.sandwich = buy ? usd * lost : usd * lost / (1 - lost);
      if (const OptionalCompactText& bot = j.trader ? j.trader : k.trader) toll.bot = bot->str();
      found = true;
      break;
    }
  }

  // 4. The order of the transaction, as the tape recorded it. The swap measured is nearly
  // always one of the fill's own transaction, whose id is then looked up as the fill holds
  // it, rather than as a text put together from the swap's front and tail.
  if (tape.orders) {
    const auto order = s.txID == fill.txID ? tape.orders->find(fill.txID) : tape.orders->find(s.txID.str());
    if (order != tape.orders->end()) toll.order = order->second;
  }
  return toll;
}

namespace Ledger {

void addTolls(RoundTrip& trip) {
  if (!trip.tape || trip.tape->swaps.empty()) return;
  const PoolTape& tape = *trip.tape;
  for (auto& fill : trip.fills.edit()) {
    const bool buy = fill.side == Fill::Side::buy;
    if ((!buy && fill.side != Fill::Side::sell) || !(fill.qty > 0)) continue;
    // Only the first swap of the transaction that goes the fill's way is measured.
    std::optional<std::size_t> position;
    const TxIDProbe txID(fill.txID);
    for (std::size_t at = 0; at < tape.swaps.size(); ++at) {
      const PoolSwap& swap = tape.swaps[at];
      if (txID.matches(swap.txID) && (swap.tokenIn < 0) == buy) {
        position = at;
        break;
      }
    }
    if (!position) continue;
    auto toll = Tolls::measure(*position, fill, tape);
    if (!toll) continue;
    fill.bill = fill.billWithImpact(toll->impact);
    fill.toll = std::move(*toll);
  }
}

void addTolls(std::vector<RoundTrip>& trips) {
  for (auto& trip : trips) addTolls(trip);
}

}  // namespace Ledger
}  // namespace qx
