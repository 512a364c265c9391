#include "AppGroup/Gate.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "Foundation/L10n.h"
#include "Foundation/Moment.h"
#include "Foundation/Network.h"
#include "PreTrade/Check.h"
#include "PreTrade/GateTries.h"
#include "PreTrade/OverrideSlots.h"
#include "PreTrade/Thesis.h"
#include "Records/RuleProgram.h"
#include "Standings/Standing.h"

namespace qx::Gate {
namespace {

/// The network a bare EVM address or an EVM token page is read on.
Network gateTokenNetwork(const Snapshot& snapshot) {
  return Network::named(snapshot.defaultTokenNetwork).value_or(Network::ethereum());
}

/// The end of the stop in force now: the trader's own stop while it holds, and the rules'
/// stop or wait; the later of the two.
std::optional<Date> stopEnd(const Snapshot& snapshot, Date now, const Calendar& calendar) {
  std::optional<Date> manualEnd;
  if (snapshot.manualStop && snapshot.manualStop->holds(now)) manualEnd = snapshot.manualStop->until;
  const auto summary = snapshot.summary(now, calendar);
  if (!summary) return manualEnd;
  std::optional<Date> rulesEnd;
  if (const auto* wait = std::get_if<StandingSummary::Wait>(&summary->overall)) rulesEnd = wait->until;
  if (const auto* stop = std::get_if<StandingSummary::Stop>(&summary->overall)) rulesEnd = stop->until;
  if (!rulesEnd) return manualEnd;
  return manualEnd ? std::max(*rulesEnd, *manualEnd) : *rulesEnd;
}

Decision stopHold(Date until, Date now, const Calendar& calendar, std::string line) {
  return Decision(true, L10n("Don't trade until %@.", {Standings::moment(until, now, calendar)}), {std::move(line)},
                  std::nullopt, until);
}

/// A request whose token or direction cannot be told is held only while a stop runs.
Decision cannotTell(const std::optional<Date>& until, Date now, const Calendar& calendar) {
  if (!until) return Decision::pass();
  return stopHold(*until, now, calendar, L10n("Vornacle couldn't tell if this request is a buy or a sell."));
}

/// A rule that speaks on funding a trading app: the reload wait, or a written rule on
/// deposits whose condition is one comparison of a fact with a value.
bool watchesFunding(const AdoptedRule& rule) {
  if (rule.spec.kind() == RuleSpec::Case::reloadWait) return true;
  const RuleProgram* program = rule.spec.as<RuleProgram>();
  if (!program || program->problem() || program->event() != RuleProgram::Event::deposit) return false;
  const auto& condition = program->condition();
  return condition && condition->kind() == RuleProgram::Expr::Kind::test && condition->comparison().op &&
         condition->comparison().literal;
}

Decision fundingHold(const Snapshot& snapshot, const std::vector<RoundTrip>& trips, const std::optional<Date>& until,
                    Date now, const Calendar& calendar) {
  for (const AdoptedRule& rule : snapshot.adopted) {
    if (!watchesFunding(rule)) continue;
    const Standing standing = Standings::standing(rule, trips, calendar, now, snapshot.manualStop);
    if (std::holds_alternative<Standing::Caution>(standing.state))
      return Decision(true, L10n("Don't add funds right now."), {standing.line}, rule.id);
  }
  if (!until) return Decision::pass();
  return stopHold(*until, now, calendar, L10n("This request sends funds to the trading app's wallet."));
}

bool holdsOpen(const std::vector<RoundTrip>& trips, const AssetID& token) {
  return std::any_of(trips.begin(), trips.end(),
                     [&](const RoundTrip& trip) { return !trip.closedAt && trip.asset == token; });
}

/// The buy of `token` against the followed rules, then the thesis the trader owes for it.
Decision checkBuy(const AssetID& token, const std::optional<std::string>& family, const Snapshot& snapshot,
                  const std::vector<RoundTrip>& trips, const std::optional<GateRequest>& request, Date now,
                  const Calendar& calendar, const std::optional<std::filesystem::path>& group,
                  const std::map<std::string, Origin>& seen, const std::optional<Date>& until, const Links& links,
                  const Facts& factsOf) {
  // The wallet asked through is of another family than the token: this request is not the
  // token's swap.
  if (family && ((*family == "solana") != (token.network.family() == Network::Family::solana)))
    return cannotTell(until, now, calendar);

  const std::vector<AdoptedRule>& rules = snapshot.adopted;
  TokenFacts facts = factsOf(token, PreTrade::needs(rules, token));
  if (group) facts.tries = GateTries::record(token, *group, now);
  facts.size = request && request->side == OrderIntent::Side::buy && request->asset == token
                   ? request->usd
                   : std::nullopt;
  const std::string key = token.savedKey();
  facts.origin.reset();
  if (const auto found = seen.find(key); found != seen.end()) {
    facts.origin = found->second;
  } else if (snapshot.sources) {
    if (const auto known = snapshot.sources->find(key); known != snapshot.sources->end()) facts.origin = known->second;
  }
  if (PreTrade::needsLinks(rules, token)) facts.links = links(token);

  const PreTradeCheck check = PreTrade::check(facts, rules, trips, calendar, now, snapshot.manualStop);
  if (check.verdict.kind != PreTradeCheck::Verdict::Case::allowed) {
    std::vector<std::string> lines;
    std::optional<std::string> rule;
    for (const auto& line : check.lines) {
      const auto state = line.state.kind;
      if (state != PreTradeCheck::State::Case::wait && state != PreTradeCheck::State::Case::no) continue;
      if (!rule) rule = line.id();
      lines.push_back(line.labelled());
    }
    std::optional<Date> ends;
    if (check.verdict.kind == PreTradeCheck::Verdict::Case::notNow) ends = check.verdict.until;
    return Decision(true, check.headline, std::move(lines), std::move(rule), ends);
  }

  // The thesis is asked only from a size on, and an unknown size counts as that size.
  if (!snapshot.thesisFloor) return Decision::pass();
  const double floor = *snapshot.thesisFloor;
  if (facts.size.value_or(floor) < floor) return Decision::pass();
  if (snapshot.stamps) {
    // A stamp dated after now (another clock ahead of this one) lets the buy through too.
    const auto stamp = snapshot.stamps->find(key);
    if (stamp != snapshot.stamps->end() && now - stamp->second <= Thesis::fresh) return Decision::pass();
  }
  return Decision(true, L10n("Stamp a thesis first."),
                  {L10n("In the Vornacle card, press Ctrl+Alt+1–Ctrl+Alt+4 to pick the trade type, and the buy goes "
                        "through.")},
                  std::string("thesis"), std::nullopt, token);
}

}  // namespace

const Decision& Decision::pass() {
  static const Decision kPass(false);
  return kPass;
}

Decision decide(std::string_view url, const std::optional<std::string>& family, const std::optional<Snapshot>& snapshot,
                const std::optional<GateRequest>& request, Date now, const Calendar& calendar,
                const std::optional<std::filesystem::path>& group, const std::map<std::string, Origin>& seen,
                const Links& links, const Resolve& resolve, const Facts& facts) {
  // Without the trader's gate setting or a finished review there is nothing to hold by.
  if (!snapshot || !snapshot->gate.value_or(false) || !snapshot->readAt) return Decision::pass();
  const auto host = urlHost(url);
  if (!host) return Decision::pass();
  const std::vector<RoundTrip> trips = snapshot->roundTrips();
  const std::optional<Date> until = stopEnd(*snapshot, now, calendar);

  // On a trading terminal the request funds the terminal's own wallet.
  for (const std::string& terminal : TokenLink::terminals())
    if (hostMatches(*host, terminal)) return fundingHold(*snapshot, trips, until, now, calendar);

  auto buy = [&](const AssetID& token) {
    return checkBuy(token, family, *snapshot, trips, request, now, calendar, group, seen, until, links, facts);
  };
  if (request && request->isRead()) {
    if (request->side == OrderIntent::Side::sell) return Decision::pass();
    return buy(*request->asset);
  }
  const auto intent = TokenLink::intent(url, gateTokenNetwork(*snapshot));
  if (!intent) return Decision::pass();
  if (const auto* bought = std::get_if<SwapIntent::Buy>(&intent->value)) return buy(bought->token);
  if (std::holds_alternative<SwapIntent::Sell>(intent->value)) return Decision::pass();
  if (const auto* page = std::get_if<SwapIntent::Page>(&intent->value)) {
    const auto token = resolve(page->link);
    // A page of a token the trader holds may as well be the place to sell it.
    if (!token || holdsOpen(trips, *token)) return cannotTell(until, now, calendar);
    return buy(*token);
  }
  return cannotTell(until, now, calendar);
}

std::optional<AssetID> resolveIntent(std::string_view url, const Snapshot& snapshot, const Resolve& resolve) {
  const auto intent = TokenLink::intent(url, gateTokenNetwork(snapshot));
  if (!intent) return std::nullopt;
  if (const auto* bought = std::get_if<SwapIntent::Buy>(&intent->value)) return bought->token;
  if (const auto* sold = std::get_if<SwapIntent::Sell>(&intent->value)) return sold->token;
  if (const auto* page = std::get_if<SwapIntent::Page>(&intent->value)) return resolve(page->link);
  return std::nullopt;
}

Overrides overrides(const Snapshot& snapshot, const std::optional<std::filesystem::path>& group, Date now,
                    const Calendar& calendar) {
  const std::int64_t budget = snapshot.overrideBudget.value_or(kDefaultBudget);
  const std::int64_t used = group ? OverrideSlots::used(*group, now, calendar) : 0;
  return Overrides{std::max<std::int64_t>(budget - used, 0), budget};
}

}  // namespace qx::Gate
