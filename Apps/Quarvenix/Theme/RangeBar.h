#pragma once

#include <QWidget>

#include <string>

namespace qx::app {

/// One dollar amount against a low–high range, drawn as an interval rather than a control: a
/// hairline axis, the range as a tinted band closed by two end ticks, the amount as an upright
/// mark across it, and under them the low amount, a caption and the high amount. The caller
/// sets its width.
class RangeBar : public QWidget {
  Q_OBJECT
 public:
  /// The drawn scale: the range and the value, padded on both sides by the largest of 40 % of
  /// the range, 10 % of the value's size and one dollar, so it never collapses.
  struct Scale {
    double lo{};
    double hi{};
    /// Where `v` lies across a figure `width` wide.
    double x(double v, double width) const { return (v - lo) / (hi - lo) * width; }
    bool operator==(const Scale&) const = default;
  };
  static Scale scale(double value, double low, double high);
  /// The band's left edge and width: at least 2 wide, centred on the range's middle.
  static std::pair<double, double> band(const Scale& scale, double low, double high, double width);
  /// "+$12.00, ranging from −$3.00 to +$40.00".
  static std::string spoken(double value, double low, double high);

  /// `caption`: the text between the two end amounts, already in the trader's language; it
  /// may be empty.
  RangeBar(double value, double low, double high, std::string caption, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  double low_;
  double high_;
  std::string caption_;
};

}  // namespace qx::app
