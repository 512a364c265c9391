#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Model/Rules/RulesModel.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Trades/ReviewMarks.h"

class QPainter;

namespace qx::app {

/// The words and sentences that tell how a rule changed since the last report.
namespace RuleChangeText {

/// The mark's word: "Weaker", "Stronger", "New" or "Moved", in the trader's language.
std::string title(RuleChange::Kind kind);
/// The rule's full name, ": ", then what changed, joined by ", ": the grades then and now,
/// the settings then and now, or for a new rule "new", its grade and what it keeps.
std::string line(const RuleChange& change, const RuleBook::Rule& rule);

}  // namespace RuleChangeText

/// The rule changes the trader has not seen yet, keyed by rule id.
using UnseenChanges = std::map<std::string, RuleChange>;

/// The listed changes less those whose id is in `seen`; when two share an id, the first
/// one listed is kept. Nothing without a point of comparison.
UnseenChanges unseenChanges(const std::optional<RulesModel::RuleChanges>& changes, const std::set<std::string>& seen);
UnseenChanges unseenChanges(const RulesModel& rulesModel);

/// Opening `picked` shows its change: when it has an unseen change, its id joins the
/// model's seen changes. True when an id was added. The page calls it whenever the picked
/// rule changes and once when it is first shown; it only ever adds ids.
bool markSeen(RulesModel& rulesModel, const std::optional<std::string>& picked);

/// A row's spoken value: `summary`, then ", " and the mark's word when the row carries one.
std::string withChangeWord(std::string summary, const RuleChange* change);

/// The small outlined capsule beside a changed rule's name: the kind's word in the loss
/// ink for a weaker rule, in the accent ink for every other; the sentence as its tooltip.
class ChangeMark : public QWidget {
  Q_OBJECT
 public:
  static PaletteColor ink(RuleChange::Kind kind);
  static QFont font();
  /// Left and right of the word, and above and below it.
  static constexpr double kPaddingX = 6;
  static constexpr double kPaddingY = 1;
  /// The mark's size around `word` at the current text size.
  static QSizeF size(const QString& word);
  /// Paints the mark of `kind` into `box` (a list's delegate draws it this way).
  static void paint(QPainter& painter, const QRectF& box, RuleChange::Kind kind);

  /// `line` is the sentence of `RuleChangeText::line`, shown as written in the tooltip.
  ChangeMark(RuleChange change, const std::string& line, QWidget* parent = nullptr);
  const RuleChange& change() const { return change_; }
  QString word() const { return word_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RuleChange change_;
  QString word_;
};

}  // namespace qx::app
