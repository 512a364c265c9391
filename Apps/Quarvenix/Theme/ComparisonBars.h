#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Theme/Palette.h"

namespace qx::app {

/// A few signed dollar amounts compared: per row its title, the amount in its sign colour,
/// a line of detail and a bar as long as the amount's size against the largest of the list.
class ComparisonBars : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    std::string title{};  ///< identifies the row within its list
    std::string detail{};
    double value{};
    bool operator==(const Row&) const = default;
  };

  ComparisonBars(std::vector<Row> rows, PaletteColor track, QWidget* parent = nullptr);
  const std::vector<Row>& rows() const { return rows_; }

  /// The largest size among the values; 1 without rows.
  static double scale(const std::vector<Row>& rows);
  /// Muted below half a cent (and for a value that is not a number), else gain or loss.
  static PaletteColor tint(double value);
  /// The bar of `value` within `width`: at least 2, the division's scale at least 0.01.
  static double barWidth(double width, double value, double scale);

 private:
  std::vector<Row> rows_;
};

}  // namespace qx::app
