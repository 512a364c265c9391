#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/UInt128.h"
#include "Model/Async.h"
#include "Unwind/UnwindRecords.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "Vault/VaultNetwork.h"

class QLineEdit;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class FirewallModel;
class Switch;
class ThemedLabel;

/// The "Firewall" settings section: this computer's vault keys, the command that makes a
/// vault, adding one by address and node, one block per vault with its cash, limits, queued
/// changes and 24-hour stop, and the unwind watch with Hard Lock, the armed positions and
/// the last exits. It holds no vault logic: it shows the firewall model's state, redrawn on
/// every change, and every control calls the model. GUI thread only.
class FirewallSection : public QWidget {
  Q_OBJECT
 public:
  /// `sample`: the application shows the made-up sample trader, which has no vault.
  FirewallSection(FirewallModel& firewall, bool sample, QWidget* parent = nullptr);
  ~FirewallSection() override;

  /// An on-chain amount in whole base units as "1.5 SOL": divided by 10^decimals, at most 4
  /// fraction digits (none when whole), grouped as the current locale groups.
  static std::string coins(UInt128 amount, const std::string& symbol, int decimals);
  /// The same in the unit of a vault's chain: SOL (9 decimals) on Solana, WETH (18) on EVM.
  static std::string coins(UInt128 amount, const VaultNetwork& network);
  /// The sentence of one queued change, with its due time.
  static std::string pendingText(const FirewallState::Pending& pending);
  /// The sentence of one automatic exit.
  static std::string result(const UnwindResult& result);

  // What the controls hold (tests and the render harness read them).
  QLineEdit* addressField() const { return address_; }
  QLineEdit* nodeField() const { return node_; }
  AppButton* addButton() const { return add_; }
  const std::optional<std::string>& copied() const { return copied_; }
  bool touchID() const { return touchID_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  /// The add button's title and whether it can be pressed, and the problem of the typed
  /// address under the row.
  void refreshAddRow();
  void pressAdd();
  QWidget* keysBlock(QWidget* parent);
  QWidget* makeBlock(QWidget* parent);
  QWidget* vaultBlock(const FirewallVault& vault, QWidget* parent);
  void stateLines(QVBoxLayout* lines, const FirewallState& state, const FirewallVault& vault, QWidget* parent);
  QWidget* unwindBlock(QWidget* parent);
  /// A labelled key line: the label in a fixed column, the value on one line, shortened in
  /// the middle and selectable.
  QWidget* line(const std::string& label, const std::string& value, QWidget* parent) const;
  QWidget* problem(const std::string& sentence, QWidget* parent) const;

  FirewallModel& firewall_;
  bool sample_;
  // The section's own state: lost when it goes, never stored.
  std::optional<std::string> copied_{};
  bool touchID_ = false;
  bool touchChosen_ = false;
  QVBoxLayout* outer_{};
  /// Redrawn on every change of the model: the keys and the create command above the add
  /// row, the vaults, the unwind watch and the firewall's own problem below it.
  QWidget* top_{};
  QWidget* bottom_{};
  /// The add row with its problem outlives redraws, so that typing keeps its focus.
  QWidget* addBlock_{};
  QWidget* addRow_{};
  QLineEdit* address_{};
  QLineEdit* node_{};
  AppButton* add_{};
  ThemedLabel* addProblem_{};
  std::vector<Subscription> watching_{};
};

}  // namespace qx::app
