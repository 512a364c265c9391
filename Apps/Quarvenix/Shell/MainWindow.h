#pragma once

#include <QMainWindow>

namespace qx::app {

/// The main window "Vornacle": at least 960 points (by the text zoom) by 640, 1280 by 860 at
/// first. Pages come with their own issues; for now it shows the application's ground.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

 private:
  void applyZoom();
};

}  // namespace qx::app
