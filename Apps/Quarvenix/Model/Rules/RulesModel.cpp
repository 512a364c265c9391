// Rule states, trials, following and the undo of every change of the trader's decisions.
#include "Model/Rules/RulesModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "Foundation/HalfCent.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/SampleWallets.h"
#include "Records/Review.h"
#include "SavedState/SavedState.h"
#include "Records/CapitalFlows.h"
#include "Theme/Display.h"
#include "Theme/MarkGeometry.h"

namespace qx::app {

namespace {

/// "+" for a take profit, "−" for a price stop, nothing for other kinds: the sign of a
/// rule's value in running text.
std::string signedSetting(const RuleSpec& spec) {
  // The sign depends on the kind alone; the text of setting() is not looked at. If setting() gives
  // "5%", a take profit reads "+5%", a price stop reads the same with U+2212 (the minus sign, not
  // a hyphen) in front, and other kinds read "5%".
  switch (spec.kind()) {
    case RuleSpec::Case::takeProfit: return "+" + spec.setting();
    case RuleSpec::Case::priceStop: return "\u2212" + spec.setting();
    default: return spec.setting();
  }
}

}  // namespace

// Compares the state before and after `change` and stores only the ids that differ. The undo step
// runs through this same method, so undoing records its own reverse, under the same text.
void RulesModel::changingRules(const std::string& text, const std::function<void()>& change) {
  // Copies, not references: `change` writes ruleChoices and adopted themselves, and both are
  // compared with these afterwards.
  const auto choicesBefore = *ruleChoices;
  const auto adoptedBefore = *adopted;
  std::optional<double> was;
  if (*book_) was = (*book_)->delta(rulesOn());

  change();

  ChoiceUndo choices;
  const auto choiceOf = [](const RuleBook::Choices& map, const std::string& id) -> std::optional<bool> {
    const auto found = map.find(id);
    return found == map.end() ? std::nullopt : std::optional(found->second);
  };
  // Both maps are walked so that a choice the change removed is found as well as one it added. An
  // id with no choice before and true after is stored as none; one that went from true to false is
  // stored as true.
  for (const auto* map : {&choicesBefore, &*ruleChoices}) {
    for (const auto& [id, value] : *map) {
      const auto before = choiceOf(choicesBefore, id);
      if (before != choiceOf(*ruleChoices, id)) choices[id] = before;
    }
  }
  AdoptedUndo rules;
  const auto firstOf = [](const std::vector<AdoptedRule>& list, const std::string& id) -> std::optional<std::size_t> {
    const auto found = std::find_if(list.begin(), list.end(), [&](const AdoptedRule& rule) { return rule.id == id; });
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
  };
  // The old list brings up the dropped rules, the new one the added rules. An entry that is equal
  // in both is skipped even if its position moved, so a mere reordering is not recorded.
  for (const auto* list : {&adoptedBefore, &*adopted}) {
    for (const auto& rule : *list) {
      if (rules.contains(rule.id)) continue;
      const auto before = firstOf(adoptedBefore, rule.id);
      const auto after = firstOf(*adopted, rule.id);
      if (before && after && adoptedBefore[*before] == (*adopted)[*after]) continue;
      if (before) {
        rules[rule.id] = AdoptedEntry{adoptedBefore[*before], *before};
      } else {
        // For a rule that was not adopted the index is no place to insert at; restore() only sorts
        // by it.
        rules[rule.id] = AdoptedEntry{std::nullopt, adopted->size()};
      }
    }
  }
  // A change that left everything equal ends here, with no toast and no undo step.
  if (choices.empty() && rules.empty()) return;

  std::optional<double> now;
  std::optional<std::string> spoken;
  // rulesOn() reads the choices and adopted rules anew, so this is the figure after the change,
  // while `was` is the one before it.
  if (*book_) {
    now = (*book_)->delta(rulesOn());
    spoken = L10n("Your rules save %@.", {Display::usd(*now, true)});
  }
  std::optional<std::string> shown;
  const StandingShown where = standingShown();
  // Only when the list goes from empty to not empty, so a second followed rule does not get this
  // text. Undoing the drop of the sole followed rule counts as well.
  if (adoptedBefore.empty() && !adopted->empty() && !showsSample() && where != StandingShown::nowhere) {
    shown = text + ". " +
            (where == StandingShown::tray
                 // After a rule and its new state, in the toast: the first rule followed
                 ? L10n("Vornacle shows it in the tray")
                 // After a rule and its new state, in the toast, on a desktop without a tray
                 : L10n("Vornacle shows it in the standing panel"));
  }
  std::optional<std::pair<double, double>> keeps;
  // The pair is left out without a book, and also when HalfCent::away does not accept the
  // difference.
  if (was && now && HalfCent::away(*now - *was)) keeps = std::pair{*was, *now};

  // The outer function runs later and holds its own copies of the text and the differences. The
  // inner one may refer to them, because changingRules calls it before it returns.
  undo_.undoable(text, {shown, spoken, keeps}, life_.guard([this, text, choices, rules] {
    changingRules(text, [this, &choices, &rules] { restore(choices, rules); });
  }));
}

// Touches only the recorded ids, so choices and rules that changed in between under other ids
// stay. It works on copies and hands both to apply() at the end, so no half-restored state is ever
// written.
void RulesModel::restore(const ChoiceUndo& choices, const AdoptedUndo& rules) {
  auto restoredChoices = *ruleChoices;
  for (const auto& [id, value] : choices) {
    if (value) {
      restoredChoices[id] = *value;
    } else {
      // Erased rather than set to false: having no choice is a state of its own, in which the id
      // is missing from the map.
      restoredChoices.erase(id);
    }
  }
  std::vector<std::pair<std::string, AdoptedEntry>> entries(rules.begin(), rules.end());
  // The map is ordered by id, but dropped rules must go back lowest position first. With A and B
  // dropped from [A, B, C], inserting A at 0 and then B at 1 gives [A, B, C]; B first would land
  // behind C and end as [A, C, B].
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second.index < b.second.index; });
  auto list = *adopted;
  for (const auto& [ruleID, entry] : entries) {
    // Before C++20 a lambda cannot capture a structured binding, but it can capture this
    // reference.
    const std::string& id = ruleID;
    const auto found = std::find_if(list.begin(), list.end(), [&id](const AdoptedRule& rule) { return rule.id == id; });
    if (found != list.end()) {
      if (entry.rule) {
        *found = *entry.rule;
      } else {
        list.erase(found);
      }
    } else if (entry.rule) {
      // The list may be shorter now than when the position was recorded; the index is then cut to
      // its length and the rule goes to the end.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(entry.index, list.size())), *entry.rule);
    }
  }
  apply({std::move(restoredChoices), std::move(list)});
}

