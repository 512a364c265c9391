#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "AppGroup/WidgetStanding.h"
#include "Foundation/Calendar.h"
#include "RuleBooks/RuleRecord.h"
#include "Theme/TextFit.h"
#include "Theme/Palette.h"

#include "Theme/Components.h"

class QLabel;

namespace qx::app {

/// The size of a widget of the small family (170 points square) or of the medium one
/// (364 × 220), grown with the text size as every length of the faces is.
QSize widgetFamilySize(bool medium);

/// A text of at most a given number of lines at the label's width, as a widget's face keeps
/// its texts: a text that needs more lines first shrinks, down to a least share of its size,
/// and is then cut, its last line ending in an ellipsis. It never wraps past its lines.
class CappedLabel : public ThemedLabel {
  Q_OBJECT
 public:
  CappedLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, int lines,
              double leastScale = 1, QWidget* parent = nullptr);
  /// How the text is set at a width: the share of its size, the lines as drawn, and whether
  /// it was cut.
  struct Fit {
    double scale{1};
    QStringList lines;
    bool cut{};
  };
  Fit fit(double width) const;
  int lineLimit() const { return lines_; }
  /// What a cut of the text would hide: a sentence's last words (the default), or a name.
  void setShortened(TextFit::Shortened kind) { shortened_ = kind; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont scaled(double scale) const;
  int lines_;
  double leastScale_;
  TextFit::Shortened shortened_ = TextFit::Shortened::sentence;
};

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
  CappedLabel* headlineLabel() const { return headline_; }

 private:
  void tick();
  WidgetStanding standing_;
  Date date_;
  CappedLabel* headline_{};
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
  /// The rows of the shown records, in order, and the line under each one's strip.
  const std::vector<QWidget*>& rows() const { return rows_; }
  const std::vector<CappedLabel*>& lines() const { return lines_; }

 signals:
  /// A rule's row was clicked: open the application at it.
  void opened(const QUrl& link);

 private:
  std::vector<QWidget*> rows_;
  std::vector<CappedLabel*> lines_;
};

}  // namespace qx::app
