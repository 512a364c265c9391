/*
 * Turns successive reviews and clock ticks into alerts by comparing each look with the one before.
 * The watch keeps two things between calls: the last summary and the key of the last review. Both
 * entry points compare against the last summary first and replace it afterwards, so a change seen
 * by one is not found again by the other.
 */
#include "Standings/StandingWatch.h"

#include <utility>

#include "Reports/DayShape.h"
#include "Standings/Alerts.h"
#include "Trades/ReviewMarks.h"

namespace qx {

namespace {

void append(std::vector<Alert>& to, std::vector<Alert> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<Alert> StandingWatch::reviewed(const Review* review, const Review* old, const std::vector<Wallet>& wallets,
                                           const std::optional<StandingSummary>& standing,
                                           const std::vector<AdoptedRule>& rules, bool askTags,
                                           const std::vector<Date>& stopStarts, const Calendar& calendar, Date now) {
  // Losing the review forgets both memories, so the next one finds no key to match and is only
  // remembered, without alerts.
  if (!review) {
    last.reset();
    key.reset();
    return {};
  }
  auto newKey = ReviewKey::alerts(wallets, *review);
  std::vector<Alert> alerts;
  // Only a review of the same wallets, the same treatment of native coins and the same depth
  // of read is compared: anything else would report the whole history as new.
  if (old && key && *key == newKey) {
    const auto changed = Alerts::changes(old->trips, review->trips);
    if (standing) {
      alerts = Alerts::diff(last, *standing, changed.newTrips, changed.closed, rules, review->trips, calendar, now);
    }
    if (!changed.newTrips.empty()) {
      if (auto warning = DayShape::check(review->trips, calendar, now)) alerts.push_back(warning->alert(calendar));
    }
    if (askTags) {
      std::vector<RoundTrip> closedTrades = changed.closed;
      // A trade both opened and closed since the old review is listed among the new trips, not the
      // closed ones, so it has to be added here.
      for (const auto& trip : changed.newTrips) {
        if (trip.isClosed()) closedTrades.push_back(trip);
      }
      append(alerts, Alerts::closed(closedTrades, rules, review->trips, calendar, now));
    }
    append(alerts, Alerts::deposits(old->capital.get(), review->capital.get(), rules, review->trips, stopStarts,
                                    calendar));
  }
  // Stored even when there is no summary; the next comparison then has nothing to start from and
  // stays silent.
  last = standing;
  key = std::move(newKey);
  return alerts;
}

std::vector<Alert> StandingWatch::clockMoved(const std::optional<StandingSummary>& standing, const Review* review,
                                             const std::vector<AdoptedRule>& rules, const Calendar& calendar,
                                             Date now) {
  std::vector<Alert> alerts;
  // Only time has passed, so the trip lists are empty and just changes of state can give alerts,
  // such as a wait that ran out.
  if (standing && review) alerts = Alerts::diff(last, *standing, {}, {}, rules, review->trips, calendar, now);
  last = standing;
  return alerts;
}

}  // namespace qx
