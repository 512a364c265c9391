// The weekly review's marks in the model: the week on offer, the week under review, the
// undoable closing of the week without a review, the weekly summary's notice and the year.
#include "Model/Week/WeekModel.h"

#include <algorithm>
#include <tuple>

#include "Coaching/Weekly.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/RegimeNow.h"
#include "Model/SampleWallets.h"
#include "Model/Undoable.h"
#include "PreTrade/Thesis.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "SavedState/SavedState.h"

namespace qx::app {

namespace {

/// How long a reviewed week's note stays on offer after the first day of its last week.
constexpr int kReviewedNoteDays = 9;

// A missing mark matches no day. Both sides are cut to the start of their day in the given
// calendar, so a mark set at 15:00 still equals that day's midnight.
bool sameDay(std::optional<Date> mark, Date day, const Calendar& calendar) {
  return mark && calendar.startOfDay(*mark) == calendar.startOfDay(day);
}

}  // namespace

WeekModel::WeekModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                     const Observed<std::shared_ptr<const Review>>& review,
                     const Observed<std::shared_ptr<const RuleBook>>& book, const Observed<Date>& clock,
                     const AppSetup& setup, Undoable& undo, WeekReads reads, WeekSource& source)
    : saved_(saved),
      wallets_(wallets),
      review_(review),
      book_(book),
      clock_(clock),
      setup_(setup),
      undo_(undo),
      reads_(reads),
      source_(source) {
  // The saved marks are loaded before the observers below are attached, so loading them does not
  // go through those observers back to the store. From then on each write to a mark is saved by
  // its own observer.
  weekReviewed.initialise(saved_.weekReviewed());
  weekClosed.initialise(saved_.weekClosed());
  weekReviewed.didSet([this](const std::optional<Date>&) { saved_.setWeekReviewed(*weekReviewed); });
  weekClosed.didSet([this](const std::optional<Date>&) { saved_.setWeekClosed(*weekClosed); });
}

WeekModel::~WeekModel() = default;

bool WeekModel::showsSample() const { return areSampleWallets(*wallets_); }

void WeekModel::closeWeek(std::optional<Date> reviewed, std::optional<Date> closed) {
  // Both old marks must be copied before either is overwritten, as the undo step needs the pair.
  // With marks (A, none) and a call of (A, B), the undo calls this method with (A, none), which in
  // turn captures (A, B).
  const auto oldReviewed = *weekReviewed;
  const auto oldClosed = *weekClosed;
  weekReviewed = reviewed;
  weekClosed = closed;
  // The weekly review item was closed with no review
  undo_.undoable(L10n("Week closed"), [this, oldReviewed, oldClosed] { closeWeek(oldReviewed, oldClosed); });
}

// Works the note out afresh on each call and changes no mark. The cheap reasons for having no note
// are checked first, and the comparison, looks, gate and stamps are filled in only for a note that
// will be returned.
std::optional<WeekSummary> WeekModel::weekNote() const {
  if (!*review_ || showsSample()) return std::nullopt;
  const Calendar& calendar = setup_.calendar;
  const Weekly::Stretch stretch = Weekly::stretch(*clock_, *weekReviewed, calendar);
  WeekSummary summary =
      Weekly::summary(stretch.start, stretch.weeks, (*review_)->trips, *reads_.adopted, calendar, *clock_);
  const Date lastWeek = summary.lastMonday(calendar);
  if (sameDay(*weekReviewed, lastWeek, calendar)) {
    // For a last Monday on the 1st the limit falls on the 10th, and reaching it already ends the
    // offer. A limit the calendar cannot give ends it too.
    const auto until = calendar.addingDays(lastWeek, kReviewedNoteDays);
    if (!until || *clock_ >= *until) return std::nullopt;
    // The closed mark is looked at only when the reviewed mark names the same week. A closed mark
    // alone does not hide the note, so closing a week takes both marks.
    if (sameDay(*weekClosed, lastWeek, calendar)) return std::nullopt;
  }
  if (summary.trades <= 0) return std::nullopt;

  // The comparison covers equally many weeks directly before this stretch: a two-week stretch
  // starting on the 22nd is compared from the 8th. It is left unset when the earlier summary has
  // no rules.
  if (const auto before = calendar.addingDays(stretch.start, -7 * static_cast<int>(stretch.weeks))) {
    const WeekSummary previous =
        Weekly::summary(*before, stretch.weeks, (*review_)->trips, *reads_.adopted, calendar, *clock_);
    if (!previous.rules.empty()) summary.before = previous.counts();
  }
  if (const auto next = source_.weekNextRule(); next && next->ready) summary.pick = next->rule.fullName();
  // One interval serves looks, gate and stamps, so all three count over the same span as the
  // summary.
  const DateInterval interval{stretch.start, summary.end(calendar)};
  std::tie(summary.looked, summary.bought) = weekLooks(interval);
  weekGate(summary, interval);
  std::optional<Regime> regime;
  if (const auto now = regimeNow(*review_)) regime = now->second;
  summary.regimeCost = WeekSummary::RegimeCost::worst(reads_.shadows->get(), regime);
  weekStamps(summary, interval);
  return summary;
}

