#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "PreTrade/PassBook.h"
#include "Records/AdoptedRule.h"
#include "Records/Insight.h"
#include "Records/Look.h"
#include "Records/PricePath.h"
#include "Records/RoundTrip.h"

/// Prices the trader's looks into a pass book: each look is a pick when the token was bought
/// soon after, else a pass, and carries the return of a buy 30 seconds after the look held for
/// the trader's typical hold on that network (or to the trader's price stop), less the usual
/// fee. Maps keyed by network hold the network's id. Pure functions of their arguments.
namespace qx::LookPricing {

/// A buy of the token up to this long after a look makes it a pick; no look is priced sooner.
inline constexpr double pickWindow = 3'600;

/// The median hold, in seconds, of the counted closed trips on each network.
std::map<std::string, double> holds(const std::vector<RoundTrip>& trips);
/// The typical hold plus 30 seconds, at most a day; 3,630 seconds without one.
double window(const Network& network, const std::map<std::string, double>& holds);
/// The price stop of each network: the insights' suggested stops, then the adopted rules'
/// over them; a stop without a network sets none.
std::map<std::string, double> stops(const std::vector<AdoptedRule>& adopted, const std::vector<Insight>& insights);

/// The prices recorded for a look's token over its window, oldest first.
using Samples = std::function<std::vector<PricePath::Sample>(const Look& look, double window)>;

/// The pass book of `looks` at `now`; `samples` is asked once for each look old enough to price.
PassBook run(const std::vector<Look>& looks, const std::vector<RoundTrip>& trips,
             const std::vector<AdoptedRule>& adopted, const std::map<std::string, double>& stops,
             const Samples& samples, const Calendar& calendar, Date now);

/// The looks still inside their window at `now`, newest first, at most `limit`.
std::vector<Look> running(const std::vector<Look>& looks, const std::map<std::string, double>& holds, Date now,
                          std::size_t limit);

/// The price of the series at `time`: linear between the samples around it, or the first
/// sample when it lies less than 300 seconds after; none otherwise.
std::optional<double> priceAt(const std::vector<PricePath::Sample>& samples, Date time);
/// The return of a position bought at `start` and held `span` seconds, or stopped at the first
/// sample at or below the stop; none without 4 samples inside or with a gap over a third of
/// the span.
std::optional<double> measure(const std::vector<PricePath::Sample>& samples, Date start, double span,
                              std::optional<double> stop);

}  // namespace qx::LookPricing
