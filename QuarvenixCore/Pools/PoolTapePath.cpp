// The price path of a trip as its own pool priced it.

#include "Pools/PoolTapePath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "Records/PricePath.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

constexpr double kMaxLogDisagreement = 0.2;
constexpr std::size_t kMaxSamples = 600;
constexpr std::size_t kSlices = 300;

struct TapePoint {
  Date time{};
  double price{};
};

// What the trip held just after a time, from its fills in time order: the fills up to the
// first one later than that time. Asked for times that do not go back, it goes on from the
// fills it has added, in the same order, so that a path's points read each fill once; a time
// before the last one asked starts again from the first fill.
class HeldAt {
 public:
  explicit HeldAt(const std::vector<const Fill*>& fills) : fills_(fills) {}

  double operator()(Date time) {
    if (!(time >= last_)) {
      next_ = 0;
      held_ = 0;
    }
    last_ = time;
    for (; next_ < fills_.size(); ++next_) {
      const Fill* fill = fills_[next_];
      if (fill->time > time) break;
      if (fill->side == Fill::Side::buy || fill->side == Fill::Side::received) held_ += fill->qty;
      if (fill->side == Fill::Side::sell || fill->side == Fill::Side::sent) held_ -= fill->qty;
    }
    return held_;
  }

 private:
  const std::vector<const Fill*>& fills_;
  std::size_t next_ = 0;
  double held_ = 0;
  Date last_ = -std::numeric_limits<double>::infinity();
};

double fillPrice(const RoundTrip& trip, Fill::Side side) {
  double usd = 0;
  double qty = 0;
  for (const auto& fill : trip.fills) {
    if (fill.side != side) continue;
    usd += fill.usd;
    qty += fill.qty;
  }
  return usd / qty;
}

double swapPrice(const std::vector<PoolSwap>& swaps, std::span<const std::size_t> positions) {
  if (positions.empty()) return std::nan("");
  double cash = 0;
  double tokens = 0;
  for (std::size_t at : positions) {
    cash += std::fabs(swaps[at].cashIn);
    tokens += std::fabs(swaps[at].tokenIn);
  }
  return cash / tokens;
}

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

// Keeps the lowest and the highest sample of each of `kSlices` equal slices of the span, in
// path order, so that a busy pool's path keeps its extremes within the sample cap.
std::vector<TapePoint> thinned(const std::vector<TapePoint>& points) {
  const Date start = points.front().time;
  const double span = points.back().time - start;
  std::vector<TapePoint> kept;
  std::size_t at = 0;
  for (std::size_t slice = 0; slice < kSlices && at < points.size(); ++slice) {
    const bool lastSlice = slice + 1 == kSlices;
    const Date end = start + span * static_cast<double>(slice + 1) / static_cast<double>(kSlices);
    const std::size_t from = at;
    while (at < points.size() && (lastSlice || points[at].time <= end)) ++at;
    if (from == at) continue;
    std::size_t low = from;
    std::size_t high = from;
    for (std::size_t i = from + 1; i < at; ++i) {
      if (points[i].price < points[low].price) low = i;
      if (points[i].price > points[high].price) high = i;
    }
    kept.push_back(points[std::min(low, high)]);
    if (low != high) kept.push_back(points[std::max(low, high)]);
  }
  return kept;
}

}  // namespace

std::optional<PricePath> PoolTapePath::path(const PoolTape& tape, const RoundTrip& trip) {
  return path(tape, trip, tape.own(trip));
}

