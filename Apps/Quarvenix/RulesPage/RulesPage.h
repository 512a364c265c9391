#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Foundation/Network.h"
#include "RulesPage/ChangeMarks.h"
#include "RulesPage/RuleListGrid.h"
#include "RulesPage/RuleSections.h"

class QVBoxLayout;

namespace qx::app {

class NetworkKey;

class Published;
class Workspace;

class AppButton;
class NextRuleBanner;
class OffToggle;
class OwnRulesModel;
class PageScroll;
class RulesList;
class RulesModel;
class SegmentedTabs;
class SettingsModel;

/// The rules page: every rule of the rule book by state (Follow, Test, Off) under a filter,
/// the next rule to take on, and the keys to step through the rules and switch their state.
/// The picked rule is the workspace's pane; the page reads it from there and picks by setting
/// it. The filter, the opened Off rules and the measured width live as long as the page.
class RulesPage : public QWidget {
  Q_OBJECT
 public:
  RulesPage(const Published& published, Workspace& workspace, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
            SettingsModel& settingsModel, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
            QWidget* parent = nullptr);
  ~RulesPage() override;

  /// The lists as last derived from the model.
  const RuleSections& sections() const { return sections_; }
  RulesFilter filter() const { return filter_; }
  void setFilter(RulesFilter filter);
  bool offOpen() const { return offOpen_; }
  RuleColumns columns() const { return columns_; }

  /// Opens the rule of `id` in the pane, or closes the pane when it already shows it; the list
  /// takes the keys either way.
  void open(const std::string& id);
  /// The rule ids of `grade` in book order, whatever the filter: what a reader's rotor lists.
  std::vector<std::string> gradeRotor(Trust::Grade grade) const;

  /// The list that takes the keys.
  QWidget* list() const;
  SegmentedTabs* tabs() const { return tabs_; }
  AppButton* writeButton() const { return write_; }
  /// None while no banner shows.
  NextRuleBanner* banner() const { return banner_; }
  /// None while no toggle shows.
  OffToggle* offToggle() const { return toggle_; }
  /// The row of a rule or a gone check-in; none when it is not listed.
  QWidget* row(const std::string& id) const;
  /// The section headers' texts, in list order ("Follow 2 · In the replay and the tray"),
  /// with the grade the section's rules share ("Test 16 · In the replay only · all Strong").
  std::vector<std::string> headers() const;
  /// The trust grade every graded rule of a section has, when at least two have one and they
  /// all agree; none otherwise. Only rules graded Strong start in the replay, so a Test
  /// section is often all Strong: its header says so once and its rows show the meter alone.
  static std::optional<Trust::Grade> sharedGrade(const std::vector<const RuleBook::Rule*>& rules);
  /// The id the page last scrolled into view.
  const std::optional<std::string>& scrolledTo() const { return scrolledTo_; }

  /// What the list's keys do; true when the key was taken.
  bool key(QKeyEvent& event);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class RulesList;
  void rebuild();
  void rebuildBody();
  void pickChanged();
  /// Scrolls the row of `id` into view, when it is listed.
  void scrollTo(const std::string& id);
  void widthChanged(double width);
  void fitWriteButton();

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  SettingsModel& settingsModel_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  RulesFilter filter_{};
  bool offOpen_{};
  double width_{RuleColumns::kUnmeasuredWidth};
  RuleColumns columns_{};
  RuleSections sections_{};
  UnseenChanges unseen_{};
  std::optional<std::string> lastPicked_{};
  std::optional<std::string> scrolledTo_{};
  /// Set at the page's first showing; until then a pick waits for it to scroll.
  bool appeared_{};

  PageScroll* scroll_{};
  SegmentedTabs* tabs_{};
  AppButton* write_{};
  QWidget* bannerHost_{};
  NextRuleBanner* banner_{};
  RulesList* list_{};
  QVBoxLayout* body_{};
  OffToggle* toggle_{};
  std::map<std::string, QWidget*> rows_{};
  std::vector<std::string> headers_{};
  QWidget* keyHost_{};
  NetworkKey* key_{};
  /// Shows the key to the marks of `networks` under the list (none without any).
  void refreshKey(const std::vector<Network>& networks);
  std::vector<Subscription> watching_{};
  /// The rule the rows were last built with picked (the rule pane's).
  std::optional<std::string> shownPick_{};
  /// What the list's rows were last built from: a change told twice (the adopted rules, then
  /// their follow-up) builds them once. None while a followed rule is gone from the book,
  /// whose row shows its check-in: those rows are always built again.
  struct BodyKey {
    std::vector<std::tuple<RuleSections::Line::Kind, RuleState, long long, const RuleBook::Rule*>> lines{};
    double top{};
    std::optional<std::string> picked{};
    UnseenChanges unseen{};
    bool tray{};
    RuleColumns columns{};
    bool focused{};
    bool operator==(const BodyKey&) const = default;
  };
  std::optional<BodyKey> bodyKey() const;
  /// What one rule's row shows: a rebuild keeps the row of a rule whose look did not change
  /// (a Follow moves one rule; the others' rows stay as they were).
  struct RowLook {
    const RuleBook::Rule* rule{};
    RuleState state{};
    double top{};
    RuleColumns columns{};
    bool selected{};
    std::optional<RuleChange> change{};
    bool focused{};
    double zoom{};
    bool gradeWord{};
    bool operator==(const RowLook&) const = default;
  };
  std::map<QWidget*, RowLook> looks_{};
  int rowsMade_{};
  std::optional<BodyKey> builtKey_{};
  int bodyBuilds_{};

 public:
  /// How many times the list's rows were made (tests read it).
  int bodyBuilds() const { return bodyBuilds_; }
  /// How many rule rows were made (tests read it).
  int rowsMade() const { return rowsMade_; }
};

}  // namespace qx::app
