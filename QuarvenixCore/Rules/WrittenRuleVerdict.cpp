#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/Moment.h"
#include "Rules/FactBook.h"
#include "Rules/PreTradeLines.h"
#include "Rules/RuleEvaluation.h"
#include "Rules/RuleTruth.h"

namespace qx {

std::pair<PreTradeCheck::State, std::string> preTradeLine(const RuleProgram& rule, const TokenFacts& facts,
                                                          const std::string& token,
                                                          const std::vector<RoundTrip>& trips,
                                                          const Calendar& calendar, Date now,
                                                          const std::optional<ManualStop>& manual) {
  using State = PreTradeCheck::State;
  using Case = PreTradeCheck::State::Case;
  using Kind = RuleProgram::Action::Kind;

  if (rule.problem()) return {State::of(Case::unknown), L10n("Vornacle can't run this rule. %@", {*rule.problem()})};

  const auto book = FactBook::forMoment(trips, now, calendar, manual);
  const auto probe = FactBook::Probe::forToken(now, facts);
  // The note lists readings, not words: it follows the looked-up sentence untranslated.
  const std::string note = factsNote(rule, *book, probe);

  if (rule.condition()) {
    switch (evaluate(*rule.condition(), *book, probe)) {
      case RuleProgram::Truth::no: return {State::of(Case::ok), L10n("Your rule doesn't apply to %@.", {token}) + note};
      case RuleProgram::Truth::unknown:
        return {State::of(Case::unknown), L10n("Vornacle couldn't find all the data needed for this rule.") + note};
      case RuleProgram::Truth::yes: break;
    }
  }

  const auto& action = rule.action();
  // A planned size up to 1 % over the limit is still within it.
  const auto over = [&](double limit) -> std::optional<std::pair<State, std::string>> {
    if (!facts.size || *facts.size <= 1.01 * limit) return std::nullopt;
    return std::pair{State::of(Case::no),
                     L10n("This buy is %@. Your limit is %@.", {Fmt::usd(*facts.size), Fmt::usd(limit)}) + note};
  };
  if (action.kind == Kind::sizeScale) {
    if (const auto usual = PreTrade::usualSize(trips))
      if (auto refused = over(*usual * action.value)) return std::move(*refused);
    return {State::of(Case::limit), L10n("Keep it %@ of your usual size.", {Fmt::pct(action.value)})};
  }
  if (action.kind == Kind::sizeMax) {
    if (auto refused = over(action.value)) return std::move(*refused);
    return {State::of(Case::limit), L10n("Keep it %@ or less.", {Fmt::usd(action.value)})};
  }

  // Skip, stop, block (and a sell action handed here): the token itself is what a rule on
  // token facts objects to, so waiting would not help; otherwise the rule ends when its
  // condition stops holding, if it does within the week.
  const auto applies = std::pair{State::of(Case::no), L10n("Your rule applies to %@.", {token}) + note};
  if (RuleTruth::readsTokenFacts(rule)) return applies;
  const auto until = appliesUntil(rule, *book, now, calendar, facts);
  if (!until) return applies;
  return {State::wait(*until),
          L10n("Your rule applies. You can buy at %@.", {Standings::moment(*until, now, calendar)}) + note};
}

}  // namespace qx
