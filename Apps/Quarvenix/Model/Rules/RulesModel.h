#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Evaluation/Outlook.h"
#include "Evaluation/ShadowReport.h"
#include "Foundation/Date.h"
#include "Habits/Experiments.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Undoable.h"
#include "Records/AdoptedRule.h"
#include "Records/Drift.h"
#include "Records/Regime.h"
#include "Records/ReviewMark.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/Frequency.h"
#include "RuleBooks/NextRule.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/DayMark.h"
#include "Trades/ReviewMarks.h"

namespace qx {
class SavedState;
struct Review;
namespace AppLog {
class Logger;
}
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// Where the followed rules' standing shows beside the window: the tray item, the standing panel
/// the main window opens on a desktop without a tray, or nowhere (the tray item switched off).
enum class StandingShown { tray, panel, nowhere };

/// The settings the rules read, handed in read-only when they are made: whether the tray item is
/// on, whether the desktop has a tray, and the account size the trader entered.
struct RulesReads {
  const Observed<bool>& menuBar;
  const Observed<bool>& hasTray;
  const Observed<std::optional<double>>& accountSize;
};

/// What the rules ask of the other capabilities: the wallets' value, the rule books beside the own
/// rules (each name with its text), the stop starts, the mark the rule changes compare with, and
/// what follows a saved change of the adopted rules.
class RulesPeer {
 public:
  virtual std::optional<double> rulesWalletSize() const = 0;
  virtual std::vector<std::pair<std::string, std::string>> rulesBooks() const = 0;
  virtual std::vector<Date> rulesStopStarts() const = 0;
  virtual std::optional<ReviewMark> rulesChangeBase() const = 0;
  /// The adopted rules were written (and saved, unless the sample is shown): the refresh and
  /// the satellites' snapshot follow.
  virtual void rulesAdoptedWritten() = 0;

 protected:
  ~RulesPeer() = default;
};

/// Rules and adoption: the trader's choices of the proposed rules, the adopted rules and their
/// follow-up, the random-day tests, the shadow books and drifts, the next rule and the outlook.
/// Part of the application's model: `AppModel` owns it and wires what it tells the others.
class RulesModel {
 public:
  RulesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
             const Observed<std::shared_ptr<const Review>>& review, const Observed<std::shared_ptr<const RuleBook>>& book,
             const Observed<Date>& clock, const AppSetup& setup, const AppLog::Logger& log, RulesReads reads,
             InFlight& followUps, Undoable& undo, RulesPeer& peer);
  ~RulesModel();
  RulesModel(const RulesModel&) = delete;
  RulesModel& operator=(const RulesModel&) = delete;

