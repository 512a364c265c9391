#pragma once

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <vector>

class QAction;
class QMimeData;

namespace qx::app {

class AppModel;
class RootView;
class UndoManager;

/// The main window "Vornacle": at least `zoomed(960)` by 640 points, 1280 by 860 at first. It
/// holds the root view, the back and forward keys, and the window's undo history, which
/// it hands to the model; Ctrl+Z and Ctrl+Shift+Z undo and redo. Trade files dropped on it
/// are imported as from the wallets menu.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
  ~MainWindow() override;

  RootView* root() const { return root_; }
  const std::shared_ptr<UndoManager>& undoManager() const { return undo_; }
  QAction* backAction() const { return back_; }
  QAction* forwardAction() const { return forward_; }

  /// The local files of a drop; empty when it carries none.
  static std::vector<std::filesystem::path> droppedFiles(const QMimeData& data);
  /// Imports the local files of a drop; false when it carries none.
  bool importDrop(const QMimeData& data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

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
