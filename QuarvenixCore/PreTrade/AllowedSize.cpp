#include "PreTrade/AllowedSize.h"

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Rules/BuiltInRuleText.h"
#include "Rules/FactBook.h"
#include "Rules/PreTradeLines.h"
#include "Rules/RuleEvaluation.h"

namespace qx::PreTrade {

namespace {

using ActionKind = RuleProgram::Action::Kind;

bool appliesOn(const AdoptedRule& rule, const Network& network) {
  return !rule.network || rule.network->id() == network.id();
}

/// The rule as a program of the rule language: a written rule's own, or a built-in rule said
/// in the language for its network. None when the kind has no words in the language or its
/// words do not read back as a rule.
std::optional<RuleProgram> programOf(const AdoptedRule& rule) {
  if (const auto* program = rule.spec.as<RuleProgram>()) return *program;
  auto program = BuiltInRuleText::program(rule.spec, rule.network);
  if (!program || program->isInert()) return std::nullopt;
  return program;
}

}  // namespace

std::optional<double> allowedSize(const std::vector<AdoptedRule>& rules, const TokenFacts& token,
                                  const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                                  const std::optional<ManualStop>& manual) {
  std::shared_ptr<const FactBook> book;
  const FactBook::Probe probe = FactBook::Probe::forToken(now, token);
  std::optional<std::optional<double>> usual;  // worked out once, on first need
  std::optional<double> smallest;
  for (const AdoptedRule& rule : rules) {
    if (!appliesOn(rule, token.asset.network)) continue;
    const auto program = programOf(rule);
    if (!program || program->isInert() || program->event() != RuleProgram::Event::buy) continue;
    const RuleProgram::Action& action = program->action();
    if (action.kind != ActionKind::sizeMax && action.kind != ActionKind::sizeScale) continue;
    if (program->condition()) {
      if (!book) book = FactBook::forMoment(trips, now, calendar, manual);
      if (evaluate(*program->condition(), *book, probe) != RuleProgram::Truth::yes) continue;
    }
    std::optional<double> amount;
    if (action.kind == ActionKind::sizeMax) {
      amount = action.value;
    } else {
      if (!usual) usual = usualSize(trips);
      if (*usual) amount = action.value * **usual;
    }
    if (amount) smallest = smallest ? std::min(*smallest, *amount) : *amount;
  }
  return smallest;
}

std::vector<std::string> exitGuards(const std::vector<AdoptedRule>& rules, const Network& network) {
  std::vector<std::string> phrases;
  for (const AdoptedRule& rule : rules) {
    if (!appliesOn(rule, network)) continue;
    // Any sell action counts here, whatever the rule's event, condition or problem.
    if (const auto program = programOf(rule)) {
      const RuleProgram::Action& action = program->action();
      if (action.kind == ActionKind::sellAfter) {
        phrases.push_back(L10n("sell after %@", {Fmt::duration(action.value)}));
        continue;
      }
      if (action.kind == ActionKind::sellAt) {
        const std::string move = Fmt::pct(action.value, true);
        phrases.push_back(action.value < 0 ? L10n("stop %@", {move}) : L10n("target %@", {move}));
        continue;
      }
      if (action.kind == ActionKind::trail) {
        phrases.push_back(L10n("trail %@ after %@", {Fmt::pct(action.value), Fmt::pct(action.after, true)}));
        continue;
      }
    }
    const auto kind = rule.spec.kind();
    if (kind == RuleSpec::Case::holdRule || kind == RuleSpec::Case::roomLeft || kind == RuleSpec::Case::buyAgain)
      phrases.push_back(rule.name);
  }
  return phrases;
}

}  // namespace qx::PreTrade