// The choices are written first, so whatever follows the write of the adopted rules finds both up
// to date. An equal list is not assigned, which spares a save, a replay of the shadow books and a
// drift search.
void RulesModel::apply(const std::pair<RuleBook::Choices, std::vector<AdoptedRule>>& state) {
  if (state.first != *ruleChoices) ruleChoices = state.first;
  if (state.second != *adopted) adopted = state.second;
}

std::optional<std::size_t> RulesModel::adoptedIndex(const std::string& id) const {
  const auto found = std::find_if(adopted->begin(), adopted->end(), [&](const AdoptedRule& rule) { return rule.id == id; });
  if (found == adopted->end()) return std::nullopt;
  return static_cast<std::size_t>(found - adopted->begin());
}

// ---- Rule states and trials -------------------------------------------------------------------

RuleState RulesModel::state(const RuleBook::Rule& rule) const {
  if (!*book_) return RuleState::off;
  return (*book_)->state(rule, *ruleChoices, *adopted);
}

void RulesModel::set(const RuleBook::Rule& rule, RuleState to) {
  // The copied pointer keeps this book alive through the whole change, even if book_ gets another
  // one meanwhile.
  const auto current = *book_;
  if (!current) return;
  // A rule's name, then its new state: Off, Test or Follow
  const auto text = L10n("%@: %@", {rule.fullName(), Marks::stateTitle(to)});
  changingRules(text, [&] { apply(current->setting(rule, to, *ruleChoices, *adopted, setup_.clock->now())); });
}

void RulesModel::followAllTrying() {
  const auto current = *book_;
  if (!current) return;
  // Counted before the change, while these rules are still in Test.
  const auto count = static_cast<long long>(tryingRules().size());
  const auto text = Display::inflected("^[%lld rule](inflect: true) set to Follow", {count});
  changingRules(text, [&] { apply(current->followingAll(*ruleChoices, *adopted, setup_.clock->now())); });
}

void RulesModel::resetRules() {
  const auto current = *book_;
  if (!current) return;
  // The adopted rules are passed on as they are, so apply() writes at most the choices.
  changingRules(L10n("Rules reset to defaults"), [&] { apply({current->defaults(*ruleChoices), *adopted}); });
}