std::optional<PricePath> PoolTapePath::path(const PoolTape& tape, const RoundTrip& trip, const PoolTape::Own& mine) {
  const std::vector<PoolSwap>& swaps = tape.swaps;
  const bool complete = tape.complete;

  // 1. A closed trip with a hold and a cost.
  if (!trip.closedAt) return std::nullopt;
  const Date closedAt = *trip.closedAt;
  const double hold = closedAt - trip.openedAt;
  if (!(hold > 0) || !(trip.costOfSold > 0)) return std::nullopt;

  // 2. The trip's own swaps, the last sale after the first buy.
  if (mine.buys.empty() || mine.sells.empty()) return std::nullopt;
  const std::size_t first = mine.buys.front();
  const std::size_t last = mine.sells.back();
  if (last <= first) return std::nullopt;

  // 3. The fills in time order.
  std::vector<const Fill*> fills;
  fills.reserve(trip.fills.size());
  for (const auto& fill : trip.fills) fills.push_back(&fill);
  // Fills mostly come in time order already; where every time is a number, that order is
  // the sorted one and costs no sort (and no room for one).
  const auto earlier = [](const Fill* a, const Fill* b) { return a->time < b->time; };
  const bool timed = std::none_of(fills.begin(), fills.end(), [](const Fill* fill) { return std::isnan(fill->time); });
  if (!timed || !std::is_sorted(fills.begin(), fills.end(), earlier)) std::stable_sort(fills.begin(), fills.end(), earlier);

  // 4. The exit: the sale's tokens going into the pool as it stood before the sale.
  const PoolSwap& sale = swaps[last];
  const double exitPrice = (sale.cash - sale.cashIn) / ((sale.token - sale.tokenIn) + sale.tokenIn);
  if (!positiveFinite(exitPrice)) return std::nullopt;

  // 5. The tape's own round-trip move must agree with the fills'.
  const double tapeRatio = swapPrice(swaps, mine.sells) / swapPrice(swaps, mine.buys);
  const double fillRatio = fillPrice(trip, Fill::Side::sell) / fillPrice(trip, Fill::Side::buy);
  if (!positiveFinite(tapeRatio) || !positiveFinite(fillRatio)) return std::nullopt;
  if (!(std::fabs(std::log(tapeRatio / fillRatio)) <= kMaxLogDisagreement)) return std::nullopt;

  // 6. What the position (never less than the final sale) would have fetched at each swap.
  std::vector<TapePoint> points;
  // Room for the close as well, which comes after the swaps.
  points.reserve(last - first + 1);
  HeldAt heldAt(fills);
  for (std::size_t at = first; at < last; ++at) {
    const PoolSwap& swap = swaps[at];
    const double size = std::max(heldAt(swap.time), sale.tokenIn);
    points.push_back({std::max(trip.openedAt, swap.time), swap.cash / (swap.token + size)});
  }

  // 7. An incomplete tape must leave no gap longer than a third of the hold.
  if (!complete) {
    if (points.size() < 4) return std::nullopt;
    double gap = closedAt - points.back().time;
    for (std::size_t i = 1; i < points.size(); ++i) gap = std::max(gap, points[i].time - points[i - 1].time);
    if (!(gap <= hold / 3)) return std::nullopt;
  }

  // 8. Thinning; 9. the close.
  if (points.size() > kMaxSamples && points.back().time > points.front().time) points = thinned(points);
  points.push_back({closedAt, exitPrice});

  // 10. The realised return before fees, and the scale from the pool's price of the first
  // own buy to the trader's average buy price.
  const double realized = (trip.proceeds - trip.costOfSold) / trip.costOfSold;
  const double scale = fillPrice(trip, Fill::Side::buy) / swapPrice(swaps, std::span(&first, 1));

  // 11. Samples and returns; the last return is the realised one exactly.
  std::vector<PricePath::Sample> samples;
  std::vector<double> returns;
  samples.reserve(points.size());
  returns.reserve(points.size());
  for (const auto& point : points) {
    samples.push_back({point.time, point.price * scale});
    returns.push_back(point.price * (1 + realized) / exitPrice - 1);
  }
  returns.back() = realized;
  // A number that is not finite could not be stored with the trip.
  const auto finite = [](double value) { return std::isfinite(value); };
  if (!std::all_of(returns.begin(), returns.end(), finite) ||
      !std::all_of(samples.begin(), samples.end(), [&](const auto& s) { return finite(s.price); })) {
    return std::nullopt;
  }

  PricePath path = PricePath::fromSamples(std::move(samples), std::move(returns));
  // 12. Exact only when one own buy and one own sale read whole from a complete tape.
  path.exact = complete && tape.kind != PoolTape::Kind::v3 && mine.buys.size() == 1 && mine.sells.size() == 1;
  return path;
}

}  // namespace qx
