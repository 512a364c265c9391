#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <vector>

class QPainter;

namespace qx::app {

/// The application's mark on shared pictures: a rounded square in the accent colour with two
/// stepped lines over it. It fills the square it is given.
class ShareMark : public QWidget {
 public:
  explicit ShareMark(QWidget* parent = nullptr);

  /// The points of the faint and the bold line, in the unit square from the bottom-left.
  static const std::vector<QPointF>& faintSteps();
  static const std::vector<QPointF>& boldSteps();
  /// A step point placed in `frame`: x from the left, y up from the bottom.
  static QPointF place(QPointF point, const QRectF& frame);
  /// Paints the mark into the square `frame`.
  static void paint(QPainter& painter, const QRectF& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qx::app
