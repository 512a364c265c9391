#pragma once

#include <QScrollArea>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Network.h"
#include "Model/Async.h"
#include "Records/Vault.h"
#include "Vault/VaultRequests.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class FirewallModel;
class Published;
class RulesModel;
class SegmentedTabs;
class SettingsModel;
class ThemedLabel;
class VaultModel;

/// The Vault tab: the trader's own multisig (a Safe or a Squads multisig) that keeps the money
/// not traded today and gives one trading wallet a limit each day. It sets the vault up,
/// shows the limit the rules suggest and the one set with its 48-hour wait for increases,
/// prepares the request the trader signs in the multisig's own app, reads a Safe's allowance
/// back from the chain and compares it, and shows what the vault sent. Every change goes
/// through the central model; the pane keeps only its form and the last read. GUI thread only.
class VaultPane : public QScrollArea {
  Q_OBJECT
 public:
  /// The last read of the Safe, as the section shows it.
  struct ReadState {
    std::optional<VaultRequests::SafeState> safe{};
    bool notSafe = false;
    std::optional<std::string> failure{};
    bool operator==(const ReadState&) const = default;
  };
  /// What a read of the chain gave: the Safe's state, or what it threw.
  using ReadOutcome = std::variant<std::optional<VaultRequests::SafeState>, std::exception_ptr>;
  /// The read state after a read: a success replaces it, an address that holds no Safe says
  /// only that, any other failure keeps the last good read and adds its sentence.
  static ReadState after(const ReadState& before, const ReadOutcome& outcome);

  /// Asks where to save the request file and answers the chosen path, or none when the
  /// trader cancelled. The program's opens a save panel as a sheet on the window's host;
  /// tests put their own in place.
  using SavePanel = std::function<void(QWidget* near, std::function<void(std::optional<std::filesystem::path>)>)>;
  static SavePanel& savePanel();

  explicit VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel,
                     SettingsModel& settingsModel, QWidget* parent = nullptr);
  /// The pane over a firewall model of its own in place of the application's: the render
  /// harness's stand-in, whose vault is no sample's.
  VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel, SettingsModel& settingsModel,
            FirewallModel& firewall, QWidget* parent = nullptr);
  ~VaultPane() override;

  // What the controls hold (tests and the render harness read them). Controls that the
  // current face does not show are null.
  SegmentedTabs* kindPicker() const { return kindPicker_; }
  QComboBox* networkPicker() const { return networkPicker_; }
  QComboBox* walletPicker() const { return walletPicker_; }
  QLineEdit* addressField() const { return addressField_; }
  AppButton* setVaultButton() const { return setVault_; }
  AppButton* removeButton() const { return remove_; }
  QLineEdit* limitField() const { return limitField_; }
  AppButton* setLimitButton() const { return setLimit_; }
  AppButton* usePlanButton() const { return usePlan_; }
  AppButton* saveButton() const { return save_; }
  AppButton* readButton() const { return read_; }
  /// The form's values and the pane's own state.
  Vault::Kind kind() const { return kind_; }
  const Network& network() const { return network_; }
  const std::string& trading() const { return trading_; }
  const ReadState& readState() const { return readState_; }
  bool reading() const { return reading_; }
  bool saved() const { return saved_; }
  /// Every text the pane shows now, in screen order (tests read what the trader reads).
  std::vector<std::string> texts() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel, SettingsModel& settingsModel,
            FirewallModel* firewall, QWidget* parent);
  /// Draws the pane afresh from the model and the pane's state; the old content goes once
  /// the event that asked for the redraw is over.
  void rebuild();
  void scheduleRebuild();
  QWidget* setup(QWidget* parent);
  void current(const Vault& vault, QVBoxLayout* column, QWidget* parent);
  QWidget* limitSection(const Vault& vault, QWidget* parent);
  QWidget* requestSection(const Vault& vault, double perDay, QWidget* parent);
  QWidget* moneySection(QWidget* parent);
  /// A titled card; its content goes into the returned column.
  QWidget* section(const std::string& title, QVBoxLayout** content, QWidget* parent);
  QWidget* line(const std::string& title, const std::string& value, QWidget* parent);
  void chooseKind(Vault::Kind kind);
  void chooseNetwork(const Network& network);
  void refreshSetVault();
  void refreshSetLimit();
  void save(const std::vector<VaultRequests::Call>& calls, const Vault& vault, double perDay);
  void read(const Vault& vault);
  bool sample() const;

  const Published& published_;
  RulesModel& rulesModel_;
  VaultModel& vaultModel_;
  SettingsModel& settingsModel_;
  FirewallModel* firewall_ = nullptr;
  // The form and the last read: lost with the pane, never stored.
  Vault::Kind kind_ = Vault::Kind::safe;
  Network network_;
  std::string address_{};
  std::string trading_{};
  std::string wanted_{};
  bool reading_ = false;
  ReadState readState_{};
  bool saved_ = false;
  std::optional<std::string> saveFailure_{};

  QWidget* content_{};
  bool rebuildQueued_ = false;
  SegmentedTabs* kindPicker_{};
  QComboBox* networkPicker_{};
  QComboBox* walletPicker_{};
  QLineEdit* addressField_{};
  AppButton* setVault_{};
  AppButton* remove_{};
  QLineEdit* limitField_{};
  AppButton* setLimit_{};
  AppButton* usePlan_{};
  AppButton* save_{};
  AppButton* read_{};
  std::vector<Subscription> watching_{};
};

}  // namespace qx::app
