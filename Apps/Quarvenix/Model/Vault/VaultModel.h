#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/CardState.h"
#include "Model/LiveReadings.h"
#include "Model/TradePlans.h"
#include "Model/Vault/FirewallModel.h"
#include "Records/AdoptedRule.h"
#include "Records/FactReadings.h"
#include "Records/ManualStop.h"
#include "Records/Review.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "Records/Vault.h"
#include "Vault/Allowance.h"

namespace qx {
class ProblemLog;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
class ReviewActor;
struct AppSetup;

/// What the vaults read of the other capabilities, handed in read-only when they are made: the
/// adopted rules, the trader's stop, the measured state and the live rules text; the review object that prices the
/// vaults' cash coins and reads a token's facts; whether notifications are on, and whether a buy
/// from the thesis floor up needs its trade type stamped; the execution card shown.
struct VaultReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::optional<ManualStop>>& manualStop;
  const Observed<std::optional<StateNow>>& stateNow;
  const Observed<std::string>& rulesText;
  const Observed<std::shared_ptr<ReviewActor>>& reviewer;
  const Observed<bool>& notify;
  const Observed<bool>& askThesis;
  const Observed<std::optional<CardState>>& card;
};

/// What the vaults ask of the other capabilities.
class VaultPeer {
 public:
  /// The buy size from which a thesis is asked.
  virtual std::optional<double> vaultThesisFloor() const = 0;
  /// Edits the adopted rules as one undoable rule change named `text`.
  virtual void vaultChangeAdopted(const std::string& text,
                                  const std::function<void(std::vector<AdoptedRule>&)>& edit) = 0;

 protected:
  ~VaultPeer() = default;
};

/// The trading vaults: the allowance vault and its rule, the firewall model with its sync, the
/// unwind alerts and veto, and the buy through the vault. The allowance vault is read from the
/// settings store when made (unless the stored wallets are the sample's) and saved there on every
/// write while the trader's own wallets are shown; the remembered limits and the unwind alerts'
/// first readings are kept there too. The model owns one, over the ground's settings store, its
/// wallet list, review, clock and problem log, the setup, what the vaults read of the others, the
/// trade plans (a vault buy keeps its plan and shows its seal), the execution card (a buy and an
/// exit are told on it) and what they ask of the others.
class VaultModel {
 public:
  VaultModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
             const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
             const ProblemLog& problems, const AppSetup& setup, VaultReads reads, TradePlans& plans,
             CardActions& cards, VaultPeer& peer);
  ~VaultModel();
  VaultModel(const VaultModel&) = delete;
  VaultModel& operator=(const VaultModel&) = delete;

  Observed<std::optional<Vault>> vault;
  /// The trader's trading vaults, this computer's vault keys and the watch over bought
  /// positions; one for the life of the model.
  std::unique_ptr<FirewallModel> firewall;
  /// Tells the trader of a vault's automatic exit: the sale about to happen (and the card of
  /// its token), or its end (and the open card of that token, which then closes in 20 s).
  void unwound(const UnwindWatch::Event& event);
  /// The catalogue network of the vault that holds an armed position; none when this
  /// computer knows no such vault.
  std::optional<Network> vaultNetwork(const ArmedPosition& position) const;
  /// The seconds a vault sale waits for the trader's veto, as its notice says.
  static constexpr long long unwindVetoSeconds = 15;
  // Each stamps the change at the wall clock, not the model's `clock`, and does nothing while
  // the sample trader is shown.
  /// Sets, replaces or (with none) removes the vault. The old vault's settled limit is
  /// remembered under its address and given back to a vault set again at that address; a
  /// removed vault takes the allowance rule with it.
  void setVault(std::optional<Vault> value);
  /// Asks for a daily limit on the current vault: a cut moves the rule at once, a raise waits.
  void setAllowance(double usd);
  /// Applies a raise whose wait is over and moves the rule to it; writes nothing otherwise.
  void settleVault();
  /// The daily limit the adopted rules and the current review's trips suggest; none when the
  /// core finds none.
  std::optional<AllowanceVault::Plan> allowancePlan() const;
  /// The money the vault sent to the trading wallet by day, against its limit once any due
  /// raise is applied; none without a vault, a review or the review's capital report.
  std::optional<AllowanceVault::TopUps> topUps() const;

 private:
  /// Makes the one adopted allowance rule carry `perDay`, with its toast and undo step;
  /// nothing when it carries it already.
  void followAllowance(double perDay);

 public:
  /// Brings the vaults' limits in line with the followed rules, the trips and the stop (at
  /// most once a minute unless forced; never on partial trips unless a stop holds), then
  /// brings the unwind watch up to date; `done` runs on the GUI thread when both are done or
  /// the call ended early.
  void syncFirewall(bool force = false, std::function<void()> done = {});
  /// Posts the unwind alerts of the open positions the vault does not hold and keeps their
  /// first readings under "unwindFirsts"; nothing while notifications are off or for the
  /// sample trader.
  void alertLines(const Review& current);
  /// The trader holds the position whose vault sale counts down: the firewall model keeps it
  /// and a plan records why. Nothing without a running, unvetoed countdown or under the Hard
  /// Lock.
  void vetoUnwind(const UUID& id);
  /// Puts the vault buy on offer on the open card of `asset`: the vault's per-buy limit or
  /// the size the followed rules allow, the smaller, in whole cents.
  void offerVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done = {});
  /// The card's vault buy: the line says it is under way, then the outcome.
  void buyWithVault();
  /// What a tap on the card's vault buy fixes.
  struct VaultTap {
    AssetID asset{};
    std::string symbol{};
    std::optional<Origin> origin{};
    double amount{};
    std::array<std::uint8_t, 32> commit{};
    std::vector<UnwindGuard> guards{};
    bool stampRequired{};
    std::optional<TradePlan> stamp{};
    std::vector<RoundTrip> trips{};
    std::optional<ManualStop> manual{};
  };
  /// The tap on the open card; none without a card, an offer, a vault for its network or a
  /// review.
  std::optional<VaultTap> vaultTap() const;
  /// The last check of a tapped buy against the rule book live in the vault.
  FirewallModel::Judge vaultJudge(const VaultTap& tap);
  /// An amount cut down to whole cents.
  static double wholeCents(double amount);
  /// The attestation's plan commitment: the seal's digest when it is exactly 32 bytes of
  /// hexadecimal, otherwise 32 zero bytes.
  static std::array<std::uint8_t, 32> planCommitment(const std::optional<Seal>& sealed);

  /// Takes the stored vault back: none for the sample trader, the trader's own otherwise.
  void readBack(bool sample);
  /// The vault's follow-up of a publication with a review: the unforced sync, then the
  /// unwind alerts.
  void followVault(const std::shared_ptr<const Review>& current);

 private:
  /// Opens the firewall model over the setup's files, the problem log, the settings and the
  /// setup's clock (VaultFirewall.cpp).
  void openFirewall();
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<Date>& clock_;
  const ProblemLog& problems_;
  const AppSetup& setup_;
  VaultReads reads_;
  TradePlans& plans_;
  CardActions& cards_;
  VaultPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
VaultModel& vaultOf(AppModel& model);
const VaultModel& vaultOf(const AppModel& model);

}  // namespace qx::app
