// The weekly review's marks in the model: the week on offer, the week under review and the
// undoable closing of the week without a review.
#include <tuple>

#include "Coaching/Weekly.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"

namespace qx::app {

namespace {

/// How long a reviewed week's note stays on offer after the first day of its last week.
constexpr int kReviewedNoteDays = 9;

bool sameDay(std::optional<Date> mark, Date day, const Calendar& calendar) {
  return mark && calendar.startOfDay(*mark) == calendar.startOfDay(day);
}

}  // namespace

void WeekModel::closeWeek(std::optional<Date> reviewed, std::optional<Date> closed) {
  const auto oldReviewed = *weekReviewed;
  const auto oldClosed = *weekClosed;
  weekReviewed = reviewed;
  weekClosed = closed;
  // The weekly review item was closed with no review
  owner().registerUndo(L10n("Week closed"), std::nullopt, std::nullopt, std::nullopt,
                       [oldReviewed, oldClosed](AppModel& model) { model.closeWeek(oldReviewed, oldClosed); });
}

std::optional<WeekSummary> WeekModel::weekNote() const {
  if (!*review || showsSample()) return std::nullopt;
  const Calendar& calendar = setup_.calendar;
  const Weekly::Stretch stretch = Weekly::stretch(*clock, *weekReviewed, calendar);
  WeekSummary summary =
      Weekly::summary(stretch.start, stretch.weeks, (*review)->trips, *owner().adopted, calendar, *clock);
  const Date lastWeek = summary.lastMonday(calendar);
  if (sameDay(*weekReviewed, lastWeek, calendar)) {
    const auto until = calendar.addingDays(lastWeek, kReviewedNoteDays);
    if (!until || *clock >= *until) return std::nullopt;
    if (sameDay(*weekClosed, lastWeek, calendar)) return std::nullopt;
  }
  if (summary.trades <= 0) return std::nullopt;

  if (const auto before = calendar.addingDays(stretch.start, -7 * static_cast<int>(stretch.weeks))) {
    const WeekSummary previous =
        Weekly::summary(*before, stretch.weeks, (*review)->trips, *owner().adopted, calendar, *clock);
    if (!previous.rules.empty()) summary.before = previous.counts();
  }
  if (const auto next = owner().nextRule(); next && next->ready) summary.pick = next->rule.fullName();
  const DateInterval interval{stretch.start, summary.end(calendar)};
  std::tie(summary.looked, summary.bought) = weekLooks(interval);
  weekGate(summary, interval);
  std::optional<Regime> regime;
  if (const auto now = owner().regimeNow()) regime = now->second;
  summary.regimeCost = WeekSummary::RegimeCost::worst(owner().shadows->get(), regime);
  weekStamps(summary, interval);
  return summary;
}

void WeekModel::openWeekReview() {
  if (auto note = weekNote()) reviewingWeek = std::move(*note);
}

}  // namespace qx::app
