#include "Ledger/Splits.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Foundation/Stats.h"
#include "Ledger/Enrichment.h"
#include "Records/PoolTape.h"
#include "Records/Split.h"

namespace qx {

namespace {

/// The window around the buy in which other swaps give the average price: a tenth of the
/// hold, within these bounds (seconds).
constexpr double kNearbyShare = 0.1;
constexpr double kNearbyMin = 15;
constexpr double kNearbyMax = 300;
/// The usual hold counts for at most this long when the mark is placed.
constexpr double kMarkLimit = 3600;

bool isIncoming(const Fill& fill) { return fill.side == Fill::Side::buy || fill.side == Fill::Side::received; }
bool isOutgoing(const Fill& fill) { return fill.side == Fill::Side::sell || fill.side == Fill::Side::sent; }

/// A rate or price the replay may divide by or multiply with. An infinite one (a swap that
/// moved no cash, a pool left without tokens) would turn the parts into infinities whose
/// sum is no number, so it counts as missing.
bool usable(double value) { return value > 0 && std::isfinite(value); }

/// The pool's price (cash per token) right after a swap.
double priceAfter(const PoolSwap& swap) { return swap.cash / swap.token; }

}  // namespace

std::optional<Split> Splits::of(const RoundTrip& trip, double usualSize, double usualHold) {
  if (!trip.tape) return std::nullopt;
  return of(trip, usualSize, usualHold, trip.tape->own(trip));
}

std::optional<Split> Splits::of(const RoundTrip& trip, double usualSize, double usualHold, const PoolTape::Own& own) {
  // 1. A scored trip with a tape.
  if (!trip.isScored() || !trip.tape || !trip.closedAt) return std::nullopt;
  const PoolTape& tape = *trip.tape;
  const double cost = trip.costOfSold;
  const double hold = *trip.closedAt - trip.openedAt;
  if (!(cost > 0) || !(usualSize > 0)) return std::nullopt;

  // 2. One fill in, one fill out, and one own swap each way, the buy first.
  const Fill* incoming = nullptr;
  const Fill* outgoing = nullptr;
  for (const Fill& fill : trip.fills) {
    const Fill** slot = isIncoming(fill) ? &incoming : isOutgoing(fill) ? &outgoing : nullptr;
    if (slot == nullptr) continue;
    if (*slot != nullptr) return std::nullopt;
    *slot = &fill;
  }
  if (incoming == nullptr || outgoing == nullptr) return std::nullopt;
  if (own.buys.size() != 1 || own.sells.size() != 1 || own.buys.front() >= own.sells.front()) return std::nullopt;
  const std::size_t buyAt = own.buys.front();
  const std::size_t sellAt = own.sells.front();
  const PoolSwap& buy = tape.swaps[buyAt];
  const PoolSwap& sell = tape.swaps[sellAt];

  // 3. Dollars per unit of the pool's cash at the buy and at the sale, and the token reserves
  // before each.
  const double buyRate = incoming->usd / std::abs(buy.cashIn);
  const double sellRate = outgoing->usd / std::abs(sell.cashIn);
  const double tokensBeforeBuy = buy.token - buy.tokenIn;
  const double tokensBeforeSell = sell.token - sell.tokenIn;
  if (!usable(tokensBeforeBuy) || !usable(tokensBeforeSell) || !usable(buyRate) || !usable(sellRate)) {
    return std::nullopt;
  }

  // 4. The price just before the buy.
  const double beforeBuy = (buy.cash - buy.cashIn) / tokensBeforeBuy * buyRate;

  // 5. The average price of the other swaps around the buy.
  const double window = std::clamp(hold * kNearbyShare, kNearbyMin, kNearbyMax);
  double nearbyCash = 0;
  double nearbyTokens = 0;
  bool anyNearby = false;
  for (std::size_t at = 0; at < tape.swaps.size(); ++at) {
    const PoolSwap& swap = tape.swaps[at];
    if (at == buyAt || swap.tokenIn == 0 || !(std::abs(swap.time - buy.time) <= window)) continue;
    anyNearby = true;
    nearbyCash += std::abs(swap.cashIn);
    nearbyTokens += std::abs(swap.tokenIn);
  }
  const double aroundBuy = anyNearby && nearbyTokens > 0 ? nearbyCash / nearbyTokens * buyRate : beforeBuy;

  // 6. and 7. The price at the mark, the usual hold (at most an hour) after the opening.
  const double markAfter = std::min(usualHold, kMarkLimit);
  const Date mark = trip.openedAt + markAfter;
  double atMark = 0;
  if (mark < sell.time) {
    // Held past the mark: the swaps between the buy and the sale must all be there.
    if (!tape.complete) return std::nullopt;
    const PoolSwap* last = nullptr;
    for (std::size_t at = sellAt; at-- > 0;) {
      if (tape.swaps[at].time <= mark) {
        last = &tape.swaps[at];
        break;
      }
    }
    if (last == nullptr) return std::nullopt;
    const double share = std::clamp(hold > 1 ? markAfter / hold : markAfter, 0.0, 1.0);
    atMark = priceAfter(*last) * (buyRate + (sellRate - buyRate) * share);
  } else {
    // Sold by the mark: the tape must reach it.
    if (!tape.covered || !(*tape.covered >= mark)) return std::nullopt;
    const PoolSwap* last = &sell;
    for (std::size_t at = tape.swaps.size(); at-- > 0;) {
      if (tape.swaps[at].time <= mark) {
        last = &tape.swaps[at];
        break;
      }
    }
    atMark = priceAfter(*last) * sellRate;
  }

  // 8. and 9. Every price positive; the pool's own return from before the buy to before the
  // sale.
  const double beforeSell = (sell.cash - sell.cashIn) / tokensBeforeSell * sellRate;
  if (!usable(aroundBuy) || !usable(beforeBuy) || !usable(atMark) || !std::isfinite(beforeSell)) return std::nullopt;
  const double poolReturn = beforeSell / beforeBuy - 1;

  // 10. The parts; pick + entry + exit make the usual size's pool return, so the five add
  // up to the realised result.
  Split split;
  split.pick = usualSize * (atMark / aroundBuy - 1);
  split.entry = usualSize * (atMark / beforeBuy - atMark / aroundBuy);
  split.exit = usualSize * (beforeSell - atMark) / beforeBuy;
  split.size = (cost - usualSize) * poolReturn;
  split.toll = trip.realizedPnL() - cost * poolReturn;
  return split;
}

namespace Ledger {

namespace {

/// The splits of the trips against their usual size and hold, each made by `split`.
template <class Split>
void addSplitsBy(std::vector<RoundTrip>& trips, const Split& split) {
  const auto usual = usualForSplits(trips);
  if (!usual) return;
  for (std::size_t i = 0; i < trips.size(); ++i) trips[i].split = split(i, usual->size, usual->hold);
}

}  // namespace

std::optional<UsualTrip> usualForSplits(const std::vector<RoundTrip>& trips) {
  std::vector<double> costs;
  std::vector<double> holds;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    costs.push_back(trip.costOfSold);
    holds.push_back(*trip.closedAt - trip.openedAt);
  }
  const auto usualSize = Stats::quantileOne(costs, 0.5);
  const auto usualHold = Stats::quantileOne(holds, 0.5);
  if (!usualSize || !usualHold) return std::nullopt;
  return UsualTrip{*usualSize, *usualHold};
}

void addSplits(std::vector<RoundTrip>& trips) {
  addSplitsBy(trips, [&](std::size_t i, double size, double hold) { return Splits::of(trips[i], size, hold); });
}

void addSplits(std::vector<RoundTrip>& trips, const std::vector<PoolTape::Own>& owns) {
  if (owns.size() != trips.size()) return addSplits(trips);
  addSplitsBy(trips, [&](std::size_t i, double size, double hold) { return Splits::of(trips[i], size, hold, owns[i]); });
}

}  // namespace Ledger
}  // namespace qx
