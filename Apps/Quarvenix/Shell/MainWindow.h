#pragma once

#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/Async.h"

class QAction;
class QMimeData;

namespace qx::app {

class AppModel;
class MainMenu;
class RootView;
class PhoneAskBanner;
class SettingsBanner;
class UndoManager;
struct Shortcut;

/// The main window "Vornacle": at least `zoomed(960)` by 640 points, 1280 by 860 at first, both
/// lowered to the free area of a smaller screen. It holds the root view, the window's commands
/// with their keys (the pages, back and forward, read again, add a wallet, write your own
/// rules, find a command), the own-rules and add-wallet sheets, and the window's undo history,
/// which it hands to the model; Ctrl+Z and Ctrl+Shift+Z undo and redo. Trade files dropped on
/// it are imported as from the wallets menu.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
  ~MainWindow() override;

  /// The one way to bring the main window forward: the first of the application's windows
  /// whose object name begins with "main" and that is shown or minimised is restored, raised
  /// and activated. With none, `reopening` runs when given, else `reopen` when set.
  static void show(const std::function<void()>& reopening);
  using QMainWindow::show;
  /// The window `show` brings forward among `windows`, in their order; none when no main
  /// window is shown or minimised (a closed one is kept hidden and passed over).
  static QWidget* pick(const QWidgetList& windows);
  /// Opens the main window again after it was closed; set by the application when it makes
  /// the window, empty until then.
  static std::function<void()> reopen;

  RootView* root() const { return root_; }
  /// The notice about the settings file above the root view.
  SettingsBanner* settingsBanner() const { return banner_; }
  PhoneAskBanner* phoneAskBanner() const { return phoneAsk_; }
  const std::shared_ptr<UndoManager>& undoManager() const { return undo_; }
  QAction* backAction() const { return back_; }
  QAction* forwardAction() const { return forward_; }
  /// Ctrl+1 to Ctrl+5: the pages of `Workspace::Page::keyed`, in that order.
  const std::vector<QAction*>& pageActions() const { return pages_; }
  QAction* readAgainAction() const { return readAgain_; }
  QAction* addWalletAction() const { return addWallet_; }
  QAction* ownRulesAction() const { return ownRules_; }
  /// Ctrl+K: opens the command bar; on while a review exists.
  QAction* commandAction() const { return command_; }
  /// Ctrl+Z and Ctrl+Shift+Z: the window's undo history.
  QAction* undoAction() const { return undoAction_; }
  QAction* redoAction() const { return redoAction_; }
  /// The menu bar's File, Edit, View and Help menus.
  MainMenu* mainMenu() const { return menu_; }
  bool sidebarShown() const;
  /// Hides the sidebar, or shows it again.
  void toggleSidebar();
  /// The inspector column at the right of the page: shown while a pane is open over the
  /// workspace; hidden when it could show again (one list row is selected on a list page);
  /// none otherwise (no review, or nothing to show).
  enum class Inspector { none, hidden, shown };
  Inspector inspectorState() const;
  /// Closes the inspector column, or opens it again on the one selected row.
  void toggleInspector();

  /// The local trade files of a drop (".csv" or ".txt" in any case), in order; empty when it
  /// carries none.
  static std::vector<std::filesystem::path> droppedFiles(const QMimeData& data);
  /// Imports the local files of a drop; false when it carries none.
  bool importDrop(const QMimeData& data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void applyZoom();
  void updateChrome();
  QAction* command(const std::string& title, const Shortcut& shortcut, std::function<void()> run);

  AppModel& model_;
  std::shared_ptr<UndoManager> undo_;
  RootView* root_;
  SettingsBanner* banner_;
  PhoneAskBanner* phoneAsk_;
  QAction* back_;
  QAction* forward_;
  std::vector<QAction*> pages_;
  QAction* readAgain_;
  QAction* addWallet_;
  QAction* ownRules_;
  QAction* command_;
  QAction* undoAction_;
  QAction* redoAction_;
  MainMenu* menu_ = nullptr;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
