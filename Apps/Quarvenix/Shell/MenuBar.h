#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Theme/Overall.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace qx::app {

class AppModel;
class StandingPanel;

/// The tray item's label: the symbol of the day's standing, followed by its short text when
/// it has one, and the sentence a screen reader says of it.
struct StandingLabel {
  /// The symbol's glyph, then a blank and the short text when there is one.
  std::string text{};
  /// "Vornacle: " and the spoken state.
  std::string accessible{};

  static StandingLabel of(const Overall& look);
  /// The label for the model's clock and its standing then.
  static StandingLabel of(const AppModel& model);
  /// The tray's picture of `look`, `side` pixels square: the symbol, and the short text at
  /// its foot. Drawn light on a dark outline, so it reads on light and dark trays alike.
  static QPixmap picture(const Overall& look, int side);

  bool operator==(const StandingLabel&) const = default;
};

/// The label drawn as the tray shows it, for the render harness: the tray picture beside the
/// label's text.
class StandingLabelView : public QWidget {
  Q_OBJECT
 public:
  explicit StandingLabelView(Overall look, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Overall look_;
};

/// The tray item of the day's standing. It is there while the tray setting is on, a rule is
/// followed or the trader's own stop holds, and the wallets are not the sample's; its
/// picture and tooltip follow the model's clock and what the standing reads, and a click
/// opens the standing panel beside it (a pop-up that closes when the trader clicks
/// elsewhere). Nothing is shown while the render harness runs or where the desktop has no
/// tray; the item follows the tray as it appears and goes (the model's `hasTray`), and
/// where there is none the main window opens the same panel through the model's
/// `toggleStanding`.
class MenuBarItem : public QObject {
  Q_OBJECT
 public:
  explicit MenuBarItem(AppModel& model, QObject* parent = nullptr);
  ~MenuBarItem() override;

  /// Whether the item is shown now (it may still be missing where there is no tray).
  bool inserted() const { return inserted_; }
  /// The label shown last.
  const std::optional<StandingLabel>& shown() const { return shown_; }
  /// Opens the panel near `near` (global coordinates), or closes it when it is open.
  void togglePanel(QPoint near);
  /// The open panel's window; none while it is closed.
  QWidget* panelWindow() const { return window_; }
  StandingPanel* panel() const;
  /// The tray icon; none while the desktop has no tray (or the render harness runs).
  QSystemTrayIcon* icon() const { return icon_.get(); }
  /// How often the tray is looked for: the toolkit tells of no tray appearing or going.
  static constexpr int trayLook = 2000;
  /// Looks whether the desktop has a tray now, and makes or drops the tray icon to match.
  void lookForTray();

 private:
  void refresh();
  void makeIcon();

  AppModel& model_;
  bool inserted_ = false;
  std::optional<StandingLabel> shown_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  QPointer<QWidget> window_;
  QTimer* trayWatch_ = nullptr;
  /// Fires when the stop that holds lapses, whether or not a refresh loop moves the clock.
  QTimer* lapse_ = nullptr;
  std::vector<Subscription> watches_;
};

/// The standing panel over the whole model, as the menu bar item's window shows it.
std::unique_ptr<StandingPanel> standingPanelOf(AppModel& model, QWidget* parent = nullptr);

}  // namespace qx::app