  /// Rule id → its choice before a change (none: it had no choice).
  using ChoiceUndo = std::map<std::string, std::optional<bool>>;
  /// Adopted rule id → the entry before a change (none: not adopted) and its position then
  /// (the length of the list after when it was not adopted).
  struct AdoptedEntry {
    std::optional<AdoptedRule> rule{};
    std::size_t index{};
  };
  using AdoptedUndo = std::map<std::string, AdoptedEntry>;
  /// The adopted rule followed last, and how far the trader has come with it.
  struct Followed {
    AdoptedRule rule{};
    NextRule::Progress progress{};
  };
  /// The proposed rules whose grade or setting changed since the comparison's base.
  struct RuleChanges {
    Date since{};
    std::vector<RuleChange> changes{};
  };
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::map<std::string, bool>> ruleChoices;
  /// The shadow books of the current review; none without a review or with too short a
  /// history. Kept until a newer run finishes.
  Observed<std::shared_ptr<const ShadowReport>> shadows;
  /// The drift of each followed rule that has one, by rule id.
  Observed<std::map<std::string, Drift>> drifts;
  Observed<std::set<std::string>> readyNoted;
  Observed<bool> changedARule;
  /// The follow-up of every adopted rule since its adoption; none without a review.
  Observed<std::optional<Adoption::All>> checkIns;
  /// Ids of rule changes the rules page has shown the trader in this visit.
  Observed<std::set<std::string>> seenChanges;
  /// The ids of the rules that are on; empty without a rule book.
  RuleBook::RuleIDs rulesOn() const;
  /// The deposits held back by a reload rule: none for a rule without reload settings, the
  /// empty list without capital flows.
  std::optional<std::vector<Tranche>> reloadDeposits(const AdoptedRule& rule) const;
  /// A followed rule's 30-day value in the regime of its market (the regime now for a rule
  /// on every network, Hyperliquid or a venue); none without a shadow report, when the rule
  /// is not in it or when that window holds no trade.
  std::optional<std::pair<Regime, ShadowReport::RuleValue::Window>> regimeValue(const AdoptedRule& rule) const;
  /// A rule's state: off without a book.
  RuleState state(const RuleBook::Rule& rule) const;
  /// Puts a proposed rule in a state (Off, Test or Follow); nothing without a book.
  void set(const RuleBook::Rule& rule, RuleState to);
  /// Moves every rule in Test to Follow.
  void followAllTrying();
  /// Forgets the choices of the book's rules; followed rules stay followed.
  void resetRules();
  /// Stops following the adopted rule of an id.
  void drop(const std::string& id);
  /// Starts (or restarts) a random-day test of an adopted rule, or stops it.
  void startTest(const std::string& id, int weeks);
  void stopTest(const std::string& id);
  /// The random-day test's result so far; none without a review or a test.
  std::optional<ExperimentResult> testResult(const AdoptedRule& rule) const;
  /// Whether some rule of the book has a choice; false without a book.
  bool hasRuleChoices() const;
  /// The book's rules in Test, in book order.
  std::vector<RuleBook::Rule> tryingRules() const;
  /// Follows a rule at a chosen value, or at its blend's value (the value equivalent
  /// wallets use); nothing without a book (or a blend).
  void follow(const RuleBook::Rule& rule, const RuleSpec& at);
  void followBlended(const RuleBook::Rule& rule);
  /// Moves a followed rule to the value its trading drifted to.
  void followDrift(const Drift& drift);
  /// What putting the rule in a state would do to what the rules keep; none when nothing
  /// would change or nothing can be said.
  std::optional<std::string> preview(const RuleBook::Rule& rule, RuleState to) const;
  /// How often the rule acted on the trader's closed trades; none without a book.
  std::optional<Frequency> frequency(const RuleBook::Rule& rule) const;
  /// Where a followed rule's standing shows, which the rules' texts name.
  StandingShown standingShown() const;
  /// How yesterday's judged trades kept the followed rules; none without check-ins.
  std::optional<DayMark> yesterday() const;
  /// Per day of close, whether its judged trades kept every followed rule.
  std::map<Date, bool> keptDays() const;
  /// The next 100 trades as traded and with the rules that are on; none without a review
  /// or a book. Kept while the review, the rules that are on and the size stay the same.
  std::optional<Outlook> outlook() const;
  /// The adopted rule followed last with its progress; none when nothing is adopted.
  std::optional<Followed> lastFollowed() const;
  /// `lastFollowed` once it is ready and not yet announced; none for the sample.
  std::optional<Followed> readyRule() const;
  /// The rule to start with next, or the progress of the current one; none without a book.
  std::optional<NextRule> nextRule() const;
  std::optional<RuleChanges> ruleChanges() const;
  void noteReady(const std::string& ruleID);
  /// Takes the adopted rules and the rule choices back from the settings store (after the
  /// phone's merge or a switch back from the sample).
  void readBack();

  /// Replays the rule books as shadow books off the GUI thread; only the newest run
  /// publishes. Without a review `shadows` goes at once.
  void runShadows();
  /// Looks for the drift of every followed rule off the GUI thread; only the newest search
  /// publishes. Without a review or a followed rule `drifts` empties at once.
  void findDrifts();
  /// Recomputes the follow-up of the adopted rules.
  void recheck();
  /// Runs a change of the choices and adopted rules and records its undo with a toast.
  void changingRules(const std::string& text, const std::function<void()>& change);
  /// Writes each of the two only when it differs.
  void apply(const std::pair<RuleBook::Choices, std::vector<AdoptedRule>>& state);

 private:
  std::shared_ptr<Task<std::optional<ShadowReport>>> shadowTask_{};
  std::shared_ptr<Task<std::map<std::string, Drift>>> driftTask_{};
  void restore(const ChoiceUndo& choices, const AdoptedUndo& rules);
  /// Follows the rule at `value`, the change named `text`.
  void followAt(const RuleBook::Rule& rule, const RuleSpec& value, const std::string& text);
  /// The position of the first adopted rule with the id.
  std::optional<std::size_t> adoptedIndex(const std::string& id) const;
  struct OutlookMemo {
    std::string key{};
    std::optional<Outlook> value{};
  };
  mutable std::optional<OutlookMemo> outlookMemo_{};

 private:
  bool showsSample() const;
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<std::shared_ptr<const RuleBook>>& book_;
  const Observed<Date>& clock_;
  const AppSetup& setup_;
  const AppLog::Logger& log_;
  RulesReads reads_;
  /// Holds a ticket while a follow-up result (the shadow report, the drifts) is computed.
  InFlight& followUps_;
  /// Records each change of the rules with its toast (the text shown, the words spoken, what the
  /// rules that are on keep before and after).
  Undoable& undo_;
  RulesPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
RulesModel& rulesOf(AppModel& model);
const RulesModel& rulesOf(const AppModel& model);

}  // namespace qx::app
