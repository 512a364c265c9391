/*
 * Picks the solid, not yet followed rule with the best lower bound and decides whether the trader
 * may start it now. Readiness is measured on the most recently adopted rule through its check-in,
 * and the result carries a sentence that explains the decision.
 */
#include "RuleBooks/NextRule.h"

#include <limits>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {

NextRule::Progress::Progress(const AdoptedRule& rule, const std::optional<CheckIn>& checkIn, const Calendar& calendar,
                             Date now) {
  // Counted between starts of days: adopted in the evening and asked next morning is 1.
  days = calendar.daysBetween(rule.adoptedAt, now).value_or(0);
  // Without a check-in both counts stay 0, so the rule cannot be ready however many days have
  // passed.
  if (checkIn) {
    trades = checkIn->trades;
    followed = checkIn->trades - static_cast<std::int64_t>(checkIn->breaks.size());
  }
}

std::optional<double> NextRule::Progress::share() const {
  if (trades <= 0) return std::nullopt;
  return static_cast<double>(followed) / static_cast<double>(trades);
}

bool NextRule::Progress::ready() const {
  return days >= NextRule::days && trades >= NextRule::trades && share().value_or(0) >= NextRule::followRate;
}

std::optional<NextRule> NextRule::pick(const RuleBook& book, const std::vector<AdoptedRule>& adopted,
                                       const std::vector<CheckIn>& checkIns, const Calendar& calendar, Date now) {
  const RuleBook::Rule* best = nullptr;
  // A rule without a range ranks below any finite bound. Equal bounds are settled by the larger
  // `keeps`, and the earlier rule stays when that ties too.
  auto lowBound = [](const RuleBook::Rule& rule) { return rule.range ? rule.range->low : -std::numeric_limits<double>::infinity(); };
  for (const auto& rule : book.rules) {
    if (!rule.trust || rule.trust->grade != Trust::Grade::solid || book.followed(rule, adopted)) continue;
    if (!best || lowBound(rule) > lowBound(*best) ||
        (lowBound(rule) == lowBound(*best) && rule.keeps.value_or(0) > best->keeps.value_or(0)))
      best = &rule;
  }
  if (!best) return std::nullopt;
  if (adopted.empty()) return NextRule{*best, true, L10n("Start with this rule. It has the highest lower bound.")};

  const AdoptedRule* current = &adopted.front();
  for (const auto& rule : adopted)
    if (rule.adoptedAt > current->adoptedAt) current = &rule;
  std::optional<CheckIn> checkIn;
  for (const auto& entry : checkIns)
    if (entry.rule.id == current->id) {
      checkIn = entry;
      break;
    }
  const Progress progress(*current, checkIn, calendar, now);
  const double share = progress.share().value_or(0);
  if (progress.trades >= 1 && progress.ready())
    return NextRule{
        *best, true,
        Inflection::inflected("You followed %@ on %lld of %@ in ^[%lld day](inflect: true).",
                              {current->name, progress.followed, Fmt::trades(progress.trades), progress.days})};
  // At least one part is added here, since not being ready means one of the three limits failed.
  // After 10 days with 3 trades, all followed, the parts are 10 of 14 days and 3 of 5 trades.
  std::string missing;
  auto add = [&](const std::string& part) { missing += (missing.empty() ? "" : ", ") + part; };
  if (progress.days <= NextRule::days - 1)
    add(Inflection::inflected("%lld of ^[%lld day](inflect: true)", {progress.days, NextRule::days}));
  if (progress.trades <= NextRule::trades - 1)
    add(Inflection::inflected("%lld of ^[%lld trade](inflect: true)", {progress.trades, NextRule::trades}));
  // Without trades there is no share to report, and the trade count above already names the gap.
  // The 80 in the text is a separate literal that has to match followRate.
  if (progress.trades > 0 && share < NextRule::followRate)
    add(L10n("followed on %lld of %lld (%lld%% required)", {progress.followed, progress.trades, 80}));
  return NextRule{*best, false, L10n("Stick with %@ a bit longer: %@.", {current->name, missing})};
}

}  // namespace qx