void RulesModel::drop(const std::string& id) {
  // An id that is not adopted ends here without a toast. The name has to be read before the
  // change, as the entry is gone after it.
  const auto index = adoptedIndex(id);
  if (!index) return;
  // A rule's name
  const auto text = L10n("%@ removed from the rules you follow", {(*adopted)[*index].name});
  changingRules(text, [&] {
    auto list = *adopted;
    std::erase_if(list, [&](const AdoptedRule& rule) { return rule.id == id; });
    apply({*ruleChoices, std::move(list)});
  });
}

void RulesModel::startTest(const std::string& id, int weeks) {
  const auto index = adoptedIndex(id);
  if (!index) return;
  // A rule's name
  const auto text = L10n("Random-day test of %@ started", {(*adopted)[*index].name});
  changingRules(text, [&] {
    auto list = *adopted;
    // The index was found in `adopted`, and `list` is a fresh copy in the same order, so it still
    // fits. A plan already there is replaced; the rest of the entry stays.
    list[*index].experiment = Experiments::plan(weeks, id, setup_.clock->now(), setup_.calendar);
    apply({*ruleChoices, std::move(list)});
  });
}

void RulesModel::stopTest(const std::string& id) {
  const auto index = adoptedIndex(id);
  if (!index) return;
  // A rule's name
  const auto text = L10n("Random-day test of %@ stopped", {(*adopted)[*index].name});
  changingRules(text, [&] {
    auto list = *adopted;
    // The rule stays followed. Without a test the list stays equal, and changingRules then records
    // nothing.
    list[*index].experiment = std::nullopt;
    apply({*ruleChoices, std::move(list)});
  });
}

std::optional<ExperimentResult> RulesModel::testResult(const AdoptedRule& rule) const {
  if (!*review_) return std::nullopt;
  return Experiments::result(rule, (*review_)->trips, setup_.calendar, setup_.clock->now());
}

bool RulesModel::hasRuleChoices() const { return *book_ && (*book_)->hasChoices(*ruleChoices); }

std::vector<RuleBook::Rule> RulesModel::tryingRules() const {
  if (!*book_) return {};
  return (*book_)->trying(*ruleChoices, *adopted);
}

void RulesModel::recheck() {
  if (!*review_) {
    // Cleared so that yesterday(), keptDays() and lastFollowed() do not go on using the follow-up
    // of a review that is gone.
    checkIns = std::nullopt;
    return;
  }
  checkIns = Adoption::checkIns(*adopted, (*review_)->trips, setup_.calendar, setup_.clock->now());
}

// ---- Following at a value ---------------------------------------------------------------------

void RulesModel::follow(const RuleBook::Rule& rule, const RuleSpec& at) {
  // A rule's name, then its new value
  followAt(rule, at, L10n("%@: Follow at %@", {rule.fullName(), at.setting()}));
}

void RulesModel::followBlended(const RuleBook::Rule& rule) {
  if (!rule.blend) return;
  // A rule's name, then what changed
  followAt(rule, rule.blend->blended, L10n("%@: Follow at equivalent wallets' value", {rule.fullName()}));
}

// Works in two steps inside one change, and so as one undo step: the book puts the rule in Follow,
// then the entry with the rule's pin id is moved to `value`.
void RulesModel::followAt(const RuleBook::Rule& rule, const RuleSpec& value, const std::string& text) {
  const auto current = *book_;
  if (!current) return;
  changingRules(text, [&] {
    // Read once, so that the adoption and the move to the value carry the same moment.
    const auto now = setup_.clock->now();
    auto [choices, list] = current->setting(rule, RuleState::following, *ruleChoices, *adopted, now);
    // The book leaves a followed rule as it is; the entry moves to the value all the same.
    const auto pin = rule.pinID();
    for (auto& entry : list) {
      if (entry.id == pin) entry = moved(entry, value, now);
    }
    apply({std::move(choices), std::move(list)});
  });
}

void RulesModel::followDrift(const Drift& drift) {
  // The drift comes from an earlier search; if its rule has been dropped since, nothing happens.
  const auto index = adoptedIndex(drift.rule.id);
  if (!index) return;
  // A rule's name, then its new value
  const auto text = L10n("%@: Follow %@", {drift.rule.name, signedSetting(drift.to)});
  changingRules(text, [&] {
    auto list = *adopted;
    list[*index] = moved(drift.rule, drift.to, setup_.clock->now());
    apply({*ruleChoices, std::move(list)});
  });
}

