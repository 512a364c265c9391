#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Theme/Tabs.h"

class QBoxLayout;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class IconButton;
class Published;
class Workspace;
class RulesModel;
class SettingsModel;
class ThemedLabel;
class WalletsModel;
class Workspace;

/// What the first-steps checklist reads of the model, as plain values.
struct StartHereFacts {
  /// The wallets are the sample trader's.
  bool sampleShown{};
  /// The habit's rule is among the workspace's recently opened things.
  bool ruleRecent{};
  bool openedCostliest{};
  bool changedARule{};
  bool hasRuleChoices{};
  bool hasAdopted{};
  /// The habit rule's full name.
  std::string habitName{};
};

/// One step of the checklist.
struct StartHereStep {
  enum class Action { openRule, showRules, addWallet };
  int id{};
  std::string title{};
  bool done{};
  std::string button{};
  Action action{Action::openRule};
};

namespace StartHere {

/// The three steps, in order: open the costliest habit's rule; set a rule to Test or Off;
/// add a wallet (while the sample is shown, never done here) or follow a rule.
std::vector<StartHereStep> steps(const StartHereFacts& facts);
/// How many steps are done.
int doneCount(const std::vector<StartHereStep>& steps);
/// "%lld of 3 done".
std::string countText(int done);
/// Whether the workspace's recently opened things hold the rule of `id`.
bool ruleRecent(const Workspace& workspace, const std::string& id);
/// The facts of the model for the habit's rule.
StartHereFacts facts(const Published& published, Workspace& workspace, const RulesModel& rulesModel,
                     const SettingsModel& settingsModel, const RuleBook::Rule& habit);

}  // namespace StartHere

/// The first-steps checklist: a header with the count of done steps and a close button over
/// a card of the three steps, each with its button while it is not done. It hides itself
/// while every step is done and comes back when one stops being done.
class StartHereView : public QWidget {
  Q_OBJECT
 public:
  StartHereView(const Published& published, Workspace& workspace, RulesModel& rulesModel, WalletsModel& walletsModel,
                SettingsModel& settingsModel, RuleBook::Rule habit, QWidget* parent = nullptr);
  const std::vector<StartHereStep>& shownSteps() const { return steps_; }
  ThemedLabel* countLabel() const { return count_; }
  IconButton* closeButton() const { return close_; }
  /// The button of a step; none while the step is done.
  AppButton* stepButton(int id) const;
  /// Runs a step's action as its button does.
  void run(StartHereStep::Action action);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  WalletsModel& walletsModel_;
  SettingsModel& settingsModel_;
  RuleBook::Rule habit_;
  std::vector<StartHereStep> steps_;
  ThemedLabel* count_ = nullptr;
  IconButton* close_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<std::pair<int, AppButton*>> buttons_;
  bool hiddenAllDone_ = false;
  std::vector<Subscription> watches_;
};

/// The big figure of a next-step card and its colour.
struct CardFigure {
  std::string text{};
  PaletteColor color{PaletteColor::ink};
};

/// The card template of the overview's larger cards: an icon tile, a small heading over free
/// content, an optional big figure with a line under it at the top right, and a row of
/// buttons under it all.
class NextStepCard : public QWidget {
  Q_OBJECT
 public:
  NextStepCard(const std::string& systemImage, CardTone tone, const std::string& label, std::optional<CardFigure> figure,
               std::optional<std::string> under, QWidget* content, const std::vector<QWidget*>& actions,
               QWidget* parent = nullptr);
  ThemedLabel* labelView() const { return label_; }
  /// None without a figure.
  ThemedLabel* figureView() const { return figure_; }
  /// None without a figure or without an under-line.
  ThemedLabel* underView() const { return under_; }

 private:
  ThemedLabel* label_ = nullptr;
  ThemedLabel* figure_ = nullptr;
  ThemedLabel* under_ = nullptr;
};

}  // namespace qx::app
