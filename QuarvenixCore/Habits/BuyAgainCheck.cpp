// The buy-again pass: after a run's trade checks, does holding positions that the trader's own
// entry rules would not let them buy again cost money? It gathers the entry rules those
// checks propose into one buy-again rule and replays it.

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

/// More trades than this must be sold early before the rule is proposed.
constexpr std::size_t kMaxQuietHits = 4;
/// The least the rule must add to the trips' total, in US dollars. Sums of binary
/// fractions land a hair to either side of a whole cent, so that much is allowed.
constexpr double kMinSaving = 0.01;

}  // namespace

const std::set<std::string, std::less<>>& buyAgainReads() {
  // The checks of the four token-entry kinds: entry filter, token age, cap limit, line limit.
  static const std::set<std::string, std::less<>> keys{"chase", "tokenAge", "marketCap", "placeInLine"};
  return keys;
}

std::vector<Insight> buyAgain(const Context& context, const std::vector<Insight>& found) {
  std::vector<RuleSpec> entry;
  for (const Insight& insight : found)
    if (insight.spec && insight.spec->isTokenEntry()) entry.push_back(*insight.spec);
  if (entry.empty()) return {};

  const RuleSpec spec{RuleSpec::BuyAgain{entry}};
  const RuleSpec::Hits& kept = context.hitsOf(spec);
  TripRefs hits;
  for (const RoundTrip* trip : kept.trips()) hits.push_back(*trip);
  if (hits.size() <= kMaxQuietHits) return {};
  // The replay made from the kept hits, since walking every held trade's path again costs
  // as much: by rows where the context has them, its ids written only for the finding.
  const std::optional<RowReplay> rows = context.replayRows(spec);
  std::optional<Replay> replay =
      rows ? std::nullopt : RuleChecker::replayOf(spec, [&]() -> const RuleSpec::Hits& { return kept; });
  const double delta = rows ? context.delta(*rows) : context.delta(*replay);
  if (!(delta >= kMinSaving - HalfCent::kSlack)) return {};

  const std::string names = spec.setting();  // the rules' names, joined by ", "
  const std::string hitTally = tally(hits);
  Insight insight;
  insight.id = "again";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You hold positions your own rules wouldn't let you buy");
  // Translator: The placeholders are the names of the trader's rules, wins–losses with their
  // total result (5–3 for $120.00), and an amount of money
  insight.detail = Inflection::inflected(
      "In ^[%lld trade](inflect: true), your rules (%@) blocked a re-buy while you held the token: %@. Selling right "
      "then gives %@ more.",
      {countOf(hits), names, hitTally, Fmt::usd(delta)});
  insight.impactUSD = -delta;
  insight.advice = Advice{
      // Translator: The placeholder is the names of the trader's rules
      L10n("Buy again: exit a position when your rules (%@) block a buy of it.", {names}),
      // Translator: Wins–losses with their total result: 5–3 for $120.00
      L10n("Those trades: %@.", {hitTally}),
      L10n("No holding a position once your rules block buying more of it."),
  };
  insight.replay = context.findingReplay(rows ? &*rows : nullptr, std::move(replay));
  insight.spec = spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
