#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Inspector/TripInspector.h"
#include "Model/Async.h"
#include "PositionCalls/PositionCall.h"
#include "Records/RuleSpec.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/LimitTrack.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class Published;
class Workspace;
class NotesModel;
class PositionsModel;
class RulesModel;

/// One open position against its lines, with the decision to take when the followed rules
/// say so: a headline, the gauge, the detail rows and, while the position needs a decision,
/// a note field whose saved text keeps the position. Its only write is that note, through
/// the model and undoable.
///
/// The static readings are shared by the open-positions page and the trip inspector; each is
/// a pure read of the call and the model's adopted rules and review.
class PositionCard : public QWidget {
  Q_OBJECT
 public:
  // ---- Readings ----------------------------------------------------------------------------
  /// The followed stops and targets that cover the position, in the adopted order; without
  /// any, the lead rule's stop or target, not followed; else none.
  static std::vector<PositionGauge::Line> lines(const PositionCall& call, const RulesModel& rulesModel);
  /// One axis for all the calls' gauges: their returns and lines widened by 0.06 and taken to
  /// tenths, at least −0.2 … 0.2, at most −1.0 … 3.0.
  static GaugeRange scale(const std::vector<PositionCall>& calls, const RulesModel& rulesModel);
  /// The median hold (the upper middle one of an even count) of the review's scored closed
  /// trips on the network, in seconds; none without such trips.
  static std::optional<double> usualHold(const Network& network, const Published& published);
  /// Some followed rule that covers the position watches open positions.
  static bool watched(const PositionCall& call, const RulesModel& rulesModel);
  /// The position's status sentence; `naming` adds the lead rule's phrase.
  static std::string status(const PositionCall& call, const RulesModel& rulesModel, bool naming);
  /// Why the position needs a decision: one reason per break, then the buy-again one.
  static std::string verdict(const PositionCall& call);
  /// "a time stop at 4 hours", "a price stop at −20%", …, "a rule".
  static std::string rule(const RuleSpec& spec);
  /// How far past one broken rule the position stands, as a sentence without its full stop.
  static std::string distance(const PositionCall::Break& broken, std::optional<double> usual);
  /// Where the position stands against the lead rule's kind; empty for other kinds.
  static std::string standing(const RuleSpec& spec, const Gauge& gauge, const std::string& symbol);

  /// The card of the position `id` in its trip pane, with the model's call for it read afresh
  /// whenever the pane rebuilds (an adoption changes the call); the lead rule opens on the
  /// Rules page.
  static TripInspector::PositionPart inPane(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                            PositionsModel& positionsModel, NotesModel& notesModel,
                                            const std::string& id);

  /// `draft` is the note field's first text; `openRule` shows the lead rule.
  PositionCard(PositionCall call, const Published& published, Workspace& workspace, RulesModel& rulesModel,
               NotesModel& notesModel, GaugeRange scale, std::optional<double> usual,
               std::function<void(const RuleBook::Rule&)> openRule, std::string draft, QWidget* parent = nullptr);

  const PositionCall& call() const { return call_; }
  /// The note being typed.
  std::string draft() const;
  /// The trader can write the note: no first look is shown.
  bool canEdit() const;
  /// The draft, trimmed of blanks and tabs, is the stored note (always while editing waits).
  bool unchanged() const;
  /// Stores the draft as the trip's note, undoable; nothing during a first look.
  void save();

  QLineEdit* field() const { return field_; }
  AppButton* keepButton() const { return keep_; }

 private:
  QWidget* box();
  QWidget* decision();
  QWidget* leadLines(QWidget* parent);
  std::string storedNote() const;
  void refresh();

  PositionCall call_;
  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  NotesModel& notesModel_;
  GaugeRange scale_;
  std::optional<double> usual_;
  std::function<void(const RuleBook::Rule&)> openRule_;
  QWidget* box_{};
  QLineEdit* field_{};
  AppButton* keep_{};
  QLabel* heading_{};
  QLabel* footnote_{};
  std::string shownNote_{};
  Subscription notesWatch_;
};

}  // namespace qx::app
