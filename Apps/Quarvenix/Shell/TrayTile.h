#pragma once

#include <QObject>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Shell/TrayTileView.h"

class QMenu;
class QSystemTrayIcon;

namespace qx::app {

class AppModel;

/// The application's tile in the tray (where the platform keeps the icon of a running
/// application): its icon with a read's progress bar over it and the count of positions
/// that wait for a decision, and its menu. Nothing is touched while the render harness runs.
namespace TrayProgress {

/// What the bar shows for the model: none without a progress line; the share of the wallet
/// reads while one of them is read from its source (not from the cache); the older history's
/// share read while that read runs and its size is known; none otherwise.
std::optional<double> share(const AppModel& model);

/// Whether a visible read that ended after `seconds` asks for the trader's attention: from
/// 120 seconds, and only while the application is in the background.
bool asksAttention(std::int64_t seconds, bool applicationActive);

/// The badge's text: none below 1, else the count in decimal.
std::optional<std::string> badge(std::int64_t count);
/// The count the badge shows: 0 for the sample trader, else the open positions whose call
/// waits for a decision and whose trip has no note.
std::int64_t badgeCount(const AppModel& model);

}  // namespace TrayProgress

/// The tray's menu, the counterpart of the Dock menu: "Read Again", "Add Wallet…", then
/// "End Stop…" while the trader's own stop holds or "Stop for Today" otherwise. Built anew
/// each time it is asked for; each item runs on the model as it is when chosen.
class TrayMenu {
 public:
  struct Item {
    std::string title{};
    bool enabled{true};
    std::function<void()> run{};
  };
  static std::vector<Item> items(AppModel& model);
  /// A menu of the items; the caller owns it.
  static QMenu* build(AppModel& model, QWidget* parent = nullptr);
};

/// The tray tile of the running application: it follows the model's read progress and the
/// count of positions that wait, redrawing only when the rounded share or the badge changes,
/// and opens its menu (a click brings the main window forward).
class TrayTile : public QObject {
  Q_OBJECT
 public:
  explicit TrayTile(AppModel& model, QObject* parent = nullptr);
  ~TrayTile() override;

  std::optional<double> shownShare() const { return share_; }
  std::optional<std::string> shownBadge() const { return badge_; }
  /// How many times the icon was drawn (it is drawn only when what it shows changes).
  int draws() const { return draws_; }
  /// Sets the bar (none removes it); nothing when the rounded share is already shown.
  void showProgress(std::optional<double> share);
  void showBadge(std::int64_t count);

 private:
  void redraw();
  AppModel& model_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  std::optional<double> share_;
  std::optional<std::string> badge_;
  /// When the visible read under way started; none while no read runs.
  std::optional<std::chrono::steady_clock::time_point> readStart_;
  int draws_ = 0;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
