// The notifications the model posts of its own: the weekly summary, and the end of a trading
// session with its card.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include <QWidget>

#include "Coaching/Weekly.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Model/Notifier.h"
#include "PreTrade/Thesis.h"

namespace qx::app {

namespace {

/// The pause after the last trade from which a session counts as over.
constexpr double kSessionGap = 7'200;
/// A session that ended longer ago than this (while the application was closed) is not told.
constexpr double kSessionNoticeAge = 10'800;
constexpr int kAutopsyCardWidth = 340;
constexpr std::chrono::seconds kAutopsyCardStays{60};

}  // namespace

void WeekModel::postWeek() {
  if (!*review || showsSample()) return;
  const auto day = Weekly::due(*clock, owner().saved->weekPosted(), setup_.calendar);
  if (!day) return;
  WeekSummary summary = Weekly::summary(*day, 1, (*review)->trips, *owner().adopted, setup_.calendar, *clock);
  // The week counts as handled whether or not it is told.
  owner().saved->setWeekPosted(*day);
  if (summary.trades == 0 && owner().adopted->empty()) return;

  if (const auto next = owner().nextRule(); next && next->ready) summary.pick = next->rule.fullName();
  const DateInterval week = Weekly::week(*day, setup_.calendar);
  std::optional<Regime> regime;
  if (const auto now = owner().regimeNow()) regime = now->second;
  std::tie(summary.looked, summary.bought) = weekLooks(week);
  weekGate(summary, week);
  summary.regimeCost = WeekSummary::RegimeCost::worst(owner().shadows->get(), regime);
  weekStamps(summary, week);
  owner().announce({Weekly::alert(summary, setup_.calendar)});
}

void WeekModel::weekStamps(WeekSummary& summary, const DateInterval& week) const {
  std::vector<TradePlan> made;
  for (const TradePlan& plan : *owner().plans)
    if (plan.thesis && plan.madeAt >= week.start && plan.madeAt < week.end) made.push_back(plan);
  const auto grades = Thesis::grades(made, (*review)->trips);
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
  if (!*owner().keepLooks || !*review) return {0, 0};
  std::int64_t looked = 0;
  std::int64_t bought = 0;
  for (const Look& look : *owner().lookList) {
    if (look.at < week.start || look.at >= week.end) continue;
    ++looked;
    const auto& trips = (*review)->trips;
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
  if (!*review) return;
  const auto overrides = WeekSummary::overrides(owner().saved->gateLog(), (*review)->trips, week);
  summary.overridesUsed = overrides.used;
  summary.overridePnL = overrides.pnl;
  summary.overrideBudget = BudgetRaise::apply(owner().saved->overrideBudget(), owner().saved->budgetRaise(),
                                              std::nullopt, *clock, setup_.calendar)
                               .budget;
}

void AppModel::postAutopsy() {
  if (!*notify || showsSample() || !*review) return;
  const Review& current = **review;
  const std::vector<Chain> chains = current.chains ? *current.chains : std::vector<Chain>{};
  const auto autopsy = Autopsy::last(current.trips, *plans, chains, shadows->get(), kSessionGap, *clock);
  if (!autopsy) return;
  if (*clock - autopsy->end >= kSessionNoticeAge) return;
  if (const auto posted = saved->autopsyPosted(); posted && !(*posted < autopsy->end)) return;
  saved->setAutopsyPosted(autopsy->end);

  std::string body;
  for (const std::string& line : autopsy->lines()) body += (body.empty() ? "" : " ") + line;
  const auto end = static_cast<long long>(std::floor(autopsy->end));
  Notifier::shared().post(Alert("autopsy|" + std::to_string(end), Alert::Kind::autopsy, L10n("Your session ended"), body));

  if (!autopsyCard) return;
  autopsyPanel->show(autopsyCard(*autopsy, [this] { autopsyPanel->close(); }), kAutopsyCardWidth, true, false,
                     kAutopsyCardStays);
}

}  // namespace qx::app
