// The shadow books and the drift of the followed rules, the control trades' pull, and the
// figures derived from the current review that answer the views.
#include <algorithm>
#include <exception>

#include "Capital/ReloadHabit.h"
#include "Evaluation/DriftFinder.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Reports/EVReport.h"
#include "Rules/RuleChecker.h"

namespace qx::app {
namespace {

// The wait after a failed pull, measured from when it failed: a call at 3,599 returns early, one
// at 3,600 goes ahead. Pulls that ended well are not held back by it.
constexpr double kControlsRetry = 3'600;
constexpr std::int64_t kControlsExecutions = 8;

// A failure text with the Dune key taken out wherever the server echoed it.
std::string withoutKey(std::string text, const std::string& key) {
  // An empty key matches at every position, so the loop below would keep inserting text and never
  // end.
  if (key.empty()) return text;
  // The search resumes behind the five characters of "[key]". Were the key itself "key", a search
  // from the same place would find it again inside the replacement, without end.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 5)) text.replace(at, key.size(), "[key]");
  return text;
}

}  // namespace

// ---- Shadow books -----------------------------------------------------------------------------

void RulesModel::runShadows() {
  // Cancelling does not stop a replay already under way; clearing the field as well is what lets
  // its callback see that it has been replaced.
  if (shadowTask_) shadowTask_->cancel();
  shadowTask_ = nullptr;
  const auto current = *review;
  // Without a review the old report goes at once. With one, it stays up until the new replay
  // delivers.
  if (!current) {
    shadows = nullptr;
    return;
  }
  std::vector<std::pair<std::string, RuleFile>> parsed;
  for (const auto& book : owner().books()) parsed.emplace_back(book.name, RuleFile::read(book.text));
  auto make = setup_.makeShadows;
  if (!make) make = &ShadowReport::make;
  std::optional<CapitalFlows> capital;
  if (current->capital) capital = *current->capital;
  // The work gets its own copies of the rules, books and capital, so later edits in the model do
  // not reach a replay in progress.
  auto work = [make = std::move(make), adopted = *adopted, parsed = std::move(parsed), current, capital = std::move(capital),
               calendar = setup_.calendar, clock = setup_.clock](std::stop_token) {
    // The replay runs to its end; a newer run only makes its result go unused.
    return make(adopted, parsed, current->trips, capital, current->regimes, calendar, clock->now());
  };
  // The callback must know which task it belongs to, but that task exists only once start has
  // returned. This shared cell is captured empty and filled on the function's last line.
  auto holder = std::make_shared<std::shared_ptr<Task<std::optional<ShadowReport>>>>();
  shadowTask_ = Task<std::optional<ShadowReport>>::start(
      std::move(work), whileAlive([this, holder, ticket = owner().followUps.start()](
                                      Task<std::optional<ShadowReport>>::Outcome outcome) {
        const auto task = *holder;
        // Only the task still in the field may publish; a cancelled or replaced one leaves the
        // newer run's field and report alone.
        if (!task || task->cancelled() || task != shadowTask_) return;
        shadowTask_ = nullptr;
        if (auto* value = std::get_if<0>(&outcome)) {
          // A replay that ends well may still yield no report, which clears the shadows just as a
          // failure does.
          shadows = *value ? std::make_shared<const ShadowReport>(std::move(**value)) : nullptr;
        } else {
          log_.error("The shadow books could not be replayed.");
          shadows = nullptr;
        }
      }));
  *holder = shadowTask_;
}

// Pairs a regime with the rule's figures under it. The regime of the rule's own network is
// preferred; the owner's current one stands in when the rule names no network, or the review holds
// no regime for that market family.
std::optional<std::pair<Regime, ShadowReport::RuleValue::Window>> RulesModel::regimeValue(
    const AdoptedRule& rule) const {
  const auto report = *shadows;
  if (!report) return std::nullopt;
  const auto value = std::find_if(report->rules.begin(), report->rules.end(),
                                  [&](const ShadowReport::RuleValue& v) { return v.id == rule.id; });
  if (value == report->rules.end()) return std::nullopt;
  std::optional<Regime> regime;
  if (rule.network && *review) {
    if (const auto family = marketFamily(*rule.network)) {
      if (const auto found = (*review)->regimes.find(*family); found != (*review)->regimes.end()) regime = found->second;
    }
  }
  if (!regime) {
    const auto now = owner().regimeNow();
    if (!now) return std::nullopt;
    regime = now->second;
  }
  const auto window = value->window(30, *regime);
  // A window without trades counts as no value, so callers never get figures that rest on nothing.
  if (!window || window->trades <= 0) return std::nullopt;
  return std::pair{*regime, *window};
}

// ---- Drift ------------------------------------------------------------------------------------

void RulesModel::findDrifts() {
  if (driftTask_) driftTask_->cancel();
  driftTask_ = nullptr;
  const auto current = *review;
  if (!current || adopted->empty()) {
    // With no review or no followed rules the result is an empty map, so drifts of rules since
    // dropped do not linger.
    drifts = std::map<std::string, Drift>{};
    return;
  }
  auto find = setup_.findDrift;
  if (!find) find = &DriftFinder::find;
  // The wall clock, not the model's clock: the search asks what the trades say now.
  auto work = [find = std::move(find), adopted = *adopted, current, calendar = setup_.calendar,
               clock = setup_.clock](std::stop_token) {
    std::map<std::string, Drift> found;
    for (const auto& rule : adopted) {
      // Ids are unique in the list; should one repeat, its first drift stays.
      if (auto drift = find(rule, current->trips, calendar, clock->now())) found.emplace(rule.id, std::move(*drift));
    }
    return found;
  };
  auto holder = std::make_shared<std::shared_ptr<Task<std::map<std::string, Drift>>>>();
  driftTask_ = Task<std::map<std::string, Drift>>::start(
      // A result that follows the change of the followed rules, as the shadow report does.
      std::move(work), whileAlive([this, holder, ticket = owner().followUps.start()](
                                      Task<std::map<std::string, Drift>>::Outcome outcome) {
        const auto task = *holder;
        if (!task || task->cancelled() || task != driftTask_) return;
        driftTask_ = nullptr;
        if (auto* value = std::get_if<0>(&outcome)) {
          drifts = std::move(*value);
        } else {
          // A failed search leaves the drifts found earlier in place, whereas a failed replay
          // clears the shadows.
          log_.error("The drift of the followed rules could not be found.");
        }
      }));
  *holder = driftTask_;
}

// ---- The control trades' pull -----------------------------------------------------------------

void ReviewModel::pullControls() {
  // Unlike the two searches above, a pull in progress is not replaced: a second call simply
  // returns.
  if (showsSample() || controlsTask_) return;
  const auto key = owner().connections->dune(setup_.environment);
  if (!key) return;
  const auto actor = *reviewer;
  if (!actor || actor->controlQuery() <= 0) return;
  const auto current = *review;
  // Only a review whose report still misses something is worth a pull.
  if (!current || !current->ev || current->ev->missing <= 0) return;
  const Date now = setup_.clock->now();
  if (const auto& last = *controlsPull;
      last && last->state == ControlsPull::State::failed && now - last->at < kControlsRetry) {
    return;
  }
  // The zero time is a filler: the retry check reads the time of a failed pull only.
  controlsPull = ControlsPull{ControlsPull::State::running, 0, {}, 0};
  auto holder = std::make_shared<std::shared_ptr<Task<std::int64_t>>>();
  controlsTask_ = Task<std::int64_t>::start(
      [actor, trips = current->trips, key = *key](std::stop_token) {
        return actor->pullControls(trips, key, kControlsExecutions);
      },
      whileAlive([this, holder, key = *key](Task<std::int64_t>::Outcome outcome) {
        const auto task = *holder;
        if (!task) return;
        // Worked out before the outcome is looked at, because a superseded success still matters
        // while a superseded failure does not.
        const bool superseded = task->cancelled() || task != controlsTask_;
        if (auto* added = std::get_if<0>(&outcome)) {
          if (superseded) {
            // The controls are in the book all the same: the review should use them.
            if (*added > 0) later([this] { runReview(false, true); });
            return;
          }
          controlsTask_ = nullptr;
          controlsPull = ControlsPull{ControlsPull::State::added, *added, {}, setup_.clock->now()};
          // With nothing added, a new review would have no further controls to use.
          if (*added > 0) runReview(false, true);
          return;
        }
        // A late failure must not overwrite the state of whatever replaced this pull.
        if (superseded) return;
        controlsTask_ = nullptr;
        std::string text;
        try {
          // The failure arrives as a stored exception; rethrowing it here is how its text is
          // reached.
          std::rethrow_exception(std::get<1>(outcome));
        } catch (const std::exception& thrown) {
          // The key is cut out before the text goes any further, since the result is kept in the
          // pull's state.
          text = shown(withoutKey(thrown.what(), key));
        } catch (...) {
          text = L10n("The read failed.");
        }
        controlsPull = ControlsPull{ControlsPull::State::failed, 0, std::move(text), setup_.clock->now()};
      }));
  *holder = controlsTask_;
}

// ---- Derived figures --------------------------------------------------------------------------

std::optional<std::vector<Tranche>> RulesModel::reloadDeposits(const AdoptedRule& rule) const {
  const auto current = *review;
  // Gives the reference below something to bind to when there is no review, so the trips are never
  // copied.
  const std::vector<RoundTrip> none;
  const auto& trips = current ? current->trips : none;
  // No value means the checker finds no reload for this rule; an empty list means it does, but
  // there is no capital to look through.
  if (!RuleChecker::reload(rule.spec, trips, setup_.calendar)) return std::nullopt;
  if (!current || !current->capital) return std::vector<Tranche>{};
  const auto starts = showsSample() ? std::vector<Date>{} : owner().stopStarts();
  return ReloadHabit::depositsInWait(*current->capital, rule, trips, starts, setup_.calendar);
}

}  // namespace qx::app
