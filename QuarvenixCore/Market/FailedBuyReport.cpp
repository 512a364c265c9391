/*
 * Boils round trips, failed tries and the attempts built from them down to one report. The trips
 * are first cut to a short list, which both the rows per bucket and the closing comparison read,
 * so the two always cover the same trips. The tries supply the counts, fees and slippage share,
 * and the attempts supply the raises and the given-up list.
 */
#include "Market/FailedBuyReport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

// The median is taken as the 0.5 quantile. Where no quantile comes back the result is none, which
// keeps "no raise known" apart from a raise of zero.
std::optional<double> medianRaise(const std::vector<double>& values) {
  static constexpr std::array<double, 1> half{0.5};
  const auto quantile = Stats::quantiles(values, half);
  if (!quantile || quantile->empty()) return std::nullopt;
  return quantile->front();
}

// The list must not be empty, or this divides zero by zero.
double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace

std::optional<AttemptReport> FailedBuyReport::make(const std::vector<RoundTrip>& trips,
                                                   const std::vector<Boxed<Try>>& tries,
                                                   const std::vector<Boxed<Attempt>>& attempts,
                                                   const std::function<std::optional<double>(const Try&)>& price,
                                                   std::span<const std::string_view> ids) {
  // 1. The trips that count: scored, with a known number of tries, each read once.
  struct Counted {
    // The place in the whole trip list, not among the counted ones, because `idAt` finds the id by
    // it.
    std::size_t row;
    std::int64_t tries;
    double pnl;
  };
  std::vector<Counted> counted;
  for (std::size_t row = 0; row < trips.size(); ++row) {
    const RoundTrip& trip = trips[row];
    if (trip.isScored() && trip.tries) counted.push_back({row, *trip.tries, trip.realizedPnL()});
  }
  // 2. Nothing to report.
  if (tries.empty() && counted.empty()) return std::nullopt;

  AttemptReport report;
  // 3. One row per bucket that has trips; the last bucket takes three tries or more.
  std::string built;
  // With trips of 0, 2 and 5 tries, buckets 0, 2 and 3 each get a row and bucket 1 gets none.
  for (std::int64_t bucket = 0; bucket <= 3; ++bucket) {
    AttemptReport::Row row{.tries = bucket};
    for (const Counted& trip : counted) {
      if (trip.tries == bucket || (bucket == 3 && trip.tries > 3)) {
        row.trips.emplace_back(idAt(trips, ids, trip.row, built));
        row.pnl += trip.pnl;
      }
    }
    // This also keeps the mean below from dividing by zero.
    if (row.trips.empty()) continue;
    row.mean = row.pnl / static_cast<double>(row.trips.size());
    report.rows.push_back(std::move(row));
  }

  // 4.–7. Counts, fees and the slippage share.
  report.failed = static_cast<std::int64_t>(tries.size());
  std::int64_t slippageKnown = 0;
  std::int64_t onSlippage = 0;
  for (const auto& box : tries) {
    const Try& one = *box;
    if (price) {
      // Fees are added before the buy filter, so failed sells count too. A try without a price
      // adds nothing.
      if (const auto usd = price(one)) report.feesUSD += one.fee * *usd;
    }
    // A try of a token has an asset (`Try::asset`), which need not be made to tell.
    if (one.intent.side != OrderIntent::Side::buy || !one.intent.token) continue;
    ++report.buyTries;
    if (one.onSlippage) {
      ++slippageKnown;
      if (*one.onSlippage) ++onSlippage;
    }
  }
  // Tries whose cause is unknown stay out of both numbers: of 10 buy tries with 4 known and 1 on
  // slippage, the share is 0.25.
  if (slippageKnown > 0) report.slippageShare = static_cast<double>(onSlippage) / static_cast<double>(slippageKnown);

  // 8.–10. Raises and outcomes.
  std::vector<double> feeRaises;
  std::vector<double> limitRaises;
  for (const auto& attempt : attempts) {
    if (const auto raise = attempt->feeRaise()) feeRaises.push_back(*raise);
    if (const auto raise = attempt->limitRaise()) limitRaises.push_back(*raise);
    if (!attempt->landed()) report.gaveUp.push_back(attempt);
  }
  report.feeRaise = medianRaise(feeRaises);
  report.limitRaise = medianRaise(limitRaises);
  // Right only after the loop has gathered every given-up attempt.
  report.landed = static_cast<std::int64_t>(attempts.size() - report.gaveUp.size());

  // 11. Trades of three tries or more against first-try trades.
  std::vector<double> many;
  std::vector<double> first;
  for (const Counted& trip : counted) {
    // Trips of one or two tries join neither side.
    if (trip.tries >= 3) many.push_back(trip.pnl);
    if (trip.tries == 0) first.push_back(trip.pnl);
  }
  if (many.size() >= AttemptReport::minimumPerSide && first.size() >= AttemptReport::minimumPerSide) {
    if (const auto range = Stats::bootstrapMeanDifference(many, first, AttemptReport::draws, AttemptReport::seed,
                                                          AttemptReport::level)) {
      // Negative when many-try trades did worse: means of -30 and 10 give -40.
      report.gapPerTrade = Estimate(mean(many) - mean(first), range->low, range->high, 0, false);
    }
  }
  return report;
}

}  // namespace qx
