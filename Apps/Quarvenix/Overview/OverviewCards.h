#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Overview/FirstSteps.h"
#include "Overview/OverviewPage.h"
#include "RuleBooks/NextRule.h"

class QBoxLayout;

namespace qx::app {

class Published;
class Workspace;
class RulesModel;

/// What one overview card says, before any widget is built.
struct OverviewCardTexts {
  std::string systemImage{};
  CardTone tone{CardTone::neutral};
  std::string label{};
  std::optional<CardFigure> figure{};
  std::optional<std::string> under{};
  /// The button titles, in order.
  std::vector<std::string> actions{};
};

namespace OverviewCards {

/// The next rule to follow: its keeps as the figure in the accent colour (whatever its sign)
/// over "on its N trades"; "Follow" only while the rule is ready, then "Show Rule".
OverviewCardTexts nextTexts(const NextRule& next);
/// The costliest habit: its cost in the loss colour over "all time", or "on all your trades"
/// while the workspace narrows the trades to a span; the trades button, then "All Habits".
OverviewCardTexts habitTexts(const Insight& insight, const RuleBook::Rule& rule, bool spanChosen);
/// The line under the habit's title, "<rule> keeps <amount> of it.", only when the rule keeps
/// at least half a cent.
bool showsKeeps(const std::optional<double>& keeps);
/// The two cards stand side by side from `zoomed(820)`, one under the other below.
bool sideBySide(double width);

}  // namespace OverviewCards

/// The next-rule card: the rule's name, network, trust and text, its readiness line or how
/// often it acts, and the buttons to follow it and to open it.
NextStepCard* makeNextCard(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                           const NextRule& next, QWidget* parent = nullptr);
/// The costliest-habit card: the habit's title and what its rule keeps of it, with its
/// trades and the habits page a click away.
NextStepCard* makeHabitCard(Workspace& workspace, const OverviewPage::Costliest& habit, QWidget* parent = nullptr);

/// The overview's row of up to two cards, side by side from `zoomed(820)` of its width,
/// stacked and centred below. Absent (hidden) without a card.
class OverviewCardsRow : public QWidget {
  Q_OBJECT
 public:
  OverviewCardsRow(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                   std::optional<NextRule> next, std::optional<OverviewPage::Costliest> habit,
                   QWidget* parent = nullptr);
  NextStepCard* nextCard() const { return next_; }
  NextStepCard* habitCard() const { return habit_; }
  bool sideBySide() const { return sideBySide_; }
  /// The width the layout is chosen by (the page's).
  void setPageWidth(double width);

 private:
  QBoxLayout* layout_ = nullptr;
  NextStepCard* next_ = nullptr;
  NextStepCard* habit_ = nullptr;
  bool sideBySide_ = true;
};

}  // namespace qx::app
