/*
 * These are free functions that keep no state between calls, so each answer depends only on the
 * arguments, the process-wide locale aside. When the page rebuilds, it passes the query's rows
 * through `shown`, then gives the sorted rows and the same `keeps` map to `days`, so order and
 * headings rest on the same figures. `offered` reads the wider focus set instead of the rows on
 * screen, so a filter that is switched on does not remove the others from the menu. `empty` is
 * consulted once no row is left to show.
 */
#include "Trades/TradesList.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Trades/TripNotes.h"

namespace qx::app::TradesList {

std::vector<RoundTrip> shown(std::vector<RoundTrip> rows, const std::map<std::string, double>& keeps,
                             const ColumnSort<Workspace::SortKey>& sort) {
  using Key = Workspace::SortKey;
  // A trip with no entry in `keeps` sorts as 0: after the trips the rules make worse, before those
  // they improve, and level with an exact zero.
  const auto keepOf = [&keeps](const RoundTrip& trip) {
    const auto found = keeps.find(trip.id());
    return found == keeps.end() ? 0.0 : found->second;
  };
  // Names need a locale-aware comparison, so they cannot go through the numeric `value` below.
  // Case is ignored: "abc" and "ABC" tie and stay in the order they came in.
  if (sort.key == Key::token) {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const RoundTrip& a, const RoundTrip& b) {
      return collator.compare(QString::fromStdString(a.symbol), QString::fromStdString(b.symbol)) < 0;
    });
  } else {
    const auto value = [&](const RoundTrip& trip) -> double {
      switch (sort.key) {
        case Key::closed: return trip.closedAt.value_or(0);
        // A trip with no closing time has no length to measure and sorts as 0.
        case Key::held: return trip.closedAt ? *trip.closedAt - trip.openedAt : 0;
        case Key::size: return trip.invested;
        case Key::pnl: return trip.realizedPnL();
        case Key::keeps: return keepOf(trip);
        case Key::token: return 0;
      }
      return 0;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&value](const RoundTrip& a, const RoundTrip& b) { return value(a) < value(b); });
  }
  // Reversing also turns ties around, which a descending comparison would not. With A=5, B=5, C=1
  // the ascending order is C, A, B and the descending one B, A, C.
  if (!sort.ascending) std::reverse(rows.begin(), rows.end());
  return rows;
}

std::map<Date, DayTotals> days(const std::vector<RoundTrip>& rows, const std::map<std::string, double>& keeps,
                               const Calendar& calendar) {
  std::map<Date, DayTotals> totals;
  for (const auto& trip : rows) {
    if (!trip.closedAt) continue;
    // The key is the start of the day in `calendar`. The page looks headings up by the same
    // computation, so both must use the same calendar.
    auto& day = totals[calendar.startOfDay(*trip.closedAt)];
    day.count += 1;
    day.pnl += trip.realizedPnL();
    // An unscored trip still adds to the count and the result. A scored trip of +10 that keeps 3
    // and an unscored one of -4 give count 2, result 6, keeps 3.
    if (trip.isScored()) {
      const auto found = keeps.find(trip.id());
      if (found != keeps.end()) day.keeps += found->second;
    }
  }
  return totals;
}

