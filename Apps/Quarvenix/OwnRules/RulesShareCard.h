#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "OwnRules/ShareRules.h"

class QPainter;

namespace qx::app {

/// One rule on the rules card: an accent bar at its leading edge, the name with the network
/// in a pill, the sentence in at most two lines and the follow line.
class ShareRuleRow {
 public:
  explicit ShareRuleRow(ShareRule rule, double width);

  const ShareRule& rule() const { return rule_; }
  /// The name cut to one line, the sentence to two and the follow line to one, for `width`.
  const QString& name() const { return name_; }
  const QStringList& sentence() const { return sentence_; }
  const QString& kept() const { return kept_; }
  double height() const;
  void paint(QPainter& painter, QPointF topLeft) const;

  static QFont nameFont();
  static QFont pillFont();
  static QFont sentenceFont();
  static QFont keptFont();

 private:
  double nameLineHeight() const;

  ShareRule rule_;
  double width_;
  QString name_;
  QString pill_;
  QStringList sentence_;
  QString kept_;
};

/// The picture of the trader's rules, 1200 × 675 points: the mark, "Trading rules" with the
/// month, the rows in one or two columns and "Made with Vornacle". The roomy layout is drawn
/// when its natural height fits the card, else the compact one.
class RulesShareCard : public QWidget {
 public:
  static constexpr int width = 1200;
  static constexpr int height = 675;

  enum class Variant { roomy, compact };
  struct Settings {
    double marginSide;
    double marginTopBottom;
    double aboveList;
    double rowSpacing;
  };
  static Settings settings(Variant variant);
  /// One column below 4 rules, two from 4 on.
  static int columns(std::size_t shown) { return shown < 4 ? 1 : 2; }
  static double columnWidth(int columns) { return columns == 1 ? 1080 : 512; }

  /// `now` dates the month of the header.
  RulesShareCard(ShareRules rules, Date now, const Calendar& calendar, QWidget* parent = nullptr);

  const ShareRules& rules() const { return rules_; }
  const QString& subtitle() const { return subtitle_; }
  /// The variant drawn: roomy when it fits.
  Variant variant() const;
  /// The height a variant needs, margins and the least flexible space included.
  double naturalHeight(Variant variant) const;
  /// The rows as laid out: list row by list row, left column first.
  const std::vector<std::vector<ShareRuleRow>>& listRows() const { return rows_; }
  /// "and 3 more", empty with nothing left off.
  QString moreText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double headerHeight() const;
  double listHeight(Variant variant) const;
  double rowHeight(std::size_t listRow) const;

  ShareRules rules_;
  QString subtitle_;
  std::vector<std::vector<ShareRuleRow>> rows_;
};

}  // namespace qx::app