void WeekModel::openWeekReview() {
  // Without a note, a week already under review stays as it is.
  if (auto note = weekNote()) reviewingWeek = std::move(*note);
}

void WeekModel::postWeek() {
  // This comes before the week is marked as handled, so a call made without a review or with the
  // sample shown does not use the week up.
  if (!*review_ || showsSample()) return;
  const auto day = Weekly::due(*clock_, saved_.weekPosted(), setup_.calendar);
  if (!day) return;
  WeekSummary summary = Weekly::summary(*day, 1, (*review_)->trips, *reads_.adopted, setup_.calendar, *clock_);
  // The week counts as handled whether or not it is told.
  saved_.setWeekPosted(*day);
  // Unlike the note on offer, a week without trades is still announced as long as a rule is
  // adopted.
  if (summary.trades == 0 && reads_.adopted->empty()) return;

  if (const auto next = source_.weekNextRule(); next && next->ready) summary.pick = next->rule.fullName();
  const DateInterval week = Weekly::week(*day, setup_.calendar);
  std::optional<Regime> regime;
  if (const auto now = regimeNow(*review_)) regime = now->second;
  std::tie(summary.looked, summary.bought) = weekLooks(week);
  weekGate(summary, week);
  summary.regimeCost = WeekSummary::RegimeCost::worst(reads_.shadows->get(), regime);
  weekStamps(summary, week);
  source_.weekAnnounce({Weekly::alert(summary, setup_.calendar)});
}

// Reads the review without checking it, so callers must have made sure there is one.
void WeekModel::weekStamps(WeekSummary& summary, const DateInterval& week) const {
  std::vector<TradePlan> made;
  for (const TradePlan& plan : *reads_.plans)
    if (plan.thesis && plan.madeAt >= week.start && plan.madeAt < week.end) made.push_back(plan);
  const auto grades = Thesis::grades(made, (*review_)->trips);
  // Counts the grades that came back, not the plans handed in.
  summary.stamped = static_cast<std::int64_t>(grades.size());
  summary.stampsKept = std::count_if(grades.begin(), grades.end(), [](const ThesisGrade& grade) { return grade.kept; });
}

namespace {

/// A buy of a looked-at token from this long before the look to this long after it counts as
/// bought after the look, in seconds.
constexpr double kWeekBoughtBefore = 60;
constexpr double kWeekBoughtAfter = 3'600;

}  // namespace

std::pair<std::int64_t, std::int64_t> WeekModel::weekLooks(const DateInterval& week) const {
  if (!*reads_.keepLooks || !*review_) return {0, 0};
  std::int64_t looked = 0;
  std::int64_t bought = 0;
  for (const Look& look : *reads_.looks) {
    // The week includes its start and excludes its end, so a look exactly on the boundary counts
    // in the later week only.
    if (look.at < week.start || look.at >= week.end) continue;
    ++looked;
    const auto& trips = (*review_)->trips;
    // A look at 10:00 matches a trip in the same asset opened from 09:59 to 11:00, both ends
    // included. Several matching trips still count the look once, while two looks near one buy
    // both count. The trip itself need not open within the week.
    if (std::any_of(trips.begin(), trips.end(), [&](const RoundTrip& trip) {
          return trip.asset == look.asset && trip.openedAt >= look.at - kWeekBoughtBefore &&
                 trip.openedAt <= look.at + kWeekBoughtAfter;
        })) {
      ++bought;
    }
  }
  return {looked, bought};
}

void WeekModel::weekGate(WeekSummary& summary, const DateInterval& week) const {
  if (!*review_) return;
  const auto overrides = WeekSummary::overrides(saved_.gateLog(), (*review_)->trips, week);
  summary.overridesUsed = overrides.used;
  summary.overridePnL = overrides.pnl;
  // The overrides belong to the given week, but the budget is the one at the current clock, even
  // when the week is long past.
  summary.overrideBudget =
      BudgetRaise::apply(saved_.overrideBudget(), saved_.budgetRaise(), std::nullopt, *clock_, setup_.calendar).budget;
}

std::optional<YearInReview> WeekModel::thisYear() const {
  // Holding a copy of the shared pointer keeps this rule book alive until the summary is made.
  const auto current = *book_;
  if (showsSample() || !*review_ || !current) return std::nullopt;
  // The time is read once and used for both the year and the summary, so the two cannot fall on
  // different sides of New Year.
  const Date now = setup_.clock->now();
  const auto today = setup_.calendar.dayParts(now);
  if (!today) return std::nullopt;
  return YearInReview::make(today->year, *current, (*review_)->insights, *reads_.adopted, *reads_.notes,
                            setup_.calendar, now);
}


}  // namespace qx::app
