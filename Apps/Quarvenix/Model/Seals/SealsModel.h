#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/TradePlans.h"
#include "Records/Review.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/TradePlan.h"
#include "Seals/SealBook.h"
#include "Seals/Seals.h"

namespace qx {
class ProblemLog;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// Seals and trade plans: the kept plans, the seal book and its copy, and the stamping at the
/// timestamp calendars. The plans and the outside-calendars switch are read from the settings
/// store when made and saved there on every write. The model owns one, over the ground's settings
/// store, wallets, review, clock and problem log, and the setup's seal file, calendar and
/// timestamp calendars; positions, the vaults and the lenses reach the plans through it.
class SealsModel final : public TradePlans {
 public:
  SealsModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
             const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
             const ProblemLog& problems, const AppSetup& setup);
  ~SealsModel();
  SealsModel(const SealsModel&) = delete;
  SealsModel& operator=(const SealsModel&) = delete;

  Observed<std::vector<TradePlan>> plans;
  /// Whether seals may go to the outside timestamp calendars; writing it (either way) starts
  /// a stamping run, which does nothing while it is off.
  Observed<bool> sealOutside;
  /// The model's copy of the seal book's list, in the book's order: read when the model is
  /// built, a new rule-book seal appended at once, and replaced by the book's list after a
  /// plan seal and after every stamping run that changed something.
  Observed<std::vector<Seal>> seals;
  /// The one writer of the seals file; shared with the stamping runs on the workers.
  std::shared_ptr<SealBook> sealBook;
  /// Keeps a trade plan and seals it: nothing for the sample trader or an empty plan;
  /// otherwise the plan is appended to `plans` (saved) and sealed at the model's clock with
  /// a fresh salt; the seal goes to the seal book off the GUI thread, then `seals` takes the
  /// book's list and a stamping run starts. A plan that cannot be sealed stays kept.
  void keepPlan(const TradePlan& plan) override;
  /// Replaces the kept plans (saved).
  void setPlans(std::vector<TradePlan> next) override { plans = std::move(next); }
  /// How trades under sealed plans fared against the rest; none for the sample trader,
  /// without plans, or when no scored trip carries a sealed plan.
  std::optional<SealReport> sealReport(const Review& review) const override;
  /// The plan attached to a trip of the review (the plans and trips of its token only); none
  /// without plans, without a review, or when no plan belongs to it.
  std::optional<TradePlan> plan(const RoundTrip& trip) const;
  /// Stamps and upgrades the seals at the calendars: first fills `seals` from the book when
  /// it is empty; then, while `sealOutside` is on and no run is going, runs the book's
  /// stamping off the GUI thread at the model's clock and takes the book's list when it
  /// changed something. A request while a run goes does nothing; the running one covers it.
  void stampSeals();
  /// A stamping run is under way.
  bool stamping() const { return stamping_; }
  /// The seal of a trade plan; none when it was never sealed.
  std::optional<Seal> seal(const TradePlan& plan) const override;
  /// Takes the plans back from the settings store (after the phone's merge).
  void readBack();
  /// Seals the rule book `body` (the adopted rules and the rules text) at the model's clock
  /// when `Seals::ruleBookDue` says so against the last rule-book seal; never for the sample
  /// trader or without a review. The seal joins `seals` at once, then the book, then a
  /// stamping run starts.
  void sealRulesIfDue(const Seals::RuleBook& body);

 private:
  /// Hands a new seal to the book off the GUI thread; then, back on it, `seals` takes the
  /// book's list when `reload` is set, and a stamping run starts.
  void fileSeal(const Seal& seal, bool reload);
  bool showsSample() const;
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<Date>& clock_;
  const AppSetup& setup_;
  bool stamping_ = false;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
SealsModel& sealsOf(AppModel& model);
const SealsModel& sealsOf(const AppModel& model);

}  // namespace qx::app
