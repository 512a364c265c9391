#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/CapitalFlows.h"
#include "Records/CashFlow.h"
#include "Vault/Allowance.h"

namespace qx::app {

class AppButton;

/// The money-in-and-out card: what went into and out of the trading wallets, what $1 added at
/// the start is worth now, the deposits made shortly after a losing day, the allowance vault's
/// top-ups against its daily limit, one row per money tranche, the movements inferred without a transaction and a footnote on coverage. It sums
/// and selects from the capital-flow report and computes nothing else.
class MoneyCard : public QWidget {
  Q_OBJECT
 public:
  /// The newest tranches the card lists until the trader asks for all of them.
  static constexpr std::size_t kShown = 6;

  /// Where a flow came from, as one sentence in the trader's language: its kind first, then,
  /// for a deposit and the other kinds, its source ("From Coinbase", "From an app").
  static std::string from(const CashFlow& flow);
  /// The money added: every tranche's amount but the holdings when the history starts.
  static double added(const CapitalFlows& capital);
  /// The money taken out: withdrawals, tokens sent out and outflows seen only in the balances.
  static double takenOut(const CapitalFlows& capital);
  /// The tranches listed, newest first: all of them, or the newest six.
  static std::vector<Tranche> shown(const CapitalFlows& capital, bool all);
  /// Whether a tranche is drawn as a point of the unit-value chart (deposits and tokens brought in).
  static bool plotted(const Tranche& tranche);
  /// The sentence of one movement the system inferred without a transaction.
  static std::string gapNote(const CashFlow& gap);
  static std::string footnote(const CapitalFlows& capital);

  /// The allowance vault's figures: its daily limit (none when no vault is recorded) and the
  /// money it sent by day.
  struct VaultFigures {
    std::optional<double> limit{};
    AllowanceVault::TopUps ups{};
  };
  /// The sentence of the days the vault sent more than the limit, naming the latest; none
  /// when no day went over. The vault pane says it the same way.
  static std::optional<std::string> overrun(const AllowanceVault::TopUps& ups, const Calendar& calendar);
  /// The sentence of what the vault sent today, with the limit when there is one.
  static std::string vaultToday(const VaultFigures& vault);

  explicit MoneyCard(CapitalFlows capital, QWidget* parent = nullptr);
  MoneyCard(CapitalFlows capital, std::optional<VaultFigures> vault, QWidget* parent = nullptr);

  bool all() const { return all_; }
  /// The show-all button; none under 7 tranches.
  AppButton* showAll() const { return showAll_; }
  /// The tranche rows as listed.
  const std::vector<QWidget*>& rows() const { return rows_; }
  /// The unit-value chart block; none when no point of the series has a unit value.
  QWidget* chart() const { return chart_; }
  /// The reload paragraph; none without reload deposits.
  QWidget* reload() const { return reload_; }
  /// The vault paragraph; none without top-ups to show.
  QWidget* vault() const { return vault_; }

 private:
  void fillRows();

  CapitalFlows capital_;
  bool all_ = false;
  AppButton* showAll_{};
  QWidget* rowsBox_{};
  std::vector<QWidget*> rows_;
  QWidget* chart_{};
  QWidget* reload_{};
  QWidget* vault_{};
};

}  // namespace qx::app
