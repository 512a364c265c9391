/*
 * Rebuilds a position as it stood at a past moment from its trip's fills, pool tape and price
 * path, then judges a whole set of such positions. Each rebuilt position carries its held
 * quantity, cost, pool and hourly returns; one judgement uses the pools to estimate the loss on
 * selling, the other uses cost weights and returns to measure how much of the book moves together.
 * No state is kept between calls.
 */
#include "OpenBook/PastBook.h"

#include <algorithm>
#include <iterator>

#include "OpenBook/BookAnalysis.h"
#include "Records/PoolTape.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

/// Pools must cover at least this share of the book's cost for a past haircut.
constexpr double kMinPoolCover = 0.8;

PoolState::Kind stateKind(PoolTape::Kind kind) {
  switch (kind) {
    case PoolTape::Kind::v2: return PoolState::Kind::v2;
    case PoolTape::Kind::v3: return PoolState::Kind::v3;
    case PoolTape::Kind::curve: return PoolState::Kind::curve;
    case PoolTape::Kind::product: return PoolState::Kind::product;
  }
  return PoolState::Kind::v2;
}

/// The pool a complete tape last saw at or before `at`, with both reserves above 0.
std::optional<PoolState> pastPool(const RoundTrip& trip, Date at) {
  const PoolTape* tape = trip.tape.get();
  if (tape == nullptr || !tape->complete) return std::nullopt;
  // Needs swaps in ascending time order; a swap at exactly `at` still counts, since the search
  // stops at the first one strictly later.
  auto after = std::upper_bound(tape->swaps.begin(), tape->swaps.end(), at,
                                [](Date moment, const PoolSwap& swap) { return moment < swap.time; });
  if (after == tape->swaps.begin()) return std::nullopt;
  const PoolSwap& swap = *std::prev(after);
  if (!(swap.token > 0) || !(swap.cash > 0)) return std::nullopt;
  const PoolState::Kind kind = stateKind(tape->kind);
  // The reserves come from the swap, but the fee is the fixed one for the pool's kind.
  return PoolState{kind, tape->pool, swap.token, swap.cash, AssetID::native(trip.asset.network), PastBook::fee(kind), swap.time};
}

}  // namespace

double PastBook::fee(PoolState::Kind kind) {
  switch (kind) {
    case PoolState::Kind::v2:
    case PoolState::Kind::v3: return 0.003;
    case PoolState::Kind::curve: return 0.0125;
    case PoolState::Kind::product: return 0.0025;
  }
  return 0.003;
}

std::optional<BookReport::Past> PastBook::make(const RoundTrip& trip, Date at) {
  double held = 0, boughtQty = 0, boughtCost = 0;
  for (const Fill& fill : trip.fills) {
    // A fill at exactly `at` is left out, so a position probed at the moment of a trade is the one
    // held before it.
    if (!(fill.time < at)) continue;
    switch (fill.side) {
      case Fill::Side::buy:
        held += fill.qty;
        boughtQty += fill.qty;
        boughtCost += fill.usd;
        break;
      case Fill::Side::received: held += fill.qty; break;
      case Fill::Side::sell:
      case Fill::Side::sent: held -= fill.qty; break;
    }
  }
  if (!(held > 0) || !(boughtQty > 0)) return std::nullopt;
  BookReport::Past past;
  past.held = held;
  // Sales lower the cost in proportion and leave the average price alone: 200 bought for $80, then
  // 50 sold, leaves 150 at $60.
  past.cost = boughtCost * held / boughtQty;
  past.pool = pastPool(trip, at);
  if (const PricePath* path = trip.path.get()) {
    past.returns = BookAnalysis::returns(path->samples, at - BookReport::week, at, BookReport::hour);
  }
  return past;
}

std::optional<double> PastBook::haircut(const std::vector<BookReport::Past>& positions) {
  if (positions.empty()) return 0.0;
  double total = 0, covered = 0, lost = 0;
  bool counted = false;
  for (const BookReport::Past& position : positions) {
    total += position.cost;
    if (!position.pool || !(position.pool->token > 0)) continue;
    const PoolState& pool = *position.pool;
    const double price = pool.cash / pool.token;
    if (!(price > 0)) continue;
    const double sold = (1 - pool.fee) * position.held;
    // Price impact and fee both show up here: 900 tokens against 90 cash, a 0.0125 fee and 100
    // held bring about 8.90 instead of 10, a cut of about 0.11.
    const double sale = pool.cash * sold / (pool.token + sold);
    double cut = 1 - sale / (price * position.held);
    // Written as a negated test so that NaN also becomes 0.
    if (!(cut >= 0)) cut = 0;
    counted = true;
    covered += position.cost;
    lost += position.cost * cut;
  }
  if (!counted) return std::nullopt;
  if (!(total > 0) || !(covered / total >= kMinPoolCover)) return std::nullopt;
  // Averaged over the covered cost only, so positions without a pool do not dilute the loss.
  return lost / covered;
}

std::optional<std::pair<double, double>> PastBook::overlap(const std::vector<BookReport::Past>& positions) {
  double total = 0;
  for (const BookReport::Past& position : positions) total += position.cost;
  std::vector<double> weights;
  std::vector<BookReport::Returns> hourly;
  for (const BookReport::Past& position : positions) {
    weights.push_back(total > 0 ? position.cost / total : 0.0);
    hourly.push_back(position.returns);
  }
  const BookReport::Overlap result = BookAnalysis::overlap(weights, hourly);
  if (!result.effectiveBets || !result.maxOverlap) return std::nullopt;
  return std::pair{*result.effectiveBets, *result.maxOverlap};
}

}  // namespace qx
