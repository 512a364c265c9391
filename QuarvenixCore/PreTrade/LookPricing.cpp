/*
 * Sorts looks into picks, passes, those too young to price and those without usable prices, then
 * compares picks with passes. The trader's closed trips supply a typical hold per network, which
 * sets how long each look is followed, and a median fee rate, which is taken off each return.
 * Returns come from measure, which reads prices through priceAt. Picks and passes are then matched
 * by day and market-cap band, so that the edge compares looks made under similar conditions.
 */
#include "PreTrade/LookPricing.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Foundation/Stats.h"
#include "Rules/TripSets.h"

namespace qx::LookPricing {

namespace {

constexpr double kLookDefaultWindow = 3'630;
constexpr double kWindowMargin = 30;
constexpr double kWindowCap = 86'400;
constexpr double kPickLead = 60;
// Equal to kWindowMargin on purpose of the arithmetic in run: the window less this delay is the
// typical hold again, so a 600 second hold gives a 630 second window measured over 600. The two
// must change together.
constexpr double kEntryDelay = 30;
constexpr double kFirstSampleTolerance = 300;
constexpr std::size_t kInsideSamples = 4;
// Ascending lower bounds, each inclusive: a cap of 30,000 is band 1, 250,000 is band 2, and
// anything under 30,000 is band 0.
constexpr double kCapThresholds[] = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};
constexpr std::int64_t kEdgeDraws = 1'000;
/// The four bytes of "Pass" read as one big-endian number.
constexpr std::uint64_t kEdgeSeed = 1'348'563'827;
constexpr double kEdgeLevel = 0.9;

std::optional<double> lookMedian(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  return Stats::quantileOne(values, 0.5);
}

/// −1 without a cap, else how many thresholds the cap is at or above.
int capBand(const std::optional<double>& cap) {
  if (!cap) return -1;
  int band = 0;
  for (double threshold : kCapThresholds)
    if (*cap >= threshold) ++band;
  return band;
}

}  // namespace

std::map<std::string, double> holds(const std::vector<RoundTrip>& trips) {
  std::map<std::string, std::vector<double>> byNetwork;
  for (const RoundTrip& trip : TripSets::countedClosedSorted(trips))
    if (trip.closedAt) byNetwork[trip.asset.network.id()].push_back(*trip.closedAt - trip.openedAt);
  std::map<std::string, double> out;
  for (auto& [network, times] : byNetwork)
    if (const auto median = lookMedian(times)) out[network] = *median;
  return out;
}

double window(const Network& network, const std::map<std::string, double>& holds) {
  const auto found = holds.find(network.id());
  return found == holds.end() ? kLookDefaultWindow : std::min(found->second + kWindowMargin, kWindowCap);
}

std::map<std::string, double> stops(const std::vector<AdoptedRule>& adopted, const std::vector<Insight>& insights) {
  std::map<std::string, double> out;
  for (const Insight& insight : insights) {
    if (!insight.spec || !insight.network) continue;
    // A later insight for the same network replaces an earlier one, and the adopted rules must
    // come second for theirs to win.
    if (const auto* stop = insight.spec->as<RuleSpec::PriceStop>()) out[insight.network->id()] = stop->stop;
  }
  for (const AdoptedRule& rule : adopted) {
    if (!rule.network) continue;
    if (const auto* stop = rule.spec.as<RuleSpec::PriceStop>()) out[rule.network->id()] = stop->stop;
  }
  return out;
}

// Needs samples in ascending time, since the first one at or after the time is taken as the
// right-hand neighbour.
std::optional<double> priceAt(const std::vector<PricePath::Sample>& samples, Date time) {
  const auto at = std::find_if(samples.begin(), samples.end(), [&](const PricePath::Sample& s) { return s.time >= time; });
  if (at == samples.end()) return std::nullopt;
  if (at->time == time) return at->price;
  if (at != samples.begin()) {
    const auto& before = *(at - 1);
    // The divisor is above zero, because the earlier sample lies strictly before the time and this
    // one strictly after. Prices 10 at second 100 and 14 at second 200 give 12 at second 150.
    return before.price + (time - before.time) * (at->price - before.price) / (at->time - before.time);
  }
  if (at->time - time < kFirstSampleTolerance) return at->price;
  return std::nullopt;
}

std::optional<double> measure(const std::vector<PricePath::Sample>& samples, Date start, double span,
                              std::optional<double> stop) {
  if (!(span > 0)) return std::nullopt;
  const Date end = start + span;
  std::vector<const PricePath::Sample*> inside;
  // Samples exactly at the start or end don't count towards the four, though priceAt may still use
  // them for entry and exit.
  for (const auto& sample : samples)
    if (sample.time > start && sample.time < end) inside.push_back(&sample);
  if (inside.size() < kInsideSamples) return std::nullopt;
  const auto entry = priceAt(samples, start);
  if (!entry || !(*entry > 0)) return std::nullopt;
  const auto exit = priceAt(samples, end);
  // The exit is required even if the stop would be hit first, so a series that ends before the
  // span does gives no return.
  if (!exit) return std::nullopt;
  Date previous = start;
  for (const auto* sample : inside) {
    // The gaps checked include those from the start to the first inside sample and from the last
    // one to the end. With a span of 3,600 seconds, a gap of more than 1,200 gives none.
    if (sample->time - previous > span / 3) return std::nullopt;
    previous = sample->time;
  }
  if (end - previous > span / 3) return std::nullopt;
  if (stop) {
    const double line = (1 - *stop) * *entry;
    // A stopped position returns the price of the sample that crossed the line, not the line
    // itself: entry 10 with a stop of 0.2 sets the line at 8, and a first sample of 7.5 returns
    // -0.25.
    for (const auto* sample : inside)
      if (sample->price <= line) return sample->price / *entry - 1;
  }
  return *exit / *entry - 1;
}

