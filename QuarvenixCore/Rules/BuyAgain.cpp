#include "Rules/BuyAgain.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Prefetch.h"
#include "Records/PoolSwap.h"
#include "Records/PoolTape.h"
#include "Rules/PreTradeLines.h"

namespace qx::BuyAgain {
namespace {

/// 0001-01-01 00:00 UTC: adopted before any trade, so no rule of a buy-again setting is new
/// at any moment the walk looks at.
constexpr Date kDistantPast = -62'135'596'800.0;

/// How long a trade is held before the rules are asked about it: a fresh buy is not sold on
/// the facts it was bought on.
constexpr double kSettleSeconds = 60;

/// How long after the entry the price a week before is still taken from the run-up
/// recorded at entry.
constexpr double kWeekAgoWindow = 86'400;

/// The rule's line when it refuses a buy of the token now.
///
/// The full pre-trade check lives above the standings, which sit above this folder. The
/// rules asked here are token-entry rules (`RuleSpec::isTokenEntry`), whose lines the rule
/// language gives alone (`PreTrade::factLine`), with no trips and no manual stop. The check
/// keeps the rules of the token's network in their order and sorts its lines stably by
/// state, so its `no` lines are these refusals in rule order. (A kind that is judged by its
/// standing, which `factLine` leaves to the check, never says `no` to a buy of no stated
/// size, so a buy-again setting holding one loses nothing here.) Callers pass rules that
/// apply on the token's network. The walk over a trade's prices asks the same of
/// `PreTrade::refuses`, which decides without writing the sentences.
std::optional<PreTradeCheck::Line> refusal(const AdoptedRule& rule, const TokenFacts& facts, const std::string& token,
                                           Date now, const Calendar& calendar) {
  std::optional<PreTradeCheck::Line> line = PreTrade::factLine(rule, now, calendar, {}, std::nullopt, facts, token);
  if (!line || line->state.kind != PreTradeCheck::State::Case::no) return std::nullopt;
  return line;
}

}  // namespace

std::vector<AdoptedRule> rules(const std::vector<AdoptedRule>& adopted, const Network& network) {
  std::vector<AdoptedRule> out;
  for (const AdoptedRule& rule : adopted)
    if (rule.spec.isTokenEntry() && (!rule.network || rule.network->id() == network.id())) out.push_back(rule);
  return out;
}

std::vector<AdoptedRule> adopted(const std::vector<RuleSpec>& rules) {
  std::vector<AdoptedRule> out;
  out.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i)
    out.push_back(AdoptedRule::make("again." + std::to_string(i), rules[i], std::nullopt, rules[i].name(), Advice{},
                                    kDistantPast));
  return out;
}

std::vector<PreTradeCheck::Line> check(const RoundTrip& trip, const TokenFacts& facts,
                                       const std::vector<AdoptedRule>& adopted, Date now, const Calendar& calendar) {
  if (trip.isClosed()) return {};
  const std::string token = PreTrade::tokenName(facts);
  std::vector<PreTradeCheck::Line> out;
  for (const AdoptedRule& rule : rules(adopted, trip.asset.network))
    if (auto line = refusal(rule, facts, token, now, calendar)) out.push_back(std::move(*line));
  return out;
}

