#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/FollowingReads.h"
#include "OwnRules/FollowingCard.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"

class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;
class OwnRulesModel;
class RuleInspector;
class RulesModel;

/// What the rule pane shows for an id: the book's rule with that id, and the follow-up of
/// the rule when the trader follows it.
struct RulePaneTarget {
  /// The first rule of the book whose id is the id (never matched by pin id).
  std::optional<RuleBook::Rule> rule;
  /// The check-in under the rule's pin id, else the one under the id itself.
  std::optional<CheckIn> checkIn;
  /// The rule the following card switches: the pane's rule, else the book rule whose pin
  /// id is the check-in's id.
  std::optional<RuleBook::Rule> today;

  /// None when the id names neither a rule of the book nor a followed rule.
  static std::optional<RulePaneTarget> resolve(const RuleBook& book, const std::vector<CheckIn>& checkIns,
                                               const std::string& id);
};

/// The content of the window's pane for a rule: the rule inspector wired to the model, or,
/// for a followed rule the report no longer proposes, a notice with its following card.
class RulePane : public QWidget {
  Q_OBJECT
 public:
  /// None when the id names neither a rule of the book nor a followed rule.
  static RulePane* make(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                        OwnRulesModel& ownRulesModel, FollowingReads reads, std::shared_ptr<const RuleBook> book,
                        const std::string& id, QWidget* parent = nullptr);

  /// The pane of a target already resolved.
  RulePane(const Published& published, Workspace& workspace, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
           FollowingReads reads, std::shared_ptr<const RuleBook> book, std::string id, RulePaneTarget target,
           QWidget* parent = nullptr);

  /// What the following card of a followed rule is given, as the model has it now: its test
  /// result, drift, deposits, free test, the rule-book seal in force when it was adopted (none
  /// for the sample trader), its value in today's market and the progress toward the next
  /// rule, with every action wired to the model and the workspace by the check-in's id.
  static FollowingCard::Inputs cardInputs(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                          const FollowingReads& reads, const RuleBook& book, const CheckIn& checkIn,
                                          std::optional<RuleBook::Rule> today);
  static FollowingCard* followingCard(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                      const FollowingReads& reads, const RuleBook& book, const CheckIn& checkIn,
                                      std::optional<RuleBook::Rule> today);

  const RulePaneTarget& target() const { return target_; }
  /// The inspector; none while the notice shows.
  RuleInspector* inspector() const { return inspector_; }
  /// The following card; none for a rule the trader does not follow.
  FollowingCard* card() const { return card_; }

 private:
  void refresh();
  void build();
  QWidget* notice();

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  FollowingReads reads_;
  std::shared_ptr<const RuleBook> book_;
  std::string id_;
  RulePaneTarget target_;
  QVBoxLayout* layout_{};
  RuleInspector* inspector_{};
  QWidget* notice_{};
  FollowingCard* card_{};
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
