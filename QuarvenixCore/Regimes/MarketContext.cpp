/*
 * Splits a trader's weekly results on one network by whether its coin rose or fell that week, and
 * words the comparison as a note. First, wants lists the coin prices needed at week boundaries;
 * make then looks prices up at such boundaries through the given function. Both derive the
 * boundaries from the calendar, so they need the same one for the times to match.
 */
#include "Regimes/MarketContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/TextHash.h"

namespace qx {
namespace {

constexpr std::int64_t kContextDraws = 1'000;
constexpr double kContextLevel = 0.9;

// The end of one week serves as the start of the next, which lets wants walk through the weeks by
// calling this repeatedly.
std::optional<Date> weekEnd(Date start, const Calendar& calendar) { return calendar.addingDays(start, 7); }

}  // namespace

// Finds, per network, the span from the earliest opening to the latest closing, then lists the
// coin at each week boundary across it. Networks with a dollar coin are skipped, and make gives no
// context for them either.
std::vector<std::pair<AssetID, Date>> MarketContext::wants(const std::vector<RoundTrip>& trips,
                                                           const Calendar& calendar) {
  struct Span {
    Network network;
    Date first;
    Date last;
  };
  std::vector<Span> spans;  // in the order networks first appear
  for (const RoundTrip& trip : trips) {
    // The closing time is dereferenced below without a check of its own, which relies on scored
    // trips being closed.
    if (!trip.isScored()) continue;
    const Network& network = trip.asset.network;
    auto span = std::find_if(spans.begin(), spans.end(), [&](const Span& s) { return s.network.id() == network.id(); });
    if (span == spans.end()) {
      spans.push_back({network, trip.openedAt, *trip.closedAt});
    } else {
      span->first = std::min(span->first, trip.openedAt);
      span->last = std::max(span->last, *trip.closedAt);
    }
  }
  std::vector<std::pair<AssetID, Date>> out;
  for (const Span& span : spans) {
    if (span.network.nativeIsDollar()) continue;
    const auto from = weekStart(span.first, calendar);
    const auto lastWeek = weekStart(span.last, calendar);
    if (!from || !lastWeek) continue;
    const auto to = weekEnd(*lastWeek, calendar);
    if (!to) continue;
    const AssetID coin = AssetID::native(span.network);
    // The end is included because the last week needs its closing price too: a span touching three
    // weeks gives four times. The walk also stops if the calendar cannot give the next one.
    for (std::optional<Date> d = from; d && *d <= *to; d = weekEnd(*d, calendar)) out.emplace_back(coin, *d);
  }
  return out;
}

std::optional<MarketContext> MarketContext::make(const std::vector<RoundTrip>& trips, const Network& network,
                                                 const PriceAt& price, const Calendar& calendar) {
  if (network.nativeIsDollar()) return std::nullopt;
  std::map<Date, double> weeks;  // week start → result; visited in date order
  for (const RoundTrip& trip : trips) {
    if (!trip.isScored() || trip.asset.network.id() != network.id() || trip.asset.isNative()) continue;
    // A trip's whole result is booked in the week it closed, even if it was opened long before.
    // Weeks without a closing trip never enter the map, so they do not pull the averages toward 0.
    if (const auto start = weekStart(*trip.closedAt, calendar)) weeks[*start] += trip.realizedPnL();
  }
  std::vector<double> ups;
  std::vector<double> downs;
  for (const auto& [start, result] : weeks) {
    const auto p0 = price(start);
    if (!p0) continue;
    const auto end = weekEnd(start, calendar);
    const auto p1 = end ? price(*end) : std::nullopt;
    if (!p1 || *p0 <= 0) continue;
    // A week whose price ended where it began joins neither side, and so does not count toward the
    // minimum number of weeks.
    if (*p1 > *p0) ups.push_back(result);
    if (*p1 < *p0) downs.push_back(result);
  }
  const auto u = static_cast<std::int64_t>(ups.size());
  const auto d = static_cast<std::int64_t>(downs.size());
  // Enough weeks in total are not sufficient, as each side must reach its own minimum. With that
  // minimum at 1 or more, the averages below cannot divide by 0.
  if (u + d < minWeeks || u < minEachSide || d < minEachSide) return std::nullopt;

  MarketContext context;
  context.network = network;
  context.up = {u, std::accumulate(ups.begin(), ups.end(), 0.0) / static_cast<double>(u)};
  context.down = {d, std::accumulate(downs.begin(), downs.end(), 0.0) / static_cast<double>(d)};
  // The seed depends only on the network, so the same weekly results draw the same resamples on
  // each run.
  const std::uint64_t seed = fnv1aHash("market|" + network.id());
  context.difference = Stats::bootstrapMeanDifference(ups, downs, kContextDraws, seed, kContextLevel);
  return context;
}

// Builds the text from separately translated parts: the two averages, the range if there is one,
// and a closing caution.
Insight MarketContext::insight(bool scoped) const {
  const std::string& symbol = network.nativeSymbol();
  Insight note;
  note.id = "market";
  note.kind = Insight::Kind::note;
  // Translator: The placeholder is a coin symbol such as SOL or ETH.
  note.title = L10n("Your weeks when %@ moved up vs. down", {symbol});
  // Translator: Counts of weeks, the coin symbol and the signed dollar averages per week.
  note.detail = Inflection::inflected(
      "In the ^[%lld week](inflect: true) %@ was up, your trades averaged %@/week. In the ^[%lld week](inflect: true) it was down, "
      "they averaged %@/week.",
      {up.weeks, symbol, Fmt::signedUSD(up.average), down.weeks, Fmt::signedUSD(down.average)});
  // The bootstrap may give no range; then only this sentence is missing.
  if (difference)
    note.detail += " " + L10n("The difference ranges from %@ to %@ a week.",
                              {Fmt::signedUSD(difference->low), Fmt::signedUSD(difference->high)});
  // Translator: The placeholder is a coin symbol such as SOL or ETH.
  note.detail += " " + L10n("This is an observation about your trades, not a prediction of what %@ will do.", {symbol});
  return scoped ? note.scopedToNetwork(network) : note;
}

}  // namespace qx