namespace {

/// What of the token's facts a set of rules tells apart, so that the walk works out no fact
/// at each sample that no rule reads. Only a line limit or a written rule reads the place in
/// line; line limits alone only ask whether it reaches their limits, and once it reaches the
/// least of them the walk stops there, so a count capped at that limit decides the same.
/// Counting the tape's swaps up to every sample is the walk's dearest part.
struct Sight {
  bool reads = true;
  /// The least line limit, when line limits are the only rules that read the place.
  std::optional<std::int64_t> least;
  /// Which of the token's other facts a rule may read: its name (asset and symbol), its
  /// market cap, its price a week before. The four kinds `PreTrade::refuses` decides by their
  /// figures alone read only their own; any other kind may read any.
  bool names = true;
  bool caps = true;
  bool runUps = true;
};

Sight sightOf(const std::vector<AdoptedRule>& adopted) {
  Sight sight{false, std::nullopt, false, false, false};
  for (const AdoptedRule& rule : adopted) {
    const RuleSpec& spec = rule.spec;
    if (spec.as<RuleSpec::CapLimit>()) {
      sight.caps = true;
    } else if (spec.as<RuleSpec::EntryFilter>()) {
      sight.runUps = true;
    } else if (!spec.as<RuleSpec::TokenAge>() && !spec.as<RuleSpec::LineLimit>()) {
      sight.names = sight.caps = sight.runUps = true;
    }
  }
  for (const AdoptedRule& rule : adopted) {
    if (rule.spec.as<RuleProgram>()) return {};
    if (const auto* limit = rule.spec.as<RuleSpec::LineLimit>()) {
      // A limit that sits out its test's off days may leave a larger one to refuse.
      if (rule.experiment) return {true, std::nullopt, sight.names, sight.caps, sight.runUps};
      sight.reads = true;
      sight.least = sight.least ? std::min(*sight.least, limit->max) : limit->max;
    }
  }
  return sight;
}

/// Whether the walk over a trip that tracks its place in line reads the trip's tape: not
/// when the place at entry already reaches the least line limit.
bool readsTape(const RoundTrip& trip, const Sight& sight) {
  return sight.reads && trip.lineAtEntry && trip.tape && !(sight.least && *trip.lineAtEntry >= *sight.least);
}

/// The token's facts along a held trip's path: those that do not change while it is held
/// set once, those that follow the price rewritten at each sample, so that a walk over a
/// path builds the token's facts once rather than at every sample.
class HeldToken {
 public:
  explicit HeldToken(const RoundTrip& trip, const Sight& sight = {})
      : trip_(trip), tracksLine_(sight.reads && trip.lineAtEntry && trip.tape), tracksCap_(sight.caps),
        tracksRunUp_(sight.runUps) {
    if (sight.names) {
      facts_.asset = trip.asset;
      // A trip without a symbol leaves the name to the asset, as a token reader would.
      if (!trip.symbol.empty()) facts_.symbol = trip.symbol;
    }
    if (trip.tokenAgeAtEntry) facts_.firstTraded = trip.openedAt - *trip.tokenAgeAtEntry;
    if (!tracksLine_) return;
    if (!readsTape(trip, sight)) {
      // The place at entry already reaches the least limit, so a count capped there is the
      // place at entry at every sample: neither the tape nor the entry's place in it is read.
      reach_ = 0;
      return;
    }
    const std::size_t swaps = trip.tape->swaps.size();
    if (sight.least && *trip.lineAtEntry + static_cast<std::int64_t>(swaps) < *sight.least) {
      // Even every swap on the tape would not bring the place to the least limit, so no rule
      // can tell it from the place at entry: the tape is left unread.
      reach_ = 0;
      return;
    }
    swapsByEntry_ = swapsBy(trip.openedAt);
    if (sight.least) {
      // Past `least` every reading rule refuses, so the count needs no more swaps than reach it.
      const std::int64_t reach = std::max<std::int64_t>(0, *sight.least - *trip.lineAtEntry);
      reach_ = std::min(swaps - swapsByEntry_, static_cast<std::size_t>(reach));
    }
  }

  /// The facts at sample `index` of `path`.
  const TokenFacts& at(std::size_t index, const PricePath& path) {
    const double p0 = path.samples.front().price;
    const auto& [t, p] = path.samples[index];
    facts_.price = p;
    facts_.weekAgo.reset();
    if (tracksRunUp_ && trip_.runUpBeforeEntry && *trip_.runUpBeforeEntry > -1 && t - trip_.openedAt <= kWeekAgoWindow)
      facts_.weekAgo = p0 / (1 + *trip_.runUpBeforeEntry);
    facts_.marketCap.reset();
    if (tracksCap_ && trip_.marketCapAtEntry) facts_.marketCap = *trip_.marketCapAtEntry * (p0 > 0 ? p / p0 : 1);
    facts_.line.reset();
    if (tracksLine_) {
      // The swaps after the entry up to the sample joined the line ahead of a buy made then;
      // none are counted where no more are needed.
      std::int64_t joined = 0;
      if (!reach_ || *reach_ > 0) {
        const std::size_t by = reach_ ? swapsBy(t, swapsByEntry_, *reach_) : swapsBy(t);
        joined = by > swapsByEntry_ ? static_cast<std::int64_t>(by - swapsByEntry_) : 0;
      }
      facts_.line = LineInfo{*trip_.lineAtEntry + joined, trip_.lineAtLeast, std::nullopt};
    }
    return facts_;
  }

 private:
  /// How many of the tape's swaps, which are in time order, came at or before `time`.
  std::size_t swapsBy(Date time) const { return swapsBy(time, 0, trip_.tape->swaps.size()); }

  /// The same when the first `from` swaps came by `time`, counting no more than `count` after
  /// them. A search of the few swaps after the entry stays in cache along the walk, where one
  /// of the whole tape would not.
  std::size_t swapsBy(Date time, std::size_t from, std::size_t count) const {
    const auto first = trip_.tape->swaps.begin() + static_cast<std::ptrdiff_t>(from);
    const auto found = std::partition_point(first, first + static_cast<std::ptrdiff_t>(count),
                                            [time](const auto& swap) { return swap.time <= time; });
    return from + static_cast<std::size_t>(found - first);
  }

  const RoundTrip& trip_;
  bool tracksLine_;
  bool tracksCap_;
  bool tracksRunUp_;
  TokenFacts facts_;
  std::size_t swapsByEntry_ = 0;
  std::optional<std::size_t> reach_;
};

}  // namespace

