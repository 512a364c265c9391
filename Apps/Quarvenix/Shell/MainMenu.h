#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "Model/Async.h"

class QAction;
class QMenu;
class QMenuBar;

namespace qx::app {

class AppModel;
class MainWindow;

/// The main window's menu bar: File, Edit, View and Help with every command of the
/// application and its key, each item's title, visibility and enabled state following the
/// model whenever a value it reads changes. The window's own commands (pages, back and
/// forward, read again, add a wallet, write your own rules, find a command, undo and redo)
/// are the window's actions, placed here.
class MainMenu : public QObject {
  Q_OBJECT
 public:
  MainMenu(AppModel& model, MainWindow& window);
  ~MainMenu() override;

  /// Brings every item in line with the model.
  void refresh();

  /// The menu bar as lines: each visible item that is not a separator, indented two spaces
  /// per level below the menu bar, then its key in brackets when it has one (" [Ctrl+Alt+R]"),
  /// then " (off)" when it is disabled; hidden items and their submenus give nothing.
  static std::vector<std::string> lines(const QMenuBar& bar, bool withEnabled = true);
  /// The key of an action as the menus show it: modifiers in the order Meta, Ctrl, Alt,
  /// Shift, then the key in upper case; empty without a key.
  static std::string keyText(const QAction& action);

  /// Asks before the trader's own stop ends early ("End Stop" ends it, "Keep the Stop" does
  /// nothing); a sheet on the host window, else a window of its own.
  static void confirmEndStop(AppModel& model);

  /// "Your 2026…" for the year of now in the model's calendar.
  static std::string yearTitle(int year);
  /// The year of the model's now in its calendar.
  static int yearNow(const AppModel& model);

 private:
  QAction* add(QMenu* menu, const std::string& title, std::function<void()> run);
  void buildFile(QMenu* menu);
  void buildEdit(QMenu* menu);
  void buildView(QMenu* menu);
  void buildWindow(QMenu* menu);
  void buildHelp(QMenu* menu);

  AppModel& model_;
  MainWindow& window_;
  QAction* importFile_{};
  QAction* year_{};
  QAction* share_{};
  QAction* export_{};
  QAction* endStop_{};
  QAction* stopToday_{};
  std::vector<QAction*> find_{};
  QAction* secondOpinion_{};
  QAction* findToken_{};
  std::vector<QAction*> appearance_{};
  QAction* larger_{};
  QAction* smaller_{};
  QAction* usual_{};
  QAction* native_{};
  QAction* sidebar_{};
  QAction* inspector_{};
  QAction* standing_{};
  int zoomWatch_{-1};
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