// Tries the state out on values the book returns and writes nothing, so neither a save nor an undo
// step comes of it.
std::optional<std::string> RulesModel::preview(const RuleBook::Rule& rule, RuleState to) const {
  const auto current = *book_;
  if (!current) return std::nullopt;
  if (to == state(rule)) return std::nullopt;
  // A rule without a spec has nothing to follow, so no preview is given.
  if (to == RuleState::following && !rule.insight.spec) return std::nullopt;
  const auto [choices, list] = current->setting(rule, to, *ruleChoices, *adopted, setup_.clock->now());
  // The figures are compared as the texts the trader would read. If both come out as the same
  // text, the difference is too small to show and the answer says "no change".
  const auto now = Display::usd(current->delta(rulesOn()), true);
  const auto after = Display::usd(current->delta(current->on(choices, list)), true);
  const auto title = Marks::stateTitle(to);
  if (after != now) {
    // A rule's state, then two dollar figures: with the rule in that state, and with the rules as they are
    return L10n("%@: Your rules keep %@, not %@.", {title, after, now});
  }
  // The line of where it shows only where it shows.
  const StandingShown where = standingShown();
  if (to == RuleState::following && where == StandingShown::tray) {
    // A rule's state, then a dollar figure that does not change
    return L10n("%@: Your rules keep %@, no change. Shown in the tray.", {title, now});
  }
  if (to == RuleState::following && where == StandingShown::panel) {
    // A rule's state, then a dollar figure that does not change, on a desktop without a tray
    return L10n("%@: Your rules keep %@, no change. Shown in the standing panel.", {title, now});
  }
  // A rule's state, then a dollar figure that does not change
  return L10n("%@: Your rules keep %@, no change.", {title, now});
}

StandingShown RulesModel::standingShown() const {
  // Without a tray the main window opens the standing panel, whatever the tray item's switch.
  if (!*reads_.hasTray) return StandingShown::panel;
  return *reads_.menuBar ? StandingShown::tray : StandingShown::nowhere;
}

std::optional<Frequency> RulesModel::frequency(const RuleBook::Rule& rule) const {
  // The trades come from the book's own `closed`, so this works without asking for a review.
  if (!*book_) return std::nullopt;
  return Frequency::make(rule, (*book_)->closed, setup_.calendar, *clock_);
}

std::optional<DayMark> RulesModel::yesterday() const {
  if (!*checkIns) return std::nullopt;
  static const std::vector<RoundTrip> none;
  return DayMark::yesterday((*checkIns)->each, *review_ ? (*review_)->trips : none, setup_.calendar, *clock_);
}

std::map<Date, bool> RulesModel::keptDays() const {
  // Empty lists stand in for missing check-ins or trips, so byCloseDay is called either way,
  // unlike yesterday(), which ends early without check-ins.
  static const std::vector<RoundTrip> noTrips;
  static const std::vector<CheckIn> noCheckIns;
  return DayMark::byCloseDay(*checkIns ? (*checkIns)->each : noCheckIns, *review_ ? (*review_)->trips : noTrips,
                             setup_.calendar);
}

// ---- Next rule, ready rule and outlook --------------------------------------------------------

std::optional<Outlook> RulesModel::outlook() const {
  const auto current = *book_;
  if (!*review_ || !current) return std::nullopt;
  const auto on = rulesOn();
  // An entered size that no account can have (0, below 0, not a number) is no size: the
  // wallets' value stands in, and the key tells "no size" apart from every amount.
  const auto usable = [](const std::optional<double>& size) { return size && std::isfinite(*size) && *size > 0; };
  const auto entered = *reads_.accountSize;
  const auto size = usable(entered) ? entered : peer_.rulesWalletSize();
  std::vector<std::string> quoted;
  // Quoted as JSON so that different id lists cannot give the same key: a single id `a,b` becomes
  // "a,b", while the two ids a and b become "a","b".
  for (const auto& id : on) quoted.push_back(nlohmann::json(id).dump());
  const auto key = fmt::format("{}|{}|[{}]|{}", (*review_)->generatedAt, (*review_)->trips.size(), fmt::join(quoted, ","),
                               size ? fmt::format("{}", *size) : std::string("none"));
  // Only the latest result is kept. The key decides, not the value, so a remembered empty result
  // is returned too instead of being computed again.
  if (outlookMemo_ && outlookMemo_->key == key) return outlookMemo_->value;
  auto value = Outlook::make((*review_)->trips, current->replays(on), size, setup_.calendar, "outlook");
  outlookMemo_ = OutlookMemo{key, value};
  return value;
}

