#pragma once

// The items of the attention list: what each one says and what its buttons do, and the order
// the list shows them in. Every builder is a read of the review and the model at the moment
// it runs; none fails, a missing input simply gives no item.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Foundation/Calendar.h"
#include "Model/Rules/RulesModel.h"
#include "Onboarding/NeedsItem.h"
#include "Onboarding/ReadHelp.h"
#include "PositionCalls/PositionCall.h"
#include "Records/Review.h"
#include "Review/ReadGrowth.h"
#include "Standings/Standing.h"

namespace qx::app {

class DayModel;
class Published;
class Workspace;
class NotesModel;
class PositionsModel;
class ProblemsModel;
class ReviewModel;
class WalletsModel;
class WeekModel;
}  // namespace qx::app

namespace qx::app::NeedsYou {

/// What the builders read and what their buttons reach beyond the model.
struct Context {
  const Published& published;
  Workspace& workspace;
  ReviewModel& reviewModel;
  RulesModel& rulesModel;
  DayModel& dayModel;
  PositionsModel& positionsModel;
  WalletsModel& walletsModel;
  NotesModel& notesModel;
  WeekModel& weekModel;
  ProblemsModel& problemsModel;
  std::shared_ptr<const Review> review;
  /// Opens the settings window (the window's own one when left empty).
  std::function<void()> openSettings{};
  /// Opens the problem report (the window's own one when left empty).
  std::function<void()> openReport{};

  const Calendar& calendar() const;
};

/// Items the list shows at once while it is collapsed.
inline constexpr std::size_t kCollapsed = 4;

/// Every item except the day's standing, in the order the list consults its builders.
std::vector<NeedsItem> found(const Context& context);
/// The display order: the standing first, then the found items of the loss tone, then the
/// rest, each group in consultation order.
std::vector<NeedsItem> items(const Context& context);
/// `items` with the standing given (tests and the list share the ordering).
std::vector<NeedsItem> ordered(std::optional<NeedsItem> standing, std::vector<NeedsItem> found);

/// A failure text as an item may show it: known secrets hidden and every web address cut to
/// its host, so no key, node path or wallet a request carried is put on screen.
std::string shownError(const std::string& text);

// ---- The buttons the read items share ---------------------------------------------------
/// The button of the stale report: "Read Again" (refetching) with no help or a read-again
/// step, else the help's own step, never disabled.
NeedsItem::Action helpAction(const Context& context, const std::optional<ReadHelp>& help, const std::string& error);
/// "Read Again" without a forced refetch, disabled while a read runs.
NeedsItem::Action readAgain(const Context& context);

// ---- Reading, review and rule changes ---------------------------------------------------
/// The day's standing while it is a stop or a wait, under the model's headline for it.
std::optional<NeedsItem> standing(const StandingSummary& summary, const std::string& headline,
                                  const Calendar& calendar);
/// The day's standing at the model's clock, under the tray's headline; none while the day
/// is clear or asks to act.
std::optional<NeedsItem> standing(const Context& context);
NeedsItem stale(const Context& context, const std::string& message, Date at);
NeedsItem unread(const Context& context, const std::vector<Review::Unread>& entries);
/// What a review made offline left for the network, with the offline read help.
NeedsItem waiting(const Context& context, const Review& review);
NeedsItem firstLook(const Context& context, const Review::FirstLook& look);
std::optional<NeedsItem> keyless(const Context& context);
NeedsItem week(const Context& context, const WeekSummary& summary);
NeedsItem sinceLast(const Context& context, const SinceLast& since);
NeedsItem growth(const Context& context, const ReadGrowth& growth);
NeedsItem ruleChanges(const Context& context, Date since, const std::vector<RuleChange>& changes,
                      const RuleBook& book);
/// One item per review warning, less the ones the list says otherwise (skipped complex
/// transactions, the initial scan's own warning).
std::vector<NeedsItem> warnings(const Context& context);

// ---- Check-ins, the next rule, positions and wallet suggestions -------------------------
NeedsItem checkIn(const Context& context, const Adoption::All& totals);
/// What breaking the followed rules cost, as one sentence; none without a break of known
/// cost.
std::optional<std::string> cost(const Adoption::All& totals);
NeedsItem ready(const Context& context, const RulesModel::Followed& followed);
NeedsItem positions(const Context& context, const std::vector<PositionCall>& calls);
NeedsItem suggestion(const Context& context, const WalletSuggestion& suggestion);

/// The phrases of one broken rule of an open position, beside `NeedsYou::past` of the tray.
namespace BreakText {
/// "open 3 days", "down 25%", "up 60%", "past a limit you're following".
std::string moved(const PositionCall::Break& broken);
/// "Over your limit of 1 day", "Below your −20% stop", ... or the rule's name.
std::string limit(const PositionCall::Break& broken);
}  // namespace BreakText

}  // namespace qx::app::NeedsYou
