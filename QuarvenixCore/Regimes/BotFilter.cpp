/*
 * Flags wallets that trade like programs, returning a short word for the first test that matches,
 * or none. One overload of reason reads raw swaps, grouping them by calendar day for the pace,
 * token and clock tests and by transaction for isAtomic. The other reads finished round trips and
 * looks only at how quickly they closed.
 */
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Foundation/Stats.h"
#include "Regimes/PopulationBuild.h"

namespace qx::BotFilter {
namespace {

constexpr double kPaceRows = 150;         // median rows per active day, strictly above
constexpr std::size_t kDayTexts = 199;    // distinct token texts in a day, strictly above
constexpr std::size_t kClockHours = 20;   // distinct hours that make a day round the clock
constexpr std::size_t kClockDays = 5;     // fewest active days for the clock test
// At the minimum of five active days, two must run round the clock: 2/5 reaches the share, 1/5
// doesn't.
constexpr double kClockShare = 0.3;
constexpr double kAtomicShare = 0.2;
constexpr double kFlowTolerance = 1e-9;
constexpr std::size_t kScoredTrips = 20;
constexpr double kSameSecond = 1.0;
constexpr double kSameSecondShare = 0.3;

}  // namespace

Date dayStart(double t, const Calendar& calendar) { return calendar.startOfDay(t); }

// Nets each token over one transaction's rows, taking the network from the first. Paying 1 coin
// for 500 tokens and selling those for 1.02 coins leaves only +0.02 coins, so it is atomic.
bool isAtomic(const std::vector<PopulationBuild::Swap>& rows) {
  if (rows.size() < 2) return false;
  const auto network = PopulationBuild::network(rows.front().chain);
  if (!network) return false;
  std::map<AssetID, double> flows;
  for (const auto& row : rows) {
    flows[PopulationBuild::asset(row.bought, *network)] += row.bought_amt;
    flows[PopulationBuild::asset(row.sold, *network)] -= row.sold_amt;
  }
  bool any = false;
  for (const auto& [asset, flow] : flows) {
    // Rounding residue counts as zero; written as a negation, the test also skips a flow that is
    // not a number.
    if (!(std::abs(flow) > kFlowTolerance)) continue;
    any = true;
    // Only the coin or dollars changed hands on balance: every other token passed through.
    if (!asset.isNative() && !network->stablecoins().contains(asset.address)) return false;
  }
  // If everything nets to zero, nothing was gained or spent and the answer is no.
  return any;
}

std::optional<std::string> reason(const std::vector<PopulationBuild::Swap>& rows, const Calendar& calendar) {
  // Also keeps the divisions below from having a zero count.
  if (rows.empty()) return std::nullopt;

  // The active days in time order, each with the rows that fell in it.
  std::map<Date, std::vector<const PopulationBuild::Swap*>> days;
  for (const auto& row : rows) days[dayStart(row.t, calendar)].push_back(&row);

  std::vector<double> counts;
  counts.reserve(days.size());
  for (const auto& [day, members] : days) counts.push_back(static_cast<double>(members.size()));
  if (const auto median = Stats::quantileOne(counts, 0.5); median && *median > kPaceRows) return "pace";

  for (const auto& [day, members] : days) {
    // The views point into the rows, which outlive the set, so no text is copied.
    std::unordered_set<std::string_view> texts;
    for (const auto* row : members) {
      texts.insert(row->bought);
      texts.insert(row->sold);
    }
    if (texts.size() > kDayTexts) return "tokens";
  }

  if (days.size() >= kClockDays) {
    std::size_t roundTheClock = 0;
    for (const auto& [day, members] : days) {
      std::set<int> hours;
      for (const auto* row : members) {
        // A row whose hour the calendar can't give adds nothing to the count.
        if (const auto hour = calendar.hour(row->t)) hours.insert(*hour);
      }
      if (hours.size() >= kClockHours) ++roundTheClock;
    }
    if (static_cast<double>(roundTheClock) / static_cast<double>(days.size()) >= kClockShare) return "clock";
  }

  std::unordered_map<std::string_view, std::vector<PopulationBuild::Swap>> transactions;
  for (const auto& row : rows) transactions[row.tx].push_back(row);
  std::size_t atomic = 0;
  for (const auto& [tx, members] : transactions) atomic += isAtomic(members) ? 1 : 0;
  if (static_cast<double>(atomic) / static_cast<double>(transactions.size()) >= kAtomicShare) return "atomic";
  return std::nullopt;
}

std::optional<std::string> reason(const std::vector<RoundTrip>& trips) {
  std::size_t scored = 0;
  std::size_t quick = 0;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    ++scored;
    // Relies on a scored trip having a close time.
    if (*trip.closedAt - trip.openedAt <= kSameSecond) ++quick;
  }
  if (scored < kScoredTrips) return std::nullopt;
  // With 20 scored trips, 6 closed within a second are enough: 6/20 = 0.3.
  if (static_cast<double>(quick) / static_cast<double>(scored) >= kSameSecondShare) return "same-second";
  return std::nullopt;
}

}  // namespace qx::BotFilter
