#pragma once

#include <QMainWindow>

#include <memory>

class QAction;

namespace qx::app {

class AppModel;
class RootView;
class UndoManager;

/// The main window "Vornacle": at least `zoomed(960)` by 640 points, 1280 by 860 at first. It
/// holds the root view, the back and forward keys, and the window's undo history, which
/// it hands to the model; Ctrl+Z and Ctrl+Shift+Z undo and redo.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
  ~MainWindow() override;

  RootView* root() const { return root_; }
  const std::shared_ptr<UndoManager>& undoManager() const { return undo_; }
  QAction* backAction() const { return back_; }
  QAction* forwardAction() const { return forward_; }

 private:
  void applyZoom();
  void updateChrome();

  AppModel& model_;
  std::shared_ptr<UndoManager> undo_;
  RootView* root_;
  QAction* back_;
  QAction* forward_;
};

}  // namespace qx::app
