#include "PreTrade/Check.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Moment.h"
#include "Rules/PreTradeLines.h"
#include "Standings/Standing.h"

namespace qx::PreTrade {

namespace {

using Line = PreTradeCheck::Line;
using State = PreTradeCheck::State;

/// Display order: what stops a buy first, what merely informs last.
int rank(State::Case state) {
  switch (state) {
    case State::Case::no: return 0;
    case State::Case::wait: return 1;
    case State::Case::limit: return 2;
    case State::Case::unknown: return 3;
    case State::Case::plan: return 4;
    case State::Case::ok: return 5;
  }
  return 5;
}

/// The line of a kind that the standings judge: the dated standings (a wait, a stop) hold
/// the buy back until their time; every other standing lets it through. A size after a loss
/// in caution caps the buy instead, and a reload wait or a written deposit rule never holds
/// a buy back.
Line standingLine(const AdoptedRule& rule, Date now, const Calendar& calendar, const std::vector<RoundTrip>& trips,
                  const std::optional<ManualStop>& manual, const TokenFacts& facts) {
  Standing standing = Standings::standing(rule, trips, calendar, now, manual);
  Line line{rule, State::of(State::Case::ok), std::move(standing.line), std::nullopt};
  if (const auto* kind = rule.spec.as<RuleSpec::SizeAfterLoss>()) {
    if (!std::holds_alternative<Standing::Caution>(standing.state)) return line;
    if (auto over = overLimit(facts.size, kind->cap)) {
      line.state = State::of(State::Case::no);
      line.text = std::move(*over);
    } else {
      line.state = State::of(State::Case::limit);
    }
    return line;
  }
  if (rule.spec.kind() == RuleSpec::Case::reloadWait || rule.spec.kind() == RuleSpec::Case::program) return line;
  std::visit(
      [&](const auto& state) {
        using Kind = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<Kind, Standing::Wait> || std::is_same_v<Kind, Standing::Stop>)
          line.state = State::wait(state.until);
      },
      standing.state);
  return line;
}

/// The amount a `limit` line puts into the headline: the cap of a size cap or of a size
/// after a loss, or a written rule's maximum size. Other limits (the drift cap, a share of
/// the usual size) name no amount.
std::optional<double> sizeLimit(const Line& line) {
  if (line.state.kind != State::Case::limit) return std::nullopt;
  if (const auto* cap = line.rule.spec.as<RuleSpec::SizeCap>()) return cap->cap;
  if (const auto* afterLoss = line.rule.spec.as<RuleSpec::SizeAfterLoss>()) return afterLoss->cap;
  if (const auto* program = line.rule.spec.as<RuleProgram>();
      program && !program->isInert() && program->action().kind == RuleProgram::Action::Kind::sizeMax)
    return program->action().value;
  return std::nullopt;
}

std::string allowedHeadline(const std::vector<Line>& lines) {
  std::optional<double> limit;
  long long unknown = 0;
  for (const Line& line : lines) {
    if (const auto amount = sizeLimit(line)) limit = limit ? std::min(*limit, *amount) : *amount;
    if (line.state.kind == State::Case::unknown) ++unknown;
  }
  std::string headline = limit ? L10n("Your rules let you buy a position of %@ or less.", {Fmt::usd(*limit)})
                               : L10n("Your rules let you buy it.");
  if (unknown > 0)
    headline += " " + Inflection::inflected("Vornacle couldn't check ^[%lld rule](inflect: true).", {unknown});
  return headline;
}

}  // namespace

Line ruleLine(const AdoptedRule& rule, Date now, const Calendar& calendar, const std::vector<RoundTrip>& trips,
              const std::optional<ManualStop>& manual, const TokenFacts& facts, const std::string& token) {
  if (auto line = factLine(rule, now, calendar, trips, manual, facts, token)) return std::move(*line);
  return standingLine(rule, now, calendar, trips, manual, facts);
}

PreTradeCheck check(const TokenFacts& facts, const std::vector<AdoptedRule>& rules,
                    const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                    const std::optional<ManualStop>& manual) {
  PreTradeCheck result;
  result.token = tokenName(facts);
  const Date tomorrow = ManualStop::today(now, calendar).until;

  for (const AdoptedRule& rule : rules) {
    if (rule.network && rule.network->id() != facts.asset.network.id()) continue;
    result.lines.push_back(ruleLine(rule, now, calendar, trips, manual, facts, result.token));
  }
  std::stable_sort(result.lines.begin(), result.lines.end(),
                   [](const Line& a, const Line& b) { return rank(a.state.kind) < rank(b.state.kind); });

  const auto first = [&](State::Case state) {
    return std::find_if(result.lines.begin(), result.lines.end(),
                        [&](const Line& line) { return line.state.kind == state; });
  };
  if (manual && manual->holds(now)) {
    result.verdict = PreTradeCheck::Verdict::notNow(manual->until);
    const std::string stop = manual->line(calendar);
    if (manual->until == tomorrow) {
      // TRANSLATORS: The placeholder is the sentence of the trader's own stop, such as "You
      // set a stop at 15:20.".
      result.headline = L10n("Don't buy right now. %@ You can buy tomorrow.", {stop});
    } else {
      // TRANSLATORS: The first placeholder is the sentence of the trader's own stop, such as
      // "You set a stop at 15:20."; the second is a time.
      result.headline =
          L10n("Don't buy right now. %@ You can buy at %@.", {stop, Standings::moment(manual->until, now, calendar)});
    }
  } else if (const auto no = first(State::Case::no); no != result.lines.end()) {
    result.verdict = PreTradeCheck::Verdict::no();
    // TRANSLATORS: The placeholder is the sentence of the rule that says no.
    result.headline = L10n("Don't buy. %@", {no->text});
  } else if (first(State::Case::wait) != result.lines.end()) {
    Date latest = first(State::Case::wait)->state.until;
    for (const Line& line : result.lines)
      if (line.state.kind == State::Case::wait) latest = std::max(latest, line.state.until);
    result.verdict = PreTradeCheck::Verdict::notNow(latest);
    result.headline = latest == tomorrow ? L10n("Don't buy right now. You can buy tomorrow.")
                                         : L10n("Don't buy right now. You can buy at %@.",
                                                {Standings::moment(latest, now, calendar)});
  } else {
    result.verdict = PreTradeCheck::Verdict::allowed();
    result.headline = allowedHeadline(result.lines);
  }
  return result;
}

}  // namespace qx::PreTrade
