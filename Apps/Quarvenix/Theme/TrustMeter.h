#pragma once

#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "Foundation/Estimate.h"
#include "Records/Trust.h"
#include "RuleBooks/Frequency.h"
#include "Theme/Palette.h"

class QPainter;

namespace qx::app {

class ThemedLabel;

/// A rule's trust grade as a three-bar meter, like a signal-strength icon, with the grade's
/// name and meaning as its help tag. With no grade it keeps its place and shows nothing.
/// Its sizes do not follow the text zoom.
class TrustMeter : public QWidget {
  Q_OBJECT
 public:
  struct Metrics {
    double barWidth = 0;
    double spacing = 0;
    double height = 0;
    double width() const { return 3 * barWidth + 2 * spacing; }
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(bool big);

  /// What a grade means, in the trader's language.
  static std::string meaning(Trust::Grade grade);
  /// Bars lit from the left: 3 for solid, 2 for shaky, 1 for luck, none without a grade.
  static int litBars(std::optional<Trust::Grade> grade);
  /// What one trust check's mark says: "Passes", "No test", "Weak", "Unsatisfactory".
  static std::string verdict(Trust::Mark mark);
  /// "{name}: {meaning}"; empty without a grade.
  static std::string helpText(std::optional<Trust::Grade> grade);
  /// The three bars, bottom-aligned in a box of the meter's size at `origin`.
  static std::array<QRectF, 3> bars(const Metrics& metrics, QPointF origin = {});
  static PaletteColor barColor(int index, std::optional<Trust::Grade> grade) {
    return index < litBars(grade) ? PaletteColor::body : PaletteColor::hairline;
  }
  /// Draws the meter with its top left corner at `origin` (a list's delegate draws it this
  /// way); nothing without a grade.
  static void paint(QPainter& painter, QPointF origin, std::optional<Trust::Grade> grade, bool big);

  TrustMeter(std::optional<Trust::Grade> grade, bool big, QWidget* parent = nullptr);
  std::optional<Trust::Grade> grade() const { return grade_; }
  void setGrade(std::optional<Trust::Grade> grade);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void describe();
  std::optional<Trust::Grade> grade_;
  bool big_;
};

/// How often a rule acted on the trader's trades in the last 30 days, and a warning when it
/// would come up on most trading days. Wraps in the width it is given.
class FrequencyLines : public QWidget {
  Q_OBJECT
 public:
  /// `tray`: whether the desktop has a tray, where the warning of a frequent rule says it shows.
  FrequencyLines(const Frequency& frequency, bool tray, QWidget* parent = nullptr);
  ThemedLabel* line() const { return line_; }
  /// None when the rule does not come up on most trading days.
  ThemedLabel* often() const { return often_; }

 private:
  ThemedLabel* line_ = nullptr;
  ThemedLabel* often_ = nullptr;
};

/// The range of a rule's estimated effect with what is already known of it, and how the
/// range was made. Wraps in the width it is given.
class RangeNote : public QWidget {
  Q_OBJECT
 public:
  /// The range sentence, then the sentence on when the effect became known if there is one,
  /// kept from breaking between a sign and its amount or a number and its word.
  static std::string firstLine(const Estimate& range);
  static std::string method();

  explicit RangeNote(const Estimate& range, QWidget* parent = nullptr);
  ThemedLabel* range() const { return range_; }
  ThemedLabel* methodLine() const { return method_; }

 private:
  ThemedLabel* range_ = nullptr;
  ThemedLabel* method_ = nullptr;
};

}  // namespace qx::app
