#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "AppGroup/WidgetStanding.h"
#include "Foundation/Calendar.h"
#include "RuleBooks/RuleRecord.h"
#include "Theme/Palette.h"

class QLabel;

namespace qx::app {

/// The standing widget's face: the state's symbol at the top; the headline, a wait's
/// countdown and when the trades were read at the bottom; in the medium size the rule lines
/// beside them. It only lays out a `WidgetStanding`; the widget around it adds its ground.
class StandingWidgetView : public QWidget {
  Q_OBJECT
 public:
  /// The symbol and tint of a kind, and of a line's mark.
  struct Look {
    const char* symbol;
    PaletteColor tint;
  };
  static Look look(const WidgetStanding::Kind& kind);
  static Look look(WidgetStanding::Line::Mark mark);
  /// "1:04:59": hours, minutes and seconds left, never below 0.
  static QString countdown(double seconds);

  StandingWidgetView(WidgetStanding standing, Date date, bool medium, QWidget* parent = nullptr);
  /// The countdown as shown; none without one.
  std::optional<QString> countdownText() const;
  bool showsRules() const { return rules_ != nullptr; }
  QLabel* headlineLabel() const { return headline_; }

 private:
  void tick();
  WidgetStanding standing_;
  Date date_;
  QLabel* headline_{};
  QLabel* countdown_{};
  QWidget* rules_{};
  QTimer timer_;
  double started_{};
};

/// The record widget's face: "Your Record", then for the first (small) or first three
/// (medium) rules the name, a strip of one cell per day and the record's line; each rule a
/// link into the application at that rule.
class RecordWidgetView : public QWidget {
  Q_OBJECT
 public:
  /// "quarvenix://rule/<id>", the id percent-encoded as one path part: a "/" in it is encoded
  /// too, so the whole id comes back as the route's one rule id.
  static QUrl link(const std::string& id, const QString& scheme = QStringLiteral("quarvenix"));
  /// "20 days followed, 3 days not followed".
  static std::string spokenStrip(const std::vector<RuleRecord::Mark>& marks);

  RecordWidgetView(std::vector<RuleRecord> records, bool small, Date date, const Calendar& calendar = Calendar::current(),
                   QWidget* parent = nullptr);
  /// The rows of the shown records, in order.
  const std::vector<QWidget*>& rows() const { return rows_; }

 signals:
  /// A rule's row was clicked: open the application at it.
  void opened(const QUrl& link);

 private:
  std::vector<QWidget*> rows_;
};

}  // namespace qx::app