PassBook run(const std::vector<Look>& looks, const std::vector<RoundTrip>& trips,
             const std::vector<AdoptedRule>& adopted, const std::map<std::string, double>& stops,
             const Samples& samples, const Calendar& calendar, Date now) {
  PassBook book;
  book.looks = static_cast<std::int64_t>(looks.size());
  // 1.–3. The trader's typical holds, fee rate and size.
  const auto typical = holds(trips);
  const auto counted = TripSets::countedClosedSorted(trips);
  std::vector<double> feeRates;
  std::vector<double> invested;
  for (const RoundTrip& trip : counted) {
    // A trip with nothing invested is kept out of the fee rates, where it would divide by zero,
    // but still counts in the median size.
    if (trip.invested > 0) feeRates.push_back(trip.feeUSD / trip.invested);
    invested.push_back(trip.invested);
  }
  const double feeRate = lookMedian(feeRates).value_or(0);
  book.size = lookMedian(invested);
  // 4. Every buy's time by token.
  std::unordered_map<std::string, std::vector<Date>> buys;
  // Takes in every trip given, not just the counted closed ones, so a position still open also
  // makes its look a pick.
  for (const RoundTrip& trip : trips) buys[trip.asset.savedKey()].push_back(trip.openedAt);

  // 5. Each look.
  for (const Look& look : looks) {
    const double w = window(look.asset.network, typical);
    // Both periods must be over: until pickWindow ends a pass could still become a pick, and until
    // the window ends its prices are incomplete. A 630 second window therefore still waits 3,600
    // seconds.
    if (now - look.at < std::max(w, pickWindow)) {
      ++book.waiting;
      continue;
    }
    bool picked = false;
    if (const auto found = buys.find(look.asset.savedKey()); found != buys.end()) {
      // Both ends are inclusive, and a buy up to 60 seconds before the look counts too.
      picked = std::any_of(found->second.begin(), found->second.end(),
                           [&](Date at) { return at >= look.at - kPickLead && at <= look.at + pickWindow; });
    }
    std::optional<double> stop;
    if (const auto found = stops.find(look.asset.network.id()); found != stops.end()) stop = found->second;
    // Samples are fetched for the whole window from the look, while the position starts 30 seconds
    // in and ends with the window.
    const auto ret = measure(samples(look, w), look.at + kEntryDelay, w - kEntryDelay, stop);
    if (!ret) {
      ++book.unpriced;
      continue;
    }
    (picked ? book.picks : book.passes).push_back(PricedLook{look, picked, *ret - feeRate});
  }

  // 6.–7. Strata by day and market-cap band: passes on one side, picks on the other.
  std::map<Date, std::map<int, std::pair<std::vector<double>, std::vector<double>>>> strata;
  for (const PricedLook& pass : book.passes)
    strata[calendar.startOfDay(pass.look.at)][capBand(pass.look.capAtLook)].first.push_back(pass.ret);
  for (const PricedLook& pick : book.picks)
    strata[calendar.startOfDay(pick.look.at)][capBand(pick.look.capAtLook)].second.push_back(pick.ret);
  for (const auto& [day, bands] : strata) {
    // A day counts only if a single band holds both a pass and a pick; a pass in band 1 and a pick
    // in band 2 do not make one.
    const bool both = std::any_of(bands.begin(), bands.end(),
                                  [](const auto& band) { return !band.second.first.empty() && !band.second.second.empty(); });
    if (both) ++book.days;
  }
  // 8. The edge, once there is enough to compare.
  if (book.picks.size() >= PassBook::minPicks && book.passes.size() >= PassBook::minPasses &&
      book.days >= PassBook::minDays) {
    std::vector<std::vector<Stats::MatchedPair>> groups;
    for (const auto& [day, bands] : strata) {
      std::vector<Stats::MatchedPair>& cells = groups.emplace_back();
      for (const auto& [band, cell] : bands) cells.push_back(cell);
    }
    book.edge = Stats::bootstrapMatched(groups, kEdgeDraws, kEdgeSeed, kEdgeLevel);
    // The means keep the order of the cells, passes first and picks second, and are stored only
    // alongside an edge.
    if (const auto means = Stats::matchedMeans(groups); means && book.edge)
      book.matched = PassBook::Matched{.bought = means->second, .passed = means->first};
  }
  // 9. The passes each adopted rule said no to.
  std::set<std::string> ids;
  // Only rules adopted now are credited; ids a look carries from other rules are ignored.
  for (const AdoptedRule& rule : adopted) ids.insert(rule.id);
  for (const PricedLook& pass : book.passes)
    for (const std::string& id : pass.look.ruleSaidNo)
      if (ids.contains(id)) book.freeTests[id].push_back(pass);
  return book;
}

std::vector<Look> running(const std::vector<Look>& looks, const std::map<std::string, double>& holds, Date now,
                          std::size_t limit) {
  std::vector<Look> out;
  // A look dated after now is left out, unlike in LookBook::all. Sorting comes before the cut to
  // the limit, so the oldest looks are the ones dropped.
  for (const Look& look : looks)
    if (look.at <= now && now - look.at < window(look.asset.network, holds)) out.push_back(look);
  std::stable_sort(out.begin(), out.end(), [](const Look& a, const Look& b) { return a.at > b.at; });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace qx::LookPricing
