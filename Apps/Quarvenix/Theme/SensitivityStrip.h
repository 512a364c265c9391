#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/Sensitivity.h"
#include "Theme/Palette.h"

class QPainter;

namespace qx::app {

/// How a rule's replay result holds up at nearby values of its threshold: one bar per value
/// the rule was replayed at, as high as what the replay keeps there, the rule's own value
/// marked. With a `pick` function the bars are buttons that ask the owner to try the rule at
/// their value, and the value being tried (`picked`) is highlighted; without one the strip is
/// a read-only drawing. The strip keeps no state: the owner sets `picked` after a pick.
class SensitivityStrip : public QWidget {
  Q_OBJECT
 public:
  using Pick = std::function<void(const Sensitivity::Point&)>;

  /// Points between a bar and its label.
  static constexpr double kLabelGap = 5;
  static constexpr double kLabelSize = 11;
  static constexpr double kMinimumBar = 2;

  /// The scale's top: the largest amount kept, never below one cent (also with no points).
  static double scaleTop(const std::vector<Sensitivity::Point>& points);
  /// A bar's height: in proportion to the top, never below a 2-point stub.
  static double barLength(double keeps, double top, double barHeight);

  enum class Look { plain, fitted, tried };
  /// The fitted point is always `fitted`; a point named by `picked` is `tried` otherwise.
  static Look look(const Sensitivity::Point& point, const std::optional<std::string>& picked);
  /// The first, the last, the fitted and the picked point show their labels.
  static bool labelShown(std::size_t index, std::size_t count, const Sensitivity::Point& point,
                         const std::optional<std::string>& picked);

  /// "At {label}: {amount}", and the invitation to preview when the bars are buttons and the
  /// point is not the rule's own value.
  static std::string helpText(const Sensitivity::Point& point, bool pickable);
  /// A column button's name, "{label}: {amount}", and its hint.
  static std::string buttonLabel(const Sensitivity::Point& point);
  static std::string buttonHint(const Sensitivity::Point& point);
  /// Every point with its amount, the rule's own value marked, joined by ". ".
  static std::string spoken(const Sensitivity& sensitivity);
  /// What assistive technologies read for the read-only strip.
  static std::string accessibleSummary(const Sensitivity& sensitivity);

  /// Where one column's parts go, in the strip's coordinates.
  struct Column {
    QRectF area;  ///< the whole column: its hit area
    QRectF bar;
    QRectF labelBox;  ///< `barWidth` wide under the bar; the text may run past it
    Qt::Alignment labelAlignment;
    bool labelShown = false;
    Look look = Look::plain;
    /// Where the label starts, once `placeLabels` has measured it.
    double labelLeft = 0;
  };
  /// Columns in a strip `width` wide: the first at the leading edge, the last at the trailing
  /// edge, the others spread evenly between them; never closer than touching.
  static std::vector<Column> layout(const Sensitivity& sensitivity, const std::optional<std::string>& picked,
                                    double barWidth, double barHeight, double labelHeight, double width);
  /// Places the shown labels, `widths` wide, inside a strip `width` wide without one running
  /// into another: the rule's own value first, then the value being tried, then the first and
  /// the last. Each label sits by its alignment under its bar, else starts at its bar's leading
  /// edge, else ends at its trailing edge; a label with no such place left is not shown (its
  /// column still tells its value in its help tag).
  static void placeLabels(std::vector<Column>& columns, const std::vector<double>& widths, double width);
  /// The least room between two labels.
  static constexpr double kLabelSpacing = 6;
  /// The base line under the bars, across `width`.
  static QRectF baseLine(double barHeight, double width) { return {0, barHeight, width, 1}; }
  static QColor barFill(Look look);
  static PaletteColor labelColor(Look look) { return look == Look::plain ? PaletteColor::muted : PaletteColor::accentInk; }

  /// Draws the whole strip into `box` (its top left corner is the strip's origin).
  static void paint(QPainter& painter, const QRectF& box, const Sensitivity& sensitivity,
                    const std::optional<std::string>& picked, double barWidth, double barHeight);

  SensitivityStrip(Sensitivity sensitivity, std::optional<std::string> picked, Pick pick, double barWidth,
                   double barHeight, QWidget* parent = nullptr);

  const Sensitivity& sensitivity() const { return sensitivity_; }
  const std::optional<std::string>& picked() const { return picked_; }
  void setPicked(std::optional<std::string> picked);
  bool pickable() const { return static_cast<bool>(pick_); }
  /// The column buttons, in the order of the points; empty when the strip is read-only.
  const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
  /// The column under a point of the strip, for its help tag.
  std::optional<std::size_t> columnAt(const QPointF& position) const;
  std::vector<Column> columns() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double labelHeight() const;
  void placeButtons();
  void describe();

  Sensitivity sensitivity_;
  std::optional<std::string> picked_;
  Pick pick_;
  double barWidth_;
  double barHeight_;
  std::vector<QAbstractButton*> buttons_;
};

}  // namespace qx::app
