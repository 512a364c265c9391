#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Model/Async.h"
#include "Records/RoundTrip.h"

class QVBoxLayout;
class QVariantAnimation;
class QWidget;

namespace qx::app {

class AppButton;
class Published;
class Workspace;
class NotesModel;
class RulesModel;
class ThemedLabel;
class WeekModel;

/// The sheet in which the trader closes a trading week, one step at a time: tag the week's
/// untagged trades, see how each followed rule held, the changes to the rules, the next rule
/// to follow, and the closing step with the week's result. The steps are fixed when the sheet
/// is built; the sheet writes only through the model's own operations.
class WeeklyReview : public QDialog {
  Q_OBJECT
 public:
  enum class Step { tags, rules, changes, next, done };

  /// The sheet over `week`, starting at step index `at` (held at the closing step).
  WeeklyReview(const Published& published, Workspace& workspace, RulesModel& rulesModel, NotesModel& notesModel,
               WeekModel& weekModel, WeekSummary week, int at, QWidget* parent = nullptr);
  ~WeeklyReview() override;

  /// The scored trades of the summary's weeks whose note has no tag, newest close first (a
  /// trade without a close last); empty without a review.
  static std::vector<RoundTrip> untagged(const Published& published, const NotesModel& notesModel,
                                         const WeekSummary& week);
  /// The tags the chips offer: the four most used, else the four starting tags.
  static std::vector<std::string> chipTags(const NotesModel& notesModel);
  /// "Not followed: 2 of 9 trades." with the stretch before when it was judged.
  static std::string resultText(const WeekSummary& week);

  const std::vector<Step>& steps() const { return steps_; }
  int at() const { return at_; }
  /// The step shown: the one at `at`, else the closing step.
  Step shown() const;
  /// Goes to the next step; arriving at the closing step records the week as reviewed.
  void advance();
  /// The first appearance, once (showing the sheet calls it; the harness, which draws it
  /// unshown, too): fixes the trades to tag and records a week with nothing to review.
  void appear();
  /// How many rule rows of the closing step are revealed.
  int marks() const { return marks_; }
  /// The trades the tagging step lists, fixed at the first appearance.
  const std::optional<std::vector<RoundTrip>>& tagging() const { return tagging_; }
  void setReduceMotion(bool on) { reduceMotion_ = on; }
  /// How many times the closing seal bounced.
  int bounces() const { return bounces_; }

  // The controls as drawn now, for the tests and the harness.
  AppButton* nextButton() const { return next_; }
  AppButton* closeButton() const { return close_; }
  AppButton* doneButton() const { return done_; }
  AppButton* followButton() const { return follow_; }
  AppButton* notNowButton() const { return notNow_; }
  /// The link to the rest of the untagged trades; none when there is no rest.
  AppButton* moreLink() const { return more_; }
  /// The chip buttons of the tagging rows, each with its trip id in the property "trip".
  std::vector<AppButton*> chips() const { return chips_; }
  /// The "Step i of n" line; none when it is not shown.
  std::optional<std::string> stepLine() const;
  /// The shown step's area, whose texts the tests read.
  QWidget* stepArea() const { return area_; }
  /// The rows of the closing step's marks.
  const std::vector<QWidget*>& markRows() const { return markRows_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* header(const std::string& title, const std::string& subtitle, QWidget* parent);
  QWidget* tagsStep(QWidget* parent);
  QWidget* rulesStep(QWidget* parent);
  QWidget* changesStep(QWidget* parent);
  QWidget* nextStep(QWidget* parent);
  QWidget* doneStep(QWidget* parent);
  QWidget* mark(const WeekSummary::RuleWeek& rule, QWidget* parent);
  void addTag(const RoundTrip& trip, const std::string& tag, bool known);
  void showRest(const std::vector<std::string>& rest);
  void recordWeek();
  void revealMarks();
  std::size_t rulesWithTrades() const;
  bool sealTrigger() const;

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  NotesModel& notesModel_;
  WeekModel& weekModel_;
  WeekSummary week_;
  std::vector<Step> steps_;
  int at_ = 0;
  int marks_ = 0;
  bool appeared_ = false;
  bool doneShown_ = false;
  bool reduceMotion_ = false;
  int bounces_ = 0;
  std::optional<std::vector<RoundTrip>> tagging_;

  QVBoxLayout* layout_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* area_ = nullptr;
  ThemedLabel* seal_ = nullptr;
  QVariantAnimation* bounce_ = nullptr;
  AppButton* next_ = nullptr;
  AppButton* close_ = nullptr;
  AppButton* done_ = nullptr;
  AppButton* follow_ = nullptr;
  AppButton* notNow_ = nullptr;
  AppButton* more_ = nullptr;
  std::vector<AppButton*> chips_;
  std::vector<QWidget*> markRows_;
  std::vector<Subscription> watches_;
};

/// Presents the weekly review sheet on `window` whenever the model holds a week under
/// review, and clears that week when the sheet is dismissed.
class WeeklyReviewPresenter : public QObject {
  Q_OBJECT
 public:
  /// `reduceMotion` asks the desktop's setting when a sheet comes up.
  WeeklyReviewPresenter(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                        NotesModel& notesModel, WeekModel& weekModel, QWidget* window,
                        std::function<bool()> reduceMotion);
  WeeklyReview* sheet() const { return sheet_; }

 private:
  void present();
  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  NotesModel& notesModel_;
  WeekModel& weekModel_;
  QWidget* window_;
  std::function<bool()> reduceMotion_;
  WeeklyReview* sheet_ = nullptr;
  Subscription watch_;
};

}  // namespace qx::app
