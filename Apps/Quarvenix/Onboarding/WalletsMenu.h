#pragma once

// The wallets menu: the watched wallets with their actions, adding a wallet and importing
// exchange trade files. Shown as a toolbar item and as the sidebar's wallets tile.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Wallets/WalletsModel.h"

class QLabel;
class QMenu;
class QMessageBox;

namespace qx::app {

class Published;
class WalletsModel;

class WalletsMenu : public QWidget {
  Q_OBJECT
 public:
  WalletsMenu(const Published& published, WalletsModel& walletsModel, bool inSidebar, QWidget* parent = nullptr);

  /// The network names of the sample's wallets, in catalogue order, duplicates kept.
  static const std::vector<std::string>& sampleNetworks();
  /// The label, else the short address.
  static std::string title(const Wallet& wallet);
  /// The title of a wallet's submenu: its title, " · " and its networks' names.
  static std::string itemTitle(const Wallet& wallet);
  /// The sidebar tile's two lines: "Sample trader" and the sample's networks for the sample
  /// trader, else the first wallet's title and how many wallets there are.
  static std::string tileTitle(const Published& published);
  static std::string tileDetail(const Published& published);
  /// The menu over the model's current wallets.
  static QMenu* menu(const Published& published, WalletsModel& walletsModel, QWidget* parent);
  /// Puts the menu's items into `menu`, replacing what it held.
  static void fill(QMenu* menu, const Published& published, WalletsModel& walletsModel);

  /// Asks for trade files and imports them.
  static void importFile(WalletsModel& walletsModel);
  /// Imports the files off the GUI thread (`WalletsModel::importFiles`) and, once all are done,
  /// shows one alert of what came of them (none for no files); `shown` gets the alert, open,
  /// which deletes itself when closed.
  static void importURLs(const std::vector<std::filesystem::path>& files, WalletsModel& walletsModel,
                         std::function<void(QMessageBox*)> shown = {});
  /// The alert "Import" with the report of an import, open.
  static QMessageBox* importAlert(const std::string& report);

  QWidget* button() const { return button_; }

 private:
  void refresh();

  const Published& published_;
  WalletsModel& walletsModel_;
  bool inSidebar_;
  QWidget* button_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  Subscription watch_;
};

}  // namespace qx::app
