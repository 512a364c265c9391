#include "OwnRules/ShareRules.h"

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "OwnRules/ShareText.h"
#include "Theme/Display.h"

namespace qx::app {

std::string ShareRules::followLine(const AdoptedRule& rule, const CheckIn& checkIn, const Calendar& calendar) {
  const std::string since = Fmt::day(rule.adoptedAt, calendar);
  // A break on a position still open is counted before its trade is, so the difference can
  // dip below zero for a while; the card never says "followed on −1".
  const std::int64_t kept = std::max<std::int64_t>(0, checkIn.kept());
  // A position-age rule counts the positions it looked at, not trades.
  if (rule.spec.kind() == RuleSpec::Case::reviewOld)
    return Display::inflected("Followed on %lld of ^[%lld open position](inflect: true) since %@",
                              {kept, checkIn.trades, since});
  return Display::inflected("Followed on %lld of ^[%lld trade](inflect: true) since %@",
                            {kept, checkIn.trades, since});
}

ShareRules ShareRules::make(const std::vector<AdoptedRule>& adopted, const std::vector<CheckIn>& checkIns,
                            const RuleBook& book, const RuleBook::RuleIDs& on, const Calendar& calendar) {
  std::vector<ShareRule> gathered;
  if (!adopted.empty()) {
    for (const AdoptedRule& rule : adopted) {
      ShareRule row{rule.id, shareName(rule.spec, rule.name), std::nullopt, shareText(rule.spec, rule.advice.rule),
                    std::nullopt};
      if (rule.network) row.network = rule.network->name();
      const auto checkIn = std::find_if(checkIns.begin(), checkIns.end(), [&](const CheckIn& c) { return c.id() == rule.id; });
      if (checkIn != checkIns.end() && checkIn->trades >= 1) row.kept = followLine(rule, *checkIn, calendar);
      gathered.push_back(std::move(row));
    }
  } else {
    for (const RuleBook::Rule& rule : book.rules) {
      // A rule without a kind has no sentence that is safe to share.
      if (!on.contains(rule.id()) || !rule.insight.spec) continue;
      ShareRule row{rule.id(), shareName(*rule.insight.spec, rule.name), std::nullopt,
                    shareText(*rule.insight.spec, rule.advice.rule), std::nullopt};
      if (rule.insight.network) row.network = rule.insight.network->name();
      gathered.push_back(std::move(row));
    }
  }
  ShareRules out;
  if (gathered.size() > limit) {
    out.more = static_cast<std::int64_t>(gathered.size() - limit);
    gathered.resize(limit);
  }
  out.shown = std::move(gathered);
  return out;
}

ShareRules ShareRules::make(const Published& published, const RulesModel& rulesModel, const RuleBook& book) {
  static const std::vector<CheckIn> none;
  const auto& checkIns = *rulesModel.checkIns;
  return make(*rulesModel.adopted, checkIns ? checkIns->each : none, book, rulesModel.rulesOn(), published.calendar());
}

}  // namespace qx::app
