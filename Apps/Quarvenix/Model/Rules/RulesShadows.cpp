// The shadow books and the drift of the followed rules, and the deposits a reload rule holds
// back.
#include "Model/Rules/RulesModel.h"

#include <algorithm>

#include "Capital/ReloadHabit.h"
#include "Evaluation/DriftFinder.h"
#include "Foundation/AppLog.h"
#include "Model/AppSetup.h"
#include "Model/RegimeNow.h"
#include "Records/Review.h"
#include "Records/RuleFile.h"
#include "Rules/RuleChecker.h"

namespace qx::app {

// ---- Shadow books -----------------------------------------------------------------------------

void RulesModel::runShadows() {
  if (shadowTask_) shadowTask_->cancel();
  shadowTask_ = nullptr;
  const auto current = *review_;
  if (!current) {
    shadows = nullptr;
    return;
  }
  std::vector<std::pair<std::string, RuleFile>> parsed;
  for (const auto& [name, text] : peer_.rulesBooks()) parsed.emplace_back(name, RuleFile::read(text));
  auto make = setup_.makeShadows;
  if (!make) make = &ShadowReport::make;
  std::optional<CapitalFlows> capital;
  if (current->capital) capital = *current->capital;
  // The moment is read here, as the replay is asked for: the work holds no clock, which need
  // not outlive the model while the work runs on after it.
  auto work = [make = std::move(make), adopted = *adopted, parsed = std::move(parsed), current, capital = std::move(capital),
               calendar = setup_.calendar, now = setup_.clock->now()](std::stop_token) {
    // The replay runs to its end; a newer run only makes its result go unused.
    return make(adopted, parsed, current->trips, capital, current->regimes, calendar, now);
  };
  auto holder = std::make_shared<std::shared_ptr<Task<std::optional<ShadowReport>>>>();
  shadowTask_ = Task<std::optional<ShadowReport>>::start(
      std::move(work), life_.guard([this, holder, ticket = followUps_.start()](
                                      Task<std::optional<ShadowReport>>::Outcome outcome) {
        const auto task = *holder;
        if (!task || task->cancelled() || task != shadowTask_) return;
        shadowTask_ = nullptr;
        if (auto* value = std::get_if<0>(&outcome)) {
          shadows = *value ? std::make_shared<const ShadowReport>(std::move(**value)) : nullptr;
        } else {
          log_.error("The shadow books could not be replayed.");
          shadows = nullptr;
        }
      }));
  *holder = shadowTask_;
}

std::optional<std::pair<Regime, ShadowReport::RuleValue::Window>> RulesModel::regimeValue(
    const AdoptedRule& rule) const {
  const auto report = *shadows;
  if (!report) return std::nullopt;
  const auto value = std::find_if(report->rules.begin(), report->rules.end(),
                                  [&](const ShadowReport::RuleValue& v) { return v.id == rule.id; });
  if (value == report->rules.end()) return std::nullopt;
  std::optional<Regime> regime;
  if (rule.network && *review_) {
    if (const auto family = marketFamily(*rule.network)) {
      if (const auto found = (*review_)->regimes.find(*family); found != (*review_)->regimes.end()) regime = found->second;
    }
  }
  if (!regime) {
    const auto now = regimeNow(*review_);
    if (!now) return std::nullopt;
    regime = now->second;
  }
  const auto window = value->window(30, *regime);
  if (!window || window->trades <= 0) return std::nullopt;
  return std::pair{*regime, *window};
}

// ---- Drift ------------------------------------------------------------------------------------

void RulesModel::findDrifts() {
  if (driftTask_) driftTask_->cancel();
  driftTask_ = nullptr;
  const auto current = *review_;
  if (!current || adopted->empty()) {
    drifts = std::map<std::string, Drift>{};
    return;
  }
  auto find = setup_.findDrift;
  if (!find) find = &DriftFinder::find;
  // The wall clock, not the model's clock: the search asks what the trades say now. The
  // moment is read here, as the search is asked for: the work holds no clock, which need not
  // outlive the model while the work runs on after it.
  auto work = [find = std::move(find), adopted = *adopted, current, calendar = setup_.calendar,
               now = setup_.clock->now()](std::stop_token) {
    std::map<std::string, Drift> found;
    for (const auto& rule : adopted) {
      // Ids are unique in the list; should one repeat, its first drift stays.
      if (auto drift = find(rule, current->trips, calendar, now)) found.emplace(rule.id, std::move(*drift));
    }
    return found;
  };
  auto holder = std::make_shared<std::shared_ptr<Task<std::map<std::string, Drift>>>>();
  driftTask_ = Task<std::map<std::string, Drift>>::start(
      // A result that follows the change of the followed rules, as the shadow report does.
      std::move(work), life_.guard([this, holder, ticket = followUps_.start()](
                                      Task<std::map<std::string, Drift>>::Outcome outcome) {
        const auto task = *holder;
        if (!task || task->cancelled() || task != driftTask_) return;
        driftTask_ = nullptr;
        if (auto* value = std::get_if<0>(&outcome)) {
          drifts = std::move(*value);
        } else {
          log_.error("The drift of the followed rules could not be found.");
        }
      }));
  *holder = driftTask_;
}

// ---- Derived figures --------------------------------------------------------------------------

std::optional<std::vector<Tranche>> RulesModel::reloadDeposits(const AdoptedRule& rule) const {
  const auto current = *review_;
  const std::vector<RoundTrip> none;
  const auto& trips = current ? current->trips : none;
  if (!RuleChecker::reload(rule.spec, trips, setup_.calendar)) return std::nullopt;
  if (!current || !current->capital) return std::vector<Tranche>{};
  const auto starts = showsSample() ? std::vector<Date>{} : peer_.rulesStopStarts();
  return ReloadHabit::depositsInWait(*current->capital, rule, trips, starts, setup_.calendar);
}

}  // namespace qx::app