std::vector<TradeFilter> offered(const std::vector<RoundTrip>& trips, const std::vector<Network>& networks,
                                 const TripNotes& notes, const RuleBook& book) {
  std::vector<TradeFilter> filters = {TradeFilter::won(), TradeFilter::lost(), TradeFilter::broke(),
                                      TradeFilter::unscored()};
  // With a single network, filtering by it would not narrow anything.
  if (networks.size() > 1) {
    for (const auto& network : networks) filters.push_back(TradeFilter::on(network));
  }
  // One pass over the trips: each id is made once, and what a trip broke is read as positions
  // in the book, never as copies of its rules.
  std::vector<TripNote> listed;
  std::vector<bool> broken(book.rules.size(), false);
  bool untagged = false;
  for (const auto& trip : trips) {
    const std::string id = trip.id();
    for (const auto position : book.broken(id).positions()) broken[position] = true;
    const auto found = notes.find(id);
    if (found == notes.end()) {
      // No note means no tags, so this counts like the note with an empty tag list below.
      untagged = true;
      continue;
    }
    listed.push_back(found->second);
    if (found->second.tags.empty()) untagged = true;
  }
  for (const auto& use : tagsInUse(listed)) filters.push_back(TradeFilter::tagged(use.tag));
  if (untagged) filters.push_back(TradeFilter::untagged());
  std::set<std::string> brokenIDs;
  for (std::size_t i = 0; i < book.rules.size(); ++i)
    if (broken[i]) brokenIDs.insert(book.rules[i].id());
  // Walking the book, not the trips, lists the rule filters in the book's order, whichever trip
  // broke a rule first.
  for (const auto& rule : book.rules) {
    if (brokenIDs.contains(rule.id())) filters.push_back(TradeFilter::broke(rule.id()));
  }
  return filters;
}

std::string title(const TradeFilter& filter, const RuleBook& book) {
  switch (filter.which) {
    case TradeFilter::Case::broke: {
      if (!filter.rule) return L10n("Not followed");  // A filter: the trades that did not follow a rule
      // The book may not hold the filter's rule; the title then falls back to "a rule".
      const auto found = std::find_if(book.rules.begin(), book.rules.end(),
                                      [&](const RuleBook::Rule& rule) { return rule.insight.id == *filter.rule; });
      // A filter: the trades that did not follow this rule
      return L10n("Not followed: %@", {found == book.rules.end() ? L10n("a rule") : found->fullName()});
    }
    case TradeFilter::Case::network: return filter.network ? filter.network->name() : std::string();
    case TradeFilter::Case::tag: return L10n("Tagged %@", {filter.tag});  // The trades with a tag the trader made
    case TradeFilter::Case::won: return L10n("Wins");                     // A filter: the trades with a profit
    case TradeFilter::Case::lost: return L10n("Losses");                  // A filter: the trades with a loss
    case TradeFilter::Case::unscored: return L10n("Not counted");  // A filter: the trades that do not count toward the results
    case TradeFilter::Case::untagged: return L10n("No tag");       // A filter: the trades with no tag
  }
  return {};
}

std::string title(const DayRange& days, const Calendar& calendar) {
  const auto first = Fmt::day(days.first, calendar);
  if (days.first == days.last) return first;
  return first + " \u2013 " + Fmt::day(days.last, calendar);
}

// With times in seconds, 216,000 apart is 2.5 days and gives 3, while 207,360 is 2.4 and gives 2.
long long firstLookDays(Date since, Date now) { return std::llround((now - since) / 86'400.0); }

// The first matching case wins, so the order runs from the most specific message to the most
// general.
Empty empty(const Workspace& workspace, bool eachTagged, const Review* review, bool reading, Date now) {
  const auto& filters = *workspace.filters;
  const bool untaggedOn = std::find(filters.begin(), filters.end(), TradeFilter::untagged()) != filters.end();
  if (untaggedOn && eachTagged) {
    return {Empty::Kind::everyTagged, L10n("Every trade is tagged"), "checkmark.circle",
            L10n("Every trade in this list is tagged."), true};
  }
  if (workspace.narrowed()) {
    return {Empty::Kind::noMatch, L10n("No trades"), "line.3.horizontal.decrease.circle",
            L10n("No trades match the filter."), true};
  }
  // `review` may be null and `firstLook` unset; both are tested before `since` is read.
  if (review && review->firstLook && reading) {
    const auto count = firstLookDays(review->firstLook->since, now);
    return {Empty::Kind::stillReading, L10n("No trades"), "hourglass",
            Display::inflected("No trades closed in your last ^[%lld day](inflect: true). Vornacle is reading the rest of "
                               "your history.",
                               {count}),
            false};
  }
  return {Empty::Kind::noTrades, L10n("No trades"), "list.bullet", L10n("No closed trades yet."), false};
}

}  // namespace qx::app::TradesList
