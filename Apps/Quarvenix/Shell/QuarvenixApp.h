#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "Model/AppModelMaker.h"
#include "Model/AppSetup.h"
#include "Shell/AppLinks.h"

class QKeyEvent;

namespace qx::app {

class MainWindow;
class SettingsWindow;
class TrayTile;
class MenuBarItem;
class LostWindows;
class ShellNavigation;

/// The application object: the one central model and the main window over it, the key
/// handling of the whole application, and the render harness in its place when a test build
/// is started to draw its screens.
class QuarvenixApp : public QObject {
  Q_OBJECT
 public:
  explicit QuarvenixApp(AppSetup setup);
  ~QuarvenixApp() override;

  AppModel& model() { return *model_; }
  MainWindow& window() { return *window_; }
  /// Follows links handed over from outside (a later copy, the launcher) over the model.
  LinkRouter& links() { return *links_; }
  /// Shows the main window (or brings it forward).
  void start();

  /// The next text size up (down) from `scale`, when there is one; a scale between two sizes
  /// goes to the neighbouring one.
  static std::optional<double> largerStep(double scale);
  static std::optional<double> smallerStep(double scale);
  /// Shows the settings window (made on first use) and brings it forward.
  void openSettings();
  SettingsWindow* settings() const { return settings_.get(); }
  /// The tray item of the day's standing, which also opens its panel where there is no tray.
  MenuBarItem* menuBarItem() const { return menuBarItem_.get(); }

  /// Ctrl+, opens the settings window; Ctrl+=, Ctrl+- and Ctrl+0 make the text larger, smaller
  /// and its usual size; Ctrl+F in the rules editor finds in it. True when the key was taken;
  /// a size key with no step left goes on. Only Ctrl alone counts: with Shift, Alt or Meta
  /// held the key goes on.
  bool handleKey(const QKeyEvent& event);
  /// Whether the menu-bar item shows: the setting is on and a rule is followed or a stop
  /// holds, and the wallets are not the sample's.
  static bool menuBarInserted(const AppModel& model);
  /// The trader removed the menu-bar item: the setting goes off while a rule is followed.
  static void menuBarRemoved(AppModel& model);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppModelPtr model_;
  std::unique_ptr<LinkRouter> links_;
  std::unique_ptr<ShellNavigation> navigation_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SettingsWindow> settings_;
  /// The tray's tile: the read's bar, the count of positions that wait, the tray menu.
  std::unique_ptr<TrayTile> tray_;
  /// The tray item of the day's standing and its panel.
  std::unique_ptr<MenuBarItem> menuBarItem_;
  /// Closes a window whose native window something outside destroyed.
  std::unique_ptr<LostWindows> lostWindows_;
};

}  // namespace qx::app
