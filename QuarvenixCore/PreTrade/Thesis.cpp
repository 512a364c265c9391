#include "PreTrade/Thesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Trades/Plans.h"

namespace qx {
namespace {

/// The durations a suggested hold snaps to, 30 seconds up to 365 days.
constexpr std::array<double, 31> kHoldLadder = {
    30,      60,      120,     180,       300,       600,       900,       1'200,     1'800,      2'700,     3'600,
    7'200,   10'800,  14'400,  21'600,    28'800,    43'200,    86'400,    172'800,   259'200,    432'000,   604'800,
    864'000, 1'209'600, 1'814'400, 2'592'000, 3'888'000, 5'184'000, 7'776'000, 15'552'000, 31'536'000};

/// A sale this long after the anchor's moment still counts as keeping the line.
constexpr double kSellGrace = 900;

/// The ladder value nearest `seconds`; on a tie the shorter one.
double nearestOnLadder(double seconds) {
  double best = kHoldLadder.front();
  for (double step : kHoldLadder)
    if (std::abs(step - seconds) < std::abs(best - seconds)) best = step;
  return best;
}

/// The realised result as a fraction of what the sold part cost; 0 without a cost.
double tripReturn(const RoundTrip& trip) { return trip.costOfSold > 0 ? trip.realizedPnL() / trip.costOfSold : 0; }

}  // namespace

std::string ThesisGrade::line() const {
  const std::string result = (pnl >= 0.005 ? std::string("+\u2060") : std::string()) + Fmt::usd(pnl);
  // A trade's stamp: its kind, where it is wrong, how long it was held and its result
  std::string out = L10n("%@, wrong %@. Held %@: %@.", {title(thesis), anchor.text(), Fmt::duration(hold), result});
  if (creep) out += " " + L10n("Thesis creep.");
  if (!kept) out += " " + (pnl > 0 ? L10n("A lucky break: a rule was broken.") : L10n("The line was broken."));
  return out;
}

namespace Thesis {

std::vector<Stamped> stamped(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips) {
  std::vector<TradePlan> withThesis;
  for (const TradePlan& plan : plans)
    if (plan.thesis) withThesis.push_back(plan);
  const auto byTrip = Plans::attach(withThesis, trips);
  std::vector<Stamped> out;
  for (const RoundTrip& trip : trips) {
    const auto found = byTrip.find(trip.id());
    if (found != byTrip.end()) out.push_back({trip, found->second});
  }
  return out;
}

ThesisAnchor suggest(ThesisClass thesis, const std::vector<Stamped>& stamped) {
  std::vector<const RoundTrip*> own;
  for (const Stamped& pair : stamped)
    if (pair.plan.thesis == thesis && pair.trip.isScored()) own.push_back(&pair.trip);
  if (static_cast<std::int64_t>(own.size()) < minOwn) return defaultAnchor(thesis);

  switch (thesis) {
    case ThesisClass::narrative:
    case ThesisClass::reversion: {
      std::vector<double> losses;
      for (const RoundTrip* trip : own) {
        if (trip->costOfSold <= 0) continue;
        const double ret = trip->realizedPnL() / trip->costOfSold;
        if (ret < 0) losses.push_back(ret);
      }
      if (losses.empty()) return defaultAnchor(thesis);
      std::sort(losses.begin(), losses.end());
      const double rounded = std::round(losses[losses.size() / 2] * 20) / 20;
      return {ThesisAnchor::Case::price, std::max(std::min(rounded, -0.03), -0.5)};
    }
    case ThesisClass::curve:
      return {ThesisAnchor::Case::roomExit, 0.5};
    case ThesisClass::scalp: {
      std::vector<double> holds;
      for (const RoundTrip* trip : own)
        if (trip->realizedPnL() > 0) holds.push_back(*trip->closedAt - trip->openedAt);
      if (holds.empty()) return {ThesisAnchor::Case::time, 900};
      std::sort(holds.begin(), holds.end());
      const std::size_t n = holds.size();
      const double upper = holds[(3 * n + 3) / 4 - 1];
      return {ThesisAnchor::Case::time, std::min(nearestOnLadder(upper), 900.0)};
    }
  }
  return defaultAnchor(thesis);
}

std::optional<ThesisGrade> grade(const RoundTrip& trip, const TradePlan& plan) {
  if (!plan.thesis || !trip.isScored() || !trip.closedAt) return std::nullopt;
  const ThesisClass thesis = *plan.thesis;
  const Date closed = *trip.closedAt;
  const double hold = closed - trip.openedAt;
  const ThesisAnchor anchor = plan.anchor.value_or(defaultAnchor(thesis));

  bool kept = false;
  bool anchorCreep = false;
  switch (anchor.kind) {
    case ThesisAnchor::Case::time:
      kept = hold <= 1.1 * anchor.value + 60;
      anchorCreep = !kept;
      break;
    case ThesisAnchor::Case::roomExit: {
      if (!trip.room) return std::nullopt;
      const auto crossed = trip.room->firstCross(anchor.value);
      kept = !crossed || closed <= *crossed + kSellGrace;
      break;
    }
    case ThesisAnchor::Case::price: {
      // A line above the entry is a return to reach, not a fall to sell on: no path crossing
      // tells whether it was kept, only the trade's return does.
      bool heldPast = false;
      if (trip.path && anchor.value <= 0) {
        const auto cross = trip.path->firstCrossBelow(-anchor.value);
        heldPast = cross && closed > cross->time + kSellGrace;
      }
      kept = tripReturn(trip) >= anchor.value - 0.02 && !heldPast;
      break;
    }
  }

  ThesisGrade out;
  out.tripID = trip.id();
  out.thesis = thesis;
  out.anchor = anchor;
  out.kept = kept;
  out.creep = hold > 4 * holdLimit(thesis) || anchorCreep;
  out.pnl = trip.realizedPnL();
  out.hold = hold;
  return out;
}

std::vector<ThesisGrade> grades(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips) {
  // As `stamped` pairs them, without copying each stamped trip: the window asks on every page.
  std::vector<TradePlan> withThesis;
  for (const TradePlan& plan : plans)
    if (plan.thesis) withThesis.push_back(plan);
  std::vector<ThesisGrade> out;
  if (withThesis.empty()) return out;
  const auto byTrip = Plans::attach(withThesis, trips);
  for (const RoundTrip& trip : trips) {
    const auto found = byTrip.find(trip.id());
    if (found == byTrip.end()) continue;
    if (auto graded = grade(trip, found->second)) out.push_back(std::move(*graded));
  }
  return out;
}

}  // namespace Thesis
}  // namespace qx
