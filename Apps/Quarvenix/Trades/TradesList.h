#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Network.h"
#include "Model/Workspace.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradePeriod.h"
#include "Trades/TradeRow.h"

namespace qx::app {

/// What the trades list decides without a window: the order of its rows, the day totals,
/// the filters it offers, the names of the query's parts and which empty state it shows.
namespace TradesList {

/// The trips of one list day: how many closed that day, their result and what the rules
/// keep on the scored ones (the day heading's figures).
using DayTotals = qx::app::DayTotals;

/// The rows in the list's order: sorted by the key, smallest first and equal values in the
/// query's order; a descending sort reverses the whole sorted list.
std::vector<RoundTrip> shown(std::vector<RoundTrip> rows, const std::map<std::string, double>& keeps,
                             const ColumnSort<Workspace::SortKey>& sort);
/// Per calendar day of closing, the day's totals; trips without a close time are skipped.
std::map<Date, DayTotals> days(const std::vector<RoundTrip>& rows, const std::map<std::string, double>& keeps,
                               const Calendar& calendar);
/// The filters the filter menu offers for these trips.
std::vector<TradeFilter> offered(const std::vector<RoundTrip>& trips, const std::vector<Network>& networks,
                                 const TripNotes& notes, const RuleBook& book);
/// The name of a filter as the menu, the chips and the ways out show it.
std::string title(const TradeFilter& filter, const RuleBook& book);
/// "Mar 3" or "Mar 3 – Mar 9".
std::string title(const DayRange& days, const Calendar& calendar);

/// The empty list's message.
struct Empty {
  enum class Kind { everyTagged, noMatch, stillReading, noTrades };
  Kind kind{Kind::noTrades};
  std::string title{};
  std::string symbol{};
  std::string detail{};
  /// Whether the list offers "Show All Trades" and the ways out.
  bool widen{};
};
/// Which empty state applies: every trade tagged, nothing matches, the rest of the history
/// still being read, or no closed trade yet.
Empty empty(const Workspace& workspace, bool eachTagged, const Review* review, bool reading, Date now);
/// The days of a first look, rounded to whole days (halves away from zero).
long long firstLookDays(Date since, Date now);

}  // namespace TradesList

}  // namespace qx::app