std::optional<RulesModel::Followed> RulesModel::lastFollowed() const {
  if (adopted->empty()) return std::nullopt;
  const AdoptedRule* last = &adopted->front();
  for (const auto& rule : *adopted) {
    // Strictly later only: of two rules adopted at the same moment, the one nearer the front of
    // the list wins.
    if (last->adoptedAt < rule.adoptedAt) last = &rule;
  }
  // Stays empty when the rule has no check-in yet; Progress is then made without one.
  std::optional<CheckIn> checkIn;
  if (*checkIns) {
    for (const auto& each : (*checkIns)->each) {
      if (each.rule.id == last->id) {
        checkIn = each;
        break;
      }
    }
  }
  return Followed{*last, NextRule::Progress(*last, checkIn, setup_.calendar, *clock_)};
}

std::optional<RulesModel::Followed> RulesModel::readyRule() const {
  if (showsSample()) return std::nullopt;
  auto followed = lastFollowed();
  // Only the rule followed last is looked at; an older one that is ready is not returned.
  // noteReady() puts the id into readyNoted, which ends the item here, and its undo takes the id
  // out again.
  if (!followed || !followed->progress.ready() || readyNoted->contains(followed->rule.id)) return std::nullopt;
  return followed;
}

std::optional<NextRule> RulesModel::nextRule() const {
  if (!*book_) return std::nullopt;
  static const std::vector<CheckIn> none;
  return NextRule::pick(**book_, *adopted, *checkIns ? (*checkIns)->each : none, setup_.calendar, *clock_);
}

RuleBook::RuleIDs RulesModel::rulesOn() const {
  if (!*book_) return {};
  return (*book_)->on(*ruleChoices, *adopted);
}

RulesModel::RulesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                       const Observed<std::shared_ptr<const Review>>& review,
                       const Observed<std::shared_ptr<const RuleBook>>& book, const Observed<Date>& clock,
                       const AppSetup& setup, const AppLog::Logger& log, RulesReads reads, InFlight& followUps,
                       Undoable& undo, RulesPeer& peer)
    : saved_(saved),
      wallets_(wallets),
      review_(review),
      book_(book),
      clock_(clock),
      setup_(setup),
      log_(log),
      reads_(reads),
      followUps_(followUps),
      undo_(undo),
      peer_(peer) {
  // The saved values are loaded before the didSet callbacks below are attached, so loading neither
  // saves them again nor starts a replay.
  const auto noted = saved_.readyNoted();
  readyNoted.initialise({noted.begin(), noted.end()});
  changedARule.initialise(saved_.changedARule());
  // The rules an older version kept off become choices first.
  saved_.moveRulesOff();
  ruleChoices.initialise(saved_.ruleChoices());
  adopted.initialise(saved_.adoptedRules());

  // The order matters: the list is saved before the peer is told, since rulesAdoptedWritten()
  // promises a list already saved. With the sample shown, saving is skipped so that its rules do
  // not replace the trader's own.
  adopted.didSet([this](const std::vector<AdoptedRule>&) {
    if (!showsSample()) saved_.setAdoptedRules(*adopted);
    runShadows();
    recheck();
    peer_.rulesAdoptedWritten();
    findDrifts();
  });
  ruleChoices.didSet([this](const std::map<std::string, bool>&) {
    if (!showsSample()) saved_.setRuleChoices(*ruleChoices);
    // Set once and not taken back here: clearing the choices later leaves it true.
    if (!ruleChoices->empty() && !*changedARule) changedARule = true;
  });
  // This and changedARule are saved even while the sample is shown.
  readyNoted.didSet([this](const std::set<std::string>&) { saved_.setReadyNoted({readyNoted->begin(), readyNoted->end()}); });
  changedARule.didSet([this](const bool&) { saved_.setChangedARule(*changedARule); });
}

// Ended before any member is destroyed, because the guarded undo, shadow and drift callbacks hold
// `this`.
RulesModel::~RulesModel() { life_.end(); }

bool RulesModel::showsSample() const { return areSampleWallets(*wallets_); }

// These are plain assignments, so the didSet callbacks run, with the new replay and drift search,
// but no undo step or toast is recorded. The choices come first, as in apply().
void RulesModel::readBack() {
  ruleChoices = saved_.ruleChoices();
  adopted = saved_.adoptedRules();
}

}  // namespace qx::app
