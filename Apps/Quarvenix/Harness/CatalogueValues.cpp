/*
 * Builds the sample values as plain return values, some from fixed figures and some from the
 * model's published state. No function keeps anything between calls, and those that take the model
 * take it const. The rule builders all go through AdoptedRule::make, and capCheck joins capRule
 * and solanaFacts before it runs PreTrade::check. Moments are in seconds and come from the caller,
 * the published clock or the trips.
 */
#include "Harness/CatalogueValues.h"

#include <QString>

#include <algorithm>

#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Vault/FirewallModel.h"
#include "PreTrade/Check.h"
#include "Vault/FirewallRPC.h"

namespace qx::app::CatalogueValues {

std::string commandQuery(const RuleBook& book, const RuleBook::Choices& choices,
                         const std::vector<AdoptedRule>& adopted) {
  for (const auto& rule : book.rules) {
    // The keeps test comes first, so the state is worked out only for rules that have the figure.
    // A rule named "Cooldown" would give "coold".
    if (!rule.keeps || book.state(rule, choices, adopted) != RuleState::trying) continue;
    // Letters, not bytes: a name that begins with an accented letter is not cut inside it.
    return QString::fromStdString(rule.name).toLower().left(5).toStdString();
  }
  return "stop";
}

Date lastRead(const AppModel& model) {
  const Date now = *publishedOf(model).clock;
  // The standing is asked at the same moment that serves as the fallback, so both answers rest on
  // one clock reading.
  const auto standing = dayOf(model).standing(now);
  return standing ? standing->asOf : now;
}

std::vector<AdoptedRule> sampleRules(Date at) {
  std::vector<AdoptedRule> rules;
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::Cooldown{1'800}}, RuleSpec{RuleSpec::PriceStop{0.15}},
                               RuleSpec{RuleSpec::DailyStop{50}}}) {
    const std::string name = spec.name();
    // The key and name come from the spec itself, so they follow any change to it. 2,592,000
    // seconds is 30 × 86,400.
    rules.push_back(AdoptedRule::make(spec.key(), spec, std::nullopt, name, Advice{name + ": stop.", "", ""},
                                      at - 2'592'000));
  }
  return rules;
}

CashFlow gapFlow(Date now) {
  CashFlow flow;
  flow.network = Network::solana();
  flow.txID = "gap";
  flow.time = now - 1'036'800;
  flow.asset = AssetID{Network::solana(), std::string(AssetID::kNative)};
  flow.qty = 2.4;
  flow.usd = 410;
  // The quantity and dollars stay positive; the kind says that the money went out.
  flow.kind = CashFlow::Kind::unseenOut;
  flow.source = CashSource{};
  flow.removed = false;
  return flow;
}

std::string refusedLine() { return FirewallModel::text(FirewallFailure::refused("Paused")); }

AdoptedRule capRule(Date adoptedAt) {
  // The key and network are written out here, unlike in sampleRules, which takes its key from the
  // spec and sets no network.
  return AdoptedRule::make("solana.mcap", RuleSpec{RuleSpec::CapLimit{100'000}}, Network::solana(), "Market cap",
                           Advice{"Market cap: do not buy.", "", ""}, adoptedAt);
}

AdoptedRule lineRule(Date adoptedAt) {
  return AdoptedRule::make("solana.line", RuleSpec{RuleSpec::LineLimit{1'000}}, Network::solana(), "Place in line",
                           Advice{"Place in line: do not buy.", "", ""}, adoptedAt);
}

TokenFacts solanaFacts(const RoundTrip& trip) {
  TokenFacts facts;
  facts.asset = trip.asset;
  facts.symbol = trip.symbol;
  facts.marketCap = 25'000;
  return facts;
}

PreTradeCheck capCheck(const RoundTrip& trip, std::vector<AdoptedRule> adopted, const std::vector<RoundTrip>& trips,
                       const Calendar& calendar, Date now) {
  // The list is a copy, so the caller's rules stay as they were. The token's 25,000 lies under
  // this rule's 100,000.
  adopted.push_back(capRule(now));
  return PreTrade::check(solanaFacts(trip), adopted, trips, calendar, now, std::nullopt);
}

std::optional<std::pair<YearInReview, Date>> sampleYear(const AppModel& model) {
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  // With a closed trip at hand, the zero that the search starts from is not taken for a date.
  if (!review || !book || book->closed.empty()) return std::nullopt;
  Date last = 0;
  // The opening decides the year: a trip opened on 31 December and closed on 2 January counts for
  // the old year.
  for (const RoundTrip& trip : book->closed) last = std::max(last, trip.openedAt);
  const Calendar calendar = Calendar::current();
  const auto parts = calendar.dayParts(last);
  if (!parts) return std::nullopt;
  const Date now = last + 86'400;
  auto year = YearInReview::make(parts->year, *book, review->insights, *rulesOf(model).adopted, *notesOf(model).notes,
                                 calendar, now);
  if (!year) return std::nullopt;
  return std::pair{*year, now};
}

std::vector<AdoptedRule> sellersRules(const Origin& source, Date now) {
  std::vector<AdoptedRule> rules;
  for (const RuleSpec& spec :
       {RuleSpec{RuleSpec::KnownSeller{2}}, RuleSpec{RuleSpec::SourceMute{source.key(), source.title()}}}) {
    const std::string name = spec.name();
    rules.push_back(AdoptedRule::make(spec.key(), spec, std::nullopt, name, Advice{name + ": stop.", "", ""}, now));
  }
  return rules;
}

std::vector<Seal> sentSeals(std::vector<Seal> seals) {
  // The two writes below need two elements. Seals from the third on keep their state.
  if (seals.size() < 2) return seals;
  seals[0].state = Seal::State::anchored(925'104);
  seals[1].state = Seal::State::pending();
  return seals;
}

}  // namespace qx::app::CatalogueValues
