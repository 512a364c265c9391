#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Coaching/YearInReview.h"
#include "Foundation/Date.h"
#include "Foundation/DateInterval.h"
#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/Look.h"
#include "Records/TradePlan.h"
#include "RuleBooks/NextRule.h"
#include "Trades/TripNotes.h"

namespace qx {
struct ShadowReport;
}

namespace qx::app {

class AppModel;

/// The week and the year: the weekly review on offer, its marks and the summary of the year. Part
/// of the application's model: `AppModel` owns it and wires what it tells the others.
class WeekModel : public virtual ModelGround {
 public:
  WeekModel(const WeekModel&) = delete;
  WeekModel& operator=(const WeekModel&) = delete;

  Observed<bool> showingYear;
  Observed<std::optional<Date>> weekReviewed;
  Observed<std::optional<Date>> weekClosed;
  /// The week whose weekly review sheet is open; never saved.
  Observed<std::optional<WeekSummary>> reviewingWeek;

 private:
  /// Opens the weekly review sheet on the week's note; nothing without a note.
  void openWeekReview();

 public:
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

 private:
  /// Marks the week that is due as handled and, when it had trades or a rule is adopted,
  /// announces its summary.
  void postWeek();
  /// The stamped trades of the week's plans and how many kept their line.
  void weekStamps(WeekSummary& summary, const DateInterval& week) const;
  /// The looks of the week and how many of them were bought (from 60 s before a look to an
  /// hour after it); none while looks are not kept or without a review.
  std::pair<std::int64_t, std::int64_t> weekLooks(const DateInterval& week) const;
  /// The week's gate overrides and what followed them, and the override budget in force.
  void weekGate(WeekSummary& summary, const DateInterval& week) const;

 protected:
  WeekModel();
  ~WeekModel();
  /// What the week reads of other capabilities and asks of them: the adopted rules, the next
  /// rule, the shadow report, the trip notes, the plans, the kept looks, the undo history and
  /// the announcement of an alert. Wired by the model that owns this capability.
  struct WeekReads {
    std::function<const std::vector<AdoptedRule>&()> adopted;
    std::function<std::optional<NextRule>()> nextRule;
    std::function<const ShadowReport*()> shadows;
    std::function<const TripNotes&()> notes;
    std::function<const std::vector<TradePlan>&()> plans;
    std::function<bool()> keepLooks;
    std::function<const std::vector<Look>&()> looks;
    std::function<void(const std::string& name, std::function<void(AppModel&)> undo)> registerUndo;
    std::function<void(const std::vector<Alert>& batch)> announce;
  };
  WeekReads weekReads_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
WeekModel& weekOf(AppModel& model);
const WeekModel& weekOf(const AppModel& model);

}  // namespace qx::app
