#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Coaching/YearInReview.h"
#include "Foundation/Date.h"
#include "Foundation/DateInterval.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/Look.h"
#include "Records/TradePlan.h"
#include "RuleBooks/NextRule.h"
#include "Trades/TripNotes.h"

namespace qx {
class SavedState;
struct Review;
struct RuleBook;
struct ShadowReport;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;
class Undoable;

/// What the week reads of the other capabilities, handed in read-only when it is made: the adopted
/// rules, the shadow report, the trip notes, the plans, whether looks are kept and the looks.
struct WeekReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::shared_ptr<const ShadowReport>>& shadows;
  const Observed<TripNotes>& notes;
  const Observed<std::vector<TradePlan>>& plans;
  const Observed<bool>& keepLooks;
  const Observed<std::vector<Look>>& looks;
};

/// What the week asks of the other capabilities: the next rule, and the announcement of an alert.
class WeekSource {
 public:
  virtual std::optional<NextRule> weekNextRule() const = 0;
  virtual void weekAnnounce(const std::vector<Alert>& batch) = 0;

 protected:
  ~WeekSource() = default;
};

/// The week and the year: the weekly review on offer, its marks and the summary of the year. The
/// marks are read from the settings store when made and saved there on every write. The model owns
/// one, over the ground's settings store, wallets, review, rule book and clock, the setup's
/// calendar and clock, the undo history, what the week reads of the others and what it asks of
/// them.
class WeekModel {
 public:
  WeekModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
            const Observed<std::shared_ptr<const Review>>& review, const Observed<std::shared_ptr<const RuleBook>>& book,
            const Observed<Date>& clock, const AppSetup& setup, Undoable& undo, WeekReads reads, WeekSource& source);
  ~WeekModel();
  WeekModel(const WeekModel&) = delete;
  WeekModel& operator=(const WeekModel&) = delete;

  Observed<bool> showingYear;
  Observed<std::optional<Date>> weekReviewed;
  Observed<std::optional<Date>> weekClosed;
  /// The week whose weekly review sheet is open; never saved.
  Observed<std::optional<WeekSummary>> reviewingWeek;

  /// Opens the weekly review sheet on the week's note; nothing without a note.
  void openWeekReview();
  /// Sets both weekly marks in one undoable step ("Week closed"); its undo sets the old pair
  /// back the same way, so that undo's own step is the redo.
  void closeWeek(std::optional<Date> reviewed, std::optional<Date> closed);
  /// The weekly review on offer: the stretch of weeks since the last reviewed one, with the
  /// stretch before it to compare; none without a review, for the sample trader, for a
  /// stretch without trades, and once its last week was reviewed (nine days on) or closed.
  std::optional<WeekSummary> weekNote() const;
  /// The summary of the current year in the current calendar; none with the sample trader
  /// shown, without a review or a rule book, or with too few counted trades.
  std::optional<YearInReview> thisYear() const;

  /// Marks the week that is due as handled and, when it had trades or a rule is adopted,
  /// announces its summary.
  void postWeek();

 private:
  /// The stamped trades of the week's plans and how many kept their line.
  void weekStamps(WeekSummary& summary, const DateInterval& week) const;
  /// The looks of the week and how many of them were bought (from 60 s before a look to an
  /// hour after it); none while looks are not kept or without a review.
  std::pair<std::int64_t, std::int64_t> weekLooks(const DateInterval& week) const;
  /// The week's gate overrides and what followed them, and the override budget in force.
  void weekGate(WeekSummary& summary, const DateInterval& week) const;

 private:
  bool showsSample() const;
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<std::shared_ptr<const RuleBook>>& book_;
  const Observed<Date>& clock_;
  const AppSetup& setup_;
  Undoable& undo_;
  WeekReads reads_;
  WeekSource& source_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
WeekModel& weekOf(AppModel& model);
const WeekModel& weekOf(const AppModel& model);

}  // namespace qx::app