TokenFacts factsAt(std::size_t index, const PricePath& path, const RoundTrip& trip) {
  HeldToken held(trip);
  return held.at(index, path);
}

std::optional<Replay::Effect> violations(const RoundTrip& trip, const std::vector<RuleSpec>& rules,
                                         const Calendar& calendar) {
  if (rules.empty()) return std::nullopt;
  return violationsOf(trip, adopted(rules), calendar);
}

namespace {

/// `violationsOf` with the rules' sight worked out by the caller.
std::optional<Replay::Effect> walk(const RoundTrip& trip, const std::vector<AdoptedRule>& adopted,
                                   const Calendar& calendar, const Sight& sight) {
  if (!trip.closedAt || !trip.path || trip.basisFromTransfer || adopted.empty()) return std::nullopt;
  const PricePath& path = *trip.path;
  const Date close = *trip.closedAt;
  HeldToken held(trip, sight);
  // The token only ages along the walk (its first trade is the trip's, the samples ascend):
  // an age rule outside any test that lets it through at one sample lets it through at
  // every later one, so it is asked no more. Each rule's standing, kept only when one of
  // the rules is such a rule.
  enum Standing : char { asked, agesOnly, through };
  std::vector<Standing> standing;
  if (std::ranges::any_of(adopted, [](const AdoptedRule& rule) {
        return !rule.experiment && rule.spec.as<RuleSpec::TokenAge>();
      })) {
    standing.reserve(adopted.size());
    for (const AdoptedRule& rule : adopted)
      standing.push_back(!rule.experiment && rule.spec.as<RuleSpec::TokenAge>() ? agesOnly : asked);
  }
  Date last = 0;
  for (std::size_t i = 0; i < path.samples.size() && i < path.returns.size(); ++i) {
    const Date time = path.samples[i].time;
    if (time <= trip.openedAt + kSettleSeconds) continue;
    if (time >= close) return std::nullopt;
    const TokenFacts& facts = held.at(i, path);
    if (standing.empty()) {
      if (std::ranges::any_of(adopted,
                              [&](const AdoptedRule& rule) { return PreTrade::refuses(rule, time, calendar, facts); }))
        return Replay::ExitAt{path.returns[i], time};
      continue;
    }
    // Samples out of order (a damaged record) ask every rule again.
    if (time < last)
      for (Standing& rule : standing) rule = rule == through ? agesOnly : rule;
    last = time;
    for (std::size_t r = 0; r < adopted.size(); ++r) {
      if (standing[r] == through) continue;
      if (PreTrade::refuses(adopted[r], time, calendar, facts)) return Replay::ExitAt{path.returns[i], time};
      if (standing[r] == agesOnly) standing[r] = through;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Replay::Effect> violationsOf(const RoundTrip& trip, const std::vector<AdoptedRule>& adopted,
                                           const Calendar& calendar) {
  return walk(trip, adopted, calendar, sightOf(adopted));
}

namespace {

/// How far ahead of the trip being walked each of its parts is fetched: the trip itself
/// first, then what it points at, then the first samples and swaps read of those, each
/// stage reading only pointers an earlier stage brought in.
constexpr std::size_t kTripAhead = 8;
constexpr std::size_t kPartsAhead = 4;
constexpr std::size_t kDataAhead = 2;

void fetchTrip(const RoundTrip& trip) { prefetchBytes(&trip, sizeof(RoundTrip)); }

void fetchParts(const RoundTrip& trip, const Sight& sight) {
  if (trip.path) __builtin_prefetch(&*trip.path);
  if (readsTape(trip, sight)) __builtin_prefetch(&*trip.tape);
}

void fetchData(const RoundTrip& trip, const Sight& sight) {
  if (trip.path) {
    __builtin_prefetch(trip.path->samples.data());
    __builtin_prefetch(trip.path->returns.data());
  }
  // The swaps a search for the entry reads first.
  if (readsTape(trip, sight) && !trip.tape->swaps.empty()) {
    const std::vector<PoolSwap>& swaps = trip.tape->swaps;
    __builtin_prefetch(swaps.data() + swaps.size() / 2);
    __builtin_prefetch(swaps.data() + swaps.size() / 4);
  }
}

}  // namespace

RuleHits hitsOf(TripView trips, const std::vector<AdoptedRule>& adopted, const Calendar& calendar) {
  RuleHits out;
  const Sight sight = sightOf(adopted);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (i + kTripAhead < trips.size()) fetchTrip(trips[i + kTripAhead]);
    if (i + kPartsAhead < trips.size()) fetchParts(trips[i + kPartsAhead], sight);
    if (i + kDataAhead < trips.size()) fetchData(trips[i + kDataAhead], sight);
    if (std::optional<Replay::Effect> effect = walk(trips[i], adopted, calendar, sight))
      out.emplace_back(&trips[i], *effect);
  }
  return out;
}

}  // namespace qx::BuyAgain
