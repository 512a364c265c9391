/*
 * Gathers the execution card's figures and words its two lines. `local` fills what the rules and
 * past trips can tell, `refine` matches the record again once more is known of the buy, and
 * `recordLine` and `bookLine` turn whatever is present into sentences, skipping most absent
 * figures.
 */
#include "PreTrade/CardLines.h"

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "PreTrade/AllowedSize.h"
#include "PreTrade/Thesis.h"
#include "Records/TokenFacts.h"
#include "Rules/PreTradeLines.h"

namespace qx {
namespace {

/// The size whose exit impact is measured when neither a cap nor a usual size is known.
constexpr double kFallbackImpactSize = 1'000;

std::string joinedSentences(const std::vector<std::string>& sentences) {
  std::string out;
  for (const std::string& sentence : sentences) out += (out.empty() ? "" : " ") + sentence;
  return out;
}

}  // namespace

CardLines CardLines::local(const AssetID& asset, const std::string& symbol, const std::optional<Origin>& origin,
                           const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                           const std::vector<TradePlan>& plans, std::optional<Regime> regime,
                           std::optional<double> drift, const Calendar& calendar, Date now) {
  CardLines lines;
  // Filled before the record match below, which reads it, and kept so that `refine` can match
  // again without the plans.
  for (const Thesis::Stamped& pair : Thesis::stamped(plans, trips)) lines.stampsByTrip[pair.trip.id()] = *pair.plan.thesis;
  TokenFacts token;
  token.asset = asset;
  token.symbol = symbol;
  lines.allowed = PreTrade::allowedSize(rules, token, trips, calendar, now, std::nullopt);
  lines.record = TrackRecord::match(trips, lines.stampsByTrip, origin, std::nullopt, std::nullopt, regime, drift);
  // The cap wins even over a smaller usual size: a cap of 800 with a usual 500 gives 800, no cap
  // gives 500, and neither gives 1,000.
  if (lines.allowed) {
    lines.impactSize = *lines.allowed;
  } else if (const auto usual = PreTrade::usualSize(trips)) {
    lines.impactSize = *usual;
  } else {
    lines.impactSize = kFallbackImpactSize;
  }
  lines.guards = PreTrade::exitGuards(rules, asset.network);
  return lines;
}

void CardLines::refine(const std::vector<RoundTrip>& trips, const std::optional<Origin>& origin,
                       std::optional<ThesisClass> thesis, std::optional<std::int64_t> linked,
                       std::optional<Regime> regime, std::optional<double> drift) {
  this->linked = linked;
  std::optional<bool> seller;
  // Three outcomes: an unknown count leaves `seller` none, 0 makes it false and 3 makes it true,
  // so "not known yet" is never matched as "not linked".
  if (linked) seller = *linked > 0;
  record = TrackRecord::match(trips, stampsByTrip, origin, thesis, seller, regime, drift);
}

std::string CardLines::recordLine() const {
  std::vector<std::string> sentences;
  sentences.push_back(record ? record->line() : L10n("Fewer than 5 trades like this one."));
  if (linked && *linked > 0) sentences.push_back(L10n("Its maker is linked to %lld of your losses.", {*linked}));
  // `exitImpact` must have been measured for the current `impactSize`, since the sentence quotes
  // both together.
  if (exitImpact)
    sentences.push_back(L10n("A %@ sell gives up %@ in the pool.", {Fmt::usd(impactSize), Fmt::pct(*exitImpact)}));
  return joinedSentences(sentences);
}

std::string CardLines::bookLine() const {
  std::vector<std::string> sentences;
  if (allowed) sentences.push_back(L10n("Max size right now: %@.", {Fmt::usd(*allowed)}));
  if (!guards.empty()) {
    std::string phrases;
    for (const std::string& guard : guards) phrases += (phrases.empty() ? "" : " \u00B7 ") + guard;
    sentences.push_back(L10n("When it fills: %@.", {phrases}));
  }
  // `betsAfter` is shown just beside `betsNow`; alone it adds no sentence.
  if (betsNow) {
    sentences.push_back(betsAfter ? L10n("Separate bets: %.1f now, %.1f after.", {*betsNow, *betsAfter})
                                  : L10n("Separate bets now: %.1f.", {*betsNow}));
  }
  // Reached when cap, guards and `betsNow` are all absent; a known `betsNow` is enough to replace
  // this sentence.
  if (sentences.empty()) return L10n("None of your active rules limit this buy.");
  return joinedSentences(sentences);
}

}  // namespace qx
