#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;
class QPaintEvent;

namespace qx::app {

namespace TrayProgress {

/// The share the bar shows: none removes the bar; otherwise 0 for a share of 0 or less or
/// one that is not a number, else the share capped at 1, rounded to whole percents (halves
/// away from zero).
std::optional<double> rounded(std::optional<double> share);

}  // namespace TrayProgress

/// The tile's picture: the application's mark with, when there is a share, a rounded bar
/// near its foot (an empty bar still shows a dot at its left end), and the badge's count.
class TrayTileView : public QWidget {
  Q_OBJECT
 public:
  explicit TrayTileView(std::optional<double> share = std::nullopt, std::optional<std::string> badge = std::nullopt,
                        QWidget* parent = nullptr);
  void setShare(std::optional<double> share);
  std::optional<double> share() const { return share_; }
  /// The track, the frame around it and the filled part of a tile of `size`.
  struct Bar {
    QRectF track;
    QRectF frame;
    QRectF fill;
  };
  static Bar bar(const QSizeF& size, double share);
  /// Draws the tile into `rect`.
  static void paint(QPainter& painter, const QRectF& rect, std::optional<double> share,
                    const std::optional<std::string>& badge);
  QSize sizeHint() const override { return {256, 256}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> share_;
  std::optional<std::string> badge_;
};

}  // namespace qx::app
