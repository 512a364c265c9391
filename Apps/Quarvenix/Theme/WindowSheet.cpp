#include "Theme/WindowSheet.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qx::app::WindowSheet {

namespace {

QPointer<QWidget>& mainWindow() {
  static QPointer<QWidget> window;
  return window;
}

/// A window at the normal level: not a popup, tool window or one kept above the others.
bool normalLevel(const QWidget& window) {
  const auto flags = window.windowFlags();
  const auto type = flags & Qt::WindowType_Mask;
  if (type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
  return !(flags & Qt::WindowStaysOnTopHint);
}

}  // namespace

QWidget* host() {
  QWidget* found = QApplication::activeWindow();
  if (!found) found = mainWindow().data();
  if (!found || !normalLevel(*found) || !found->isVisible()) return nullptr;
  return found;
}

void setMainWindow(QWidget* window) { mainWindow() = window; }

}  // namespace qx::app::WindowSheet
