#pragma once

#include <QAbstractButton>

namespace qx::app {

/// An on/off switch: a capsule with a knob, the accent colour while on.
class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qx::app
