#pragma once

// The add-wallet sheet, the address field it shares with the welcome screen, and the
// runner that keeps a wallet entry's name lookup and network pick going while a view shows it.

#include <QAbstractButton>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Onboarding/WalletEntry.h"
#include "Theme/Palette.h"

class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class FieldChrome;
class Published;
class SettingsModel;
class WalletsModel;

/// A new wallet entry over the readers of the model's connections and set-up.
std::shared_ptr<WalletEntry> newEntry(SettingsModel& settingsModel);

/// Runs an entry's two background steps for as long as it lives: the name lookup, keyed by
/// the trimmed text (after a 0.5 s typing pause), and the network pick, keyed by the wallet
/// address. A changed key cancels the running step and starts a new one; answers are applied
/// on the GUI thread and superseded ones are dropped by the entry.
class EntryRunner : public QObject {
  Q_OBJECT
 public:
  EntryRunner(std::shared_ptr<WalletEntry> entry, QObject* parent = nullptr);
  ~EntryRunner() override;
  WalletEntry& entry() const { return *entry_; }
  std::shared_ptr<WalletEntry> shared() const { return entry_; }
  /// Takes the entry's current state as the outcome of both steps, so nothing restarts
  /// until the text changes (for views drawn over a prepared entry).
  void settle();
  /// The typing pause before a name is looked up, in milliseconds.
  void setPause(int milliseconds) { pause_ = milliseconds; }

 signals:
  void changed();

 private:
  void check();
  void startLookup(WalletEntry::LookupTask task);
  void startPick(WalletEntry::PickTask task);

  std::shared_ptr<WalletEntry> entry_;
  std::optional<std::string> lookupKey_;
  std::optional<std::string> pickKey_;
  std::stop_source lookupStop_;
  std::stop_source pickStop_;
  QTimer* timer_ = nullptr;
  int pause_ = 500;
  bool checking_ = false;
};

/// The one-line address input with its kind badge. Above 44 points high it is the large
/// variant. `trailing` (may be none) sits after the badge.
class AddressField : public QWidget {
  Q_OBJECT
 public:
  AddressField(EntryRunner& runner, double height, const std::string& prompt, std::optional<std::string> icon,
               std::function<void()> submit, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  ~AddressField() override;
  QLineEdit* line() const { return line_; }
  QLabel* badge() const { return badge_; }
  void refresh();

 private:
  EntryRunner& runner_;
  QLineEdit* line_;
  QLabel* badge_;
  FieldChrome* chrome_;
  QMetaObject::Connection focusWatch_;
};

/// The sheet in which the trader types one wallet, picks its networks, names it and adds it.
class AddWalletSheet : public QDialog {
  Q_OBJECT
 public:
  static const std::vector<std::string>& names();

  AddWalletSheet(std::function<void(const Wallet&)> onAdd, std::shared_ptr<WalletEntry> entry,
                 QWidget* parent = nullptr);
  /// The sheet over the model: its readers, the address handed over for adding, and the
  /// model's `add` as the action. Opening it clears the model's adding flag when it closes.
  static AddWalletSheet* over(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* parent = nullptr);

  EntryRunner& runner() const { return *runner_; }
  AddressField* field() const { return field_; }
  QLineEdit* labelField() const { return label_; }
  AppButton* addButton() const { return add_; }
  /// The network chips, in the order shown.
  std::vector<QAbstractButton*> chips() const;
  /// The add action: nothing while no network is selected or the entry yields no wallet.
  void add();
  void refresh();
  /// What "Add Key" and "Add an RPC URL" do: open the settings window.
  std::function<void()> openSettings;

 protected:
  /// A sheet on screen takes the height its rows need at its width whenever they change.
  bool event(QEvent* event) override;

 private:
  std::function<void(const Wallet&)> onAdd_;
  EntryRunner* runner_;
  AddressField* field_;
  QLabel* problem_;
  QWidget* networks_;
  QVBoxLayout* networksLayout_;
  QLineEdit* label_;
  AppButton* add_;
};

/// Presents the add-wallet sheet on `window` whenever the model's adding flag turns true;
/// closing the sheet clears the flag.
class AddWalletPresenter : public QObject {
  Q_OBJECT
 public:
  AddWalletPresenter(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* window);
  AddWalletSheet* sheet() const { return sheet_; }

 private:
  void present();
  WalletsModel& walletsModel_;
  SettingsModel& settingsModel_;
  QWidget* window_;
  AddWalletSheet* sheet_ = nullptr;
  Subscription watch_;
};

}  // namespace qx::app
