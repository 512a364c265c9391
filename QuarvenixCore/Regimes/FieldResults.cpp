/*
 * Compares a trader's own trips of each question type with made-up trips built from the field's
 * entries, judging both by the same exit rules. Each entry is bought at the trader's typical size,
 * and both sides become returns per unit of cost. These are reduced to two spreads and a
 * bootstrapped gap between their means. Questions are handled independently and in file order, and
 * one without returns on both sides gives no result.
 */
#include "Regimes/FieldResults.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/RuleChecker.h"

namespace qx::Field {
namespace {

// This list decides which adopted rules take part in the comparison. A new kind of exit rule has
// no influence here until it is added.
bool isExitKind(RuleSpec::Case kind) {
  return kind == RuleSpec::Case::timeStop || kind == RuleSpec::Case::priceStop ||
         kind == RuleSpec::Case::takeProfit || kind == RuleSpec::Case::trailingStop;
}

/// The trip's result under the exit rules, as a fraction of its cost.
std::optional<double> exitReturn(const RoundTrip& trip, const std::vector<AdoptedRule>& rules, const Calendar& calendar,
                                 Date now) {
  // The cost is the divisor at the end; the negated test turns away NaN as well as 0 and negative
  // costs.
  if (!(trip.costOfSold > 0)) return std::nullopt;
  std::vector<Replay::Effect> effects;
  // The checker takes a list of trips. Passing this trip alone keeps the trader's other trades out
  // of its judgement.
  const std::vector<RoundTrip> alone{trip};
  for (const auto& rule : rules) {
    // Effects of all rules are collected first and handed to the replay together, so it settles
    // the outcome once per trip. Violations without an effect change nothing.
    for (const auto& [judged, effect] : RuleChecker::violations(rule.spec, alone, calendar, now)) {
      if (effect) effects.push_back(*effect);
    }
  }
  return ReplayResults::outcome(trip, effects) / trip.costOfSold;
}

}  // namespace

std::vector<AdoptedRule> exits(const std::vector<AdoptedRule>& adopted, const std::optional<Network>& network) {
  std::vector<AdoptedRule> out;
  for (const auto& rule : adopted) {
    if (!isExitKind(rule.spec.kind())) continue;
    // A rule that names a network is left out when no network is given; a rule that names none
    // passes either way.
    if (rule.network && (!network || *rule.network != *network)) continue;
    out.push_back(rule);
  }
  return out;
}

std::optional<RoundTrip> blindTrip(const Entry& entry, double size, const Network& network, double horizon) {
  // 1. The points that can be read, in stored order.
  std::vector<const std::vector<double>*> valid;
  // An unreadable point is skipped without giving up the entry. The list holds pointers into the
  // entry, which outlives it here.
  for (const auto& point : entry.points) {
    if (point.size() != 2 || !std::isfinite(point[0]) || !std::isfinite(point[1])) continue;
    if (point[1] > 0 && point[0] <= horizon) valid.push_back(&point);
  }
  if (valid.size() < 2) return std::nullopt;
  // 2–3. The samples, flat from the last point to the horizon, and their moves.
  std::vector<PricePath::Sample> samples;
  for (const auto* point : valid) samples.push_back(PricePath::Sample{entry.at + (*point)[0], (*point)[1]});
  // With a horizon of 3600 and a last point at 3000 priced 2, a sample at 3600 priced 2 is added.
  // A last point exactly at the horizon adds none.
  if (horizon > (*valid.back())[0]) samples.push_back(PricePath::Sample{entry.at + horizon, (*valid.back())[1]});
  const double first = (*valid.front())[1];
  std::vector<double> moves;
  moves.reserve(samples.size());
  // Moves are relative to the first usable price: prices 2, 3 and 1 give 0, 0.5 and -0.5.
  for (const auto& sample : samples) moves.push_back(sample.price / first - 1);
  // 4.
  RoundTrip trip;
  trip.asset = AssetID::token(network, entry.token);
  trip.openedAt = entry.at;
  trip.closedAt = entry.at + horizon;
  trip.invested = size;
  trip.costOfSold = size;
  // A size of 100 and a final move of -0.5 give proceeds of 50. This has to be read before the
  // moves are handed to the path below.
  trip.proceeds = size * (1 + moves.back());
  trip.peak = 1;
  trip.path = PricePath::fromSamples(std::move(samples), std::move(moves));
  return trip;
}

std::optional<Spread> spread(const std::vector<double>& returns, const std::string& key) {
  if (returns.empty()) return std::nullopt;
  // The helper ranges the difference of two means. Resampling a single 0 gives 0 every time, so
  // the result is the range of the first mean alone.
  const std::vector<double> zero{0};
  const auto range = Stats::bootstrapMeanDifference(returns, zero, resultDraws, fnv1aHash(key), resultLevel);
  if (!range) return std::nullopt;
  double sum = 0;
  for (double value : returns) sum += value;
  return Spread{static_cast<std::int64_t>(returns.size()), sum / static_cast<double>(returns.size()), range->low,
                range->high};
}

std::vector<Result> results(const File& file, const std::vector<RoundTrip>& trips, const std::vector<TypeStats>& types,
                            const std::vector<AdoptedRule>& adopted, const Calendar& calendar, Date now) {
  std::vector<Result> out;
  for (const Ask& ask : file.asks) {
    // 1.
    const auto stats = std::find_if(types.begin(), types.end(), [&](const TypeStats& s) { return s.id() == ask.type; });
    // The type's statistics hold the trip ids, so without them no own trips can be picked.
    if (stats == types.end()) continue;
    // 2. Closed by a sale, with a cost, at most 5 % of the peak unmatched: the scored trips.
    std::vector<const RoundTrip*> own;
    for (const auto& trip : trips) {
      if (trip.isScored() && stats->ids.contains(trip.id())) own.push_back(&trip);
    }
    if (own.empty()) continue;
    // 3.
    const Network network = own.front()->asset.network;
    // The first own trip's network stands for the whole question: it selects the rules and is also
    // the network of the made-up trips.
    const auto rules = exits(adopted, network);
    // 4. The upper median of the own investments.
    std::vector<double> invested;
    for (const RoundTrip* trip : own) invested.push_back(trip->invested);
    std::sort(invested.begin(), invested.end());
    // Investments of 50, 100, 200 and 400 give index 2, so 200. The list cannot be empty, because
    // questions without own trips were skipped above.
    const double size = invested[invested.size() / 2];
    // 5.
    std::vector<double> blind;
    if (const auto stored = file.entries.find(ask.type); stored != file.entries.end()) {
      for (const Entry& entry : stored->second) {
        const auto trip = blindTrip(entry, size, network, ask.horizon);
        if (!trip) continue;
        // An entry that yields no return is left out of the sample and does not count as 0.
        if (const auto value = exitReturn(*trip, rules, calendar, now)) blind.push_back(*value);
      }
    }
    // 6.
    std::vector<double> mine;
    for (const RoundTrip* trip : own) {
      if (const auto value = exitReturn(*trip, rules, calendar, now)) mine.push_back(*value);
    }
    // 7.
    const auto blindSpread = spread(blind, "field.blind." + ask.type);
    // The prefixes differ so that the own, blind and gap draws are each seeded from their own
    // text.
    const auto ownSpread = spread(mine, "field.own." + ask.type);
    if (!blindSpread || !ownSpread) continue;
    // 8.
    const auto range = Stats::bootstrapMeanDifference(mine, blind, resultDraws, fnv1aHash("field.gap." + ask.type),
                                                      resultLevel);
    std::optional<Estimate> gap;
    // The centre is the plain difference of the means and the bootstrap supplies only the ends.
    // Means of 0.10 own and 0.04 blind give 0.06, so a positive gap favours the trader. Without a
    // range the result still goes out, with no gap.
    if (range) gap = Estimate(ownSpread->mean - blindSpread->mean, range->low, range->high, 0, false);
    // 9.
    Result result;
    result.type = ask.type;
    result.letter = ask.letter;
    result.text = ask.text;
    result.blind = *blindSpread;
    result.own = *ownSpread;
    result.gap = gap;
    result.dropped = ask.dropped;
    result.horizon = ask.horizon;
    for (const auto& rule : rules) result.exits.push_back(rule.name);
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace qx::Field
