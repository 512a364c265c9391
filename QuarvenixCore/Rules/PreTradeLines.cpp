/*
 * Turns one adopted rule into the line a pre-trade check shows for a buy: a state, a sentence and
 * sometimes a measure. `factLine` is the way in: it answers off days first, returns none for rules
 * judged by their standing, and sends the rest to `writtenLine` or to `kindLine`, which picks one
 * small function per rule kind. `refuses` shares the token-entry functions but asks them for the
 * case alone. A written rule that amounts to an exit goes back through `factLine` as its built-in
 * form. The moment comes in as `now`, while the drift line also takes its value from the readings
 * `FactBook` offers.
 */
#include "Rules/PreTradeLines.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Moment.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"
#include "Rules/FactBook.h"
#include "Rules/RotationLinks.h"
#include "Rules/RuleEvaluation.h"
#include "Rules/TripSets.h"

namespace qx::PreTrade {
namespace {
// Named inside the anonymous namespace: the core compiles in unity batches, where file-local
// names must not meet another file's.
namespace rule_line_parts {

using State = PreTradeCheck::State;
using Case = PreTradeCheck::State::Case;
using Line = PreTradeCheck::Line;

/// What a kind says before the frame puts the rule in: a state, a sentence and a measure.
struct Said {
  State state{};
  std::string text{};
  std::optional<PreTradeMeasure> measure{};
};

// For lines that carry no measure. A wait also needs its end time, so `tokenWaitLine` builds its
// `Said` by hand with `State::wait`.
Said said(Case kind, std::string text) { return {State::of(kind), std::move(text), std::nullopt}; }


// --- The token and the size of the buy ---------------------------------------------------------

/// How the token-entry lines answer: with their sentences (`Wording`), or with the case
/// alone (`Deciding`). A walk that only asks whether the rules refuse a buy, at every sample
/// of a trade's prices, skips the formatting, which costs far more than the decision, and
/// the line it would be written on.
struct Wording {
  template <typename Words>
  Said operator()(Case kind, Words&& words, std::optional<PreTradeMeasure> measure = std::nullopt) const {
    // `words` is called right here, once, before the caller returns. The lambdas passed in capture
    // by reference, so they must not be kept for later.
    return {State::of(kind), std::string(words()), measure};
  }
};

struct Deciding {
  template <typename Words>
  Case operator()(Case kind, Words&&, std::optional<PreTradeMeasure> = std::nullopt) const {
    // The sentence lambda is dropped without being called, so nothing it captures is read. That is
    // why `refuses` can hand these lines an empty token name.
    return kind;
  }
};

// The return type follows `say`: a `Said` with `Wording`, a bare `Case` with `Deciding`. Every
// return in these four templates has to go through `say`, since a mix of the two types would not
// compile.
template <typename Say = Wording>
auto tokenAgeLine(const RuleSpec::TokenAge& kind, const TokenFacts& facts, const std::string& token, Date now,
                  Say say = {}) {
  if (!facts.firstTraded) return say(Case::unknown, [&] { return L10n("Can't find the start date for %@.", {token}); });
  // A first trade stamped later than `now` would give a negative age; it counts as age zero
  // instead, so a minimum above zero still refuses the token.
  const double age = std::max(0.0, now - *facts.firstTraded);
  // Value first, limit second. It is made before the comparison so that the refusal and the pass
  // both carry it; the unknown answer above has no value to measure.
  const PreTradeMeasure measure{age, kind.minAge};
  // The minimum itself passes: with a `minAge` of 3600, an age of 3599 is refused and an age of
  // 3600 is accepted.
  if (kind.minAge > age)
    return say(
        Case::no,
        [&] { return L10n("%@ is %@ old. Your minimum is %@.", {token, Fmt::duration(age), Fmt::duration(kind.minAge)}); },
        measure);
  return say(Case::ok, [&] { return L10n("%@ is %@ old.", {token, Fmt::duration(age)}); }, measure);
}

template <typename Say = Wording>
auto capLine(const RuleSpec::CapLimit& kind, const TokenFacts& facts, const std::string& token, Say say = {}) {
  if (!facts.marketCap) return say(Case::unknown, [&] { return L10n("Can't find the market cap for %@.", {token}); });
  const double cap = *facts.marketCap;
  const PreTradeMeasure measure{cap, kind.min};
  // As with the age, a cap equal to the minimum passes: against a minimum of 50,000, a cap of
  // 49,999 is refused and 50,000 is not.
  if (kind.min > cap)
    return say(
        Case::no,
        [&] { return L10n("%@ has a market cap of %@. Your minimum is %@.", {token, Fmt::cap(cap), Fmt::cap(kind.min)}); },
        measure);
  return say(Case::ok, [&] { return L10n("%@ has a market cap of %@.", {token, Fmt::cap(cap)}); }, measure);
}

template <typename Say = Wording>
auto placeInLine(const RuleSpec::LineLimit& kind, const TokenFacts& facts, const std::string& token, Say say = {}) {
  // The line can be missing, or present without a count; both answer unknown. The order of the
  // tests matters, because the count may only be read once the line is known to exist.
  if (!facts.line || !facts.line->count)
    return say(Case::unknown, [&] { return L10n("Can't find the transaction count for %@.", {token}); });
  const std::int64_t count = *facts.line->count;
  const bool atLeast = facts.line->atLeast;
  // With `atLeast` set, `count` is only a lower bound. Below the limit that settles nothing, but
  // at or over the limit it is enough to refuse, as the true total can't be smaller. With a `max`
  // of 500: exactly 300 is ok, 300+ is unknown, and both 500 and 500+ are refused.
  if (count < kind.max) {
    if (atLeast)
      return say(Case::unknown, [&] {
        return L10n("%@ has %lld+ transactions. Vornacle can't get the exact total.", {token, count});
      });
    return say(Case::ok, [&] { return Inflection::inflected("%@ has ^[%lld transaction](inflect: true).", {token, count}); });
  }
  if (atLeast)
    return say(Case::no, [&] { return L10n("%@ has %lld+ transactions. Your limit is %lld.", {token, count, kind.max}); });
  return say(Case::no, [&] {
    return Inflection::inflected("%@ has ^[%lld transaction](inflect: true). Your limit is %lld.", {token, count, kind.max});
  });
}

template <typename Say = Wording>
auto runUpLine(const RuleSpec::EntryFilter& kind, const TokenFacts& facts, const std::string& token, Say say = {}) {
  if (!facts.price) return say(Case::unknown, [&] { return L10n("Can't find the current price of %@.", {token}); });
  // A zero or negative old price can't serve as the divisor below, so it is treated like a missing
  // one.
  if (!facts.weekAgo || *facts.weekAgo <= 0)
    return say(Case::unknown, [&] { return L10n("Can't find %@'s price from 7 days ago.", {token}); });
  // The move is a fraction, as `runUp` is: a price of 3 against 2 a week ago gives 3 / 2 - 1 =
  // 0.5, a rise of 50%.
  const double move = *facts.price / *facts.weekAgo - 1;
  // Reaching the limit already refuses: with a `runUp` of 0.5, a move of exactly 0.5 is a no. The
  // case is settled before the lambda, whose branches only choose between "up" and "down".
  return say(move >= kind.runUp ? Case::no : Case::ok, [&] {
    if (move < 0)
      return L10n("%@ is down %@ this week. Your limit is %@.", {token, Fmt::pct(move), Fmt::pct(kind.runUp)});
    return L10n("%@ is up %@ this week. Your limit is %@.", {token, Fmt::pct(move), Fmt::pct(kind.runUp)});
  });
}

Said triesLine(const RuleSpec::TryLimit& kind, const TokenFacts& facts, const std::string& token) {
  // Without a count there is nothing to compare, so the rule is shown as advice (`plan`) rather
  // than as an unknown.
  if (!facts.tries)
    return said(Case::plan,
                Inflection::inflected(
                    "If ^[%lld buy](inflect: true) of a token ^[fail](agreeWithArgument: 1) to go through, stop. "
                    "Don't retry.",
                    {kind.tries}));
  const std::int64_t tries = *facts.tries;
  if (tries < kind.tries)
    return said(Case::ok, Inflection::inflected(
                              "^[%lld buy](inflect: true) of %@ didn't go through before this one. Your limit is %lld.",
                              {tries, token, kind.tries}));
  // `tries` counts the buys before this one, hence the + 1. With a limit of 3, two earlier tries
  // pass; three are refused and the sentence calls this buy #4.
  return said(Case::no, Inflection::inflected("This is buy #%lld of %@ in a short window. Your limit is ^[%lld "
                                              "incomplete buy](inflect: true).",
                                              {tries + 1, token, kind.tries}));
}

Said sellerLine(const RuleSpec::KnownSeller& kind, const TokenFacts& facts, const std::string& token) {
  if (!facts.links)
    return said(Case::plan, L10n("Don't buy a token whose creator or creator's funder was near %lld or more of your "
                                 "losing tokens.",
                                 {kind.links}));
  // The limit itself refuses: with `links` set to 2, one linked losing token passes and two do
  // not.
  if (*facts.links < kind.links)
    return said(Case::ok, L10n("The creator of %@ was linked to %lld of your losing tokens.", {token, *facts.links}));
  return said(Case::no, L10n("The creator of %@, or the wallet that funded them, was linked to %lld of your losing "
                             "tokens. Your limit is %lld.",
                             {token, *facts.links, kind.links}));
}

Said sourceLine(const RuleSpec::SourceMute& kind, const TokenFacts& facts, const std::string& token) {
  if (!facts.origin) return said(Case::plan, L10n("Don't buy tokens from %@.", {kind.name}));
  // The match is between the origin's key and the rule's `source`. The names in the sentences play
  // no part in the verdict, so rewording them changes no outcome.
  if (facts.origin->key() == kind.source)
    return said(Case::no, L10n("You found %@ on %@. You don't buy tokens from there.", {token, kind.name}));
  return said(Case::ok, L10n("You found %@ on %@.", {token, facts.origin->title()}));
}

Said chainLine(const RuleSpec::ChainLimit& kind, const TokenFacts& facts, const std::vector<RoundTrip>& trips,
               Date now) {
  // `joining` links the trips up to `now` and gathers those behind the proceeds still unspent on
  // this token's network: `hop` is how many distinct trips that is, `before` the sum of their
  // results. It gives none when no such proceeds are left within the window.
  const auto chain = Rotation::joining(trips, facts.asset.network, now);
  if (!chain)
    return said(Case::ok, L10n("This buy uses fresh capital, not proceeds from a sale in the last 30 minutes."));
  // Both halves are needed: a long chain that is not losing passes. With `hops` at 3, a chain of 3
  // at -$30 is refused and a chain of 3 at +$30 is ok. The sign is flipped for the sentence
  // because "down" already says it is a loss.
  if (chain->hop >= kind.hops && chain->before < 0)
    return said(Case::no, L10n("Prior trades with this same capital: %lld, down %@. Your limit is %lld.",
                               {chain->hop, Fmt::usd(-chain->before), kind.hops}));
  return said(Case::ok, L10n("Prior trades with this same capital: %lld, %@.", {chain->hop, Fmt::usd(chain->before)}));
}

Said sizeCapLine(const RuleSpec::SizeCap& kind, const TokenFacts& facts) {
  // An unknown size and one within the tolerance both fall through to the plain limit. For a cap
  // of $500 the refusal starts above $505, so $504 still reads "Keep it at $500 or less."
  if (auto over = overLimit(facts.size, kind.cap)) return said(Case::no, std::move(*over));
  return said(Case::limit, L10n("Keep it at %@ or less.", {Fmt::usd(kind.cap)}));
}

Said driftLine(const RuleSpec::DriftCap& kind, const TokenFacts& facts, const std::vector<RoundTrip>& trips, Date now) {
  const FactReadings* readings = FactBook::readings();
  // No readings at all and no fresh value end the same way, as an empty drift, and the line then
  // states the rule instead of judging the buy.
  const std::optional<double> drift =
      readings ? readings->freshValue(Fact::plain(Fact::Case::stateDrift), now) : std::nullopt;
  // The drift reads with one decimal and a point in every language, as the rule writes it.
  if (!drift)
    return said(Case::plan, L10n("When your drift is over %@, buy at most %@ of your usual size.",
                                 {l10n::format("%.1f", {kind.above}), Fmt::pct(kind.scale)}));
  const std::string driftText = l10n::format("%.1f", {*drift});
  // A drift equal to `above` does not trigger the rule; only a higher one brings in the size limit
  // below.
  if (*drift <= kind.above) return said(Case::ok, L10n("Your drift is %@.", {driftText}));
  // With too few trips for a usual size there is no dollar amount to hold the buy against, so the
  // limit is given as a share and nothing is refused.
  const auto usual = usualSize(trips);
  if (!usual)
    return said(Case::limit,
                L10n("Your drift is %@. Buy at most %@ of your usual size.", {driftText, Fmt::pct(kind.scale)}));
  // With a `scale` of 0.5 and a usual size of $200 the limit is $100: a buy of $102 is refused,
  // one of $100.50 is not.
  const double limit = kind.scale * *usual;
  // `beyond` is true only for a known size, which is what allows `*facts.size` in the sentence.
  if (beyond(facts.size, limit))
    return said(Case::no, L10n("This buy is %@. Your drift is %@, so your limit is %@.",
                               {Fmt::usd(*facts.size), driftText, Fmt::usd(limit)}));
  return said(Case::limit, L10n("Your drift is %@. Keep it at %@ or less.", {driftText, Fmt::usd(limit)}));
}

// --- The trader's record on the token and open positions ---------------------------------------

/// The counted closed trips of the token, closed by now, that lost or broke even.
std::vector<RoundTrip> losingTripsOfToken(const std::vector<RoundTrip>& trips, const AssetID& asset, Date now) {
  std::vector<RoundTrip> losing;
  // The loop runs over the helper's own result, not over the caller's const `trips`, so a matching
  // trip can be moved out instead of copied.
  for (RoundTrip& trip : TripSets::countedClosedSorted(trips)) {
    // The test for a close time must come before the one that reads it. Trips closed after `now`
    // are skipped, so a check made for a past moment doesn't see later losses. Callers can rely on
    // each returned trip having a close time.
    if (trip.asset != asset || !trip.closedAt || *trip.closedAt > now) continue;
    // Fees count against the trip, and a result of exactly zero is included: proceeds of 100
    // against a cost of 98 and a fee of 2 is a losing trip here.
    if (trip.proceeds - trip.costOfSold - trip.feeUSD <= 0) losing.push_back(std::move(trip));
  }
  return losing;
}

Said lossesTodayLine(const RuleSpec::TokenLimit& kind, const TokenFacts& facts, const std::string& token,
                     const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  const Date today = calendar.startOfDay(now);
  const auto losing = losingTripsOfToken(trips, facts.asset, now);
  const auto count = static_cast<std::int64_t>(std::count_if(losing.begin(), losing.end(), [&](const RoundTrip& trip) {
    return calendar.startOfDay(trip.openedAt) == today;
  }));
  const std::string losses = Inflection::inflected("^[%lld loss](inflect: true)", {count});
  // The limit is tested before the zero case, and reaching it refuses: with a limit of 2, one loss
  // passes and two do not.
  if (count >= kind.losses)
    return said(Case::no, L10n("You had %@ on %@ today. Your limit is %lld.", {losses, token, kind.losses}));
  if (count == 0) return said(Case::ok, L10n("No losses on %@ today.", {token}));
  return said(Case::ok, L10n("You had %@ on %@ today. Your limit is %lld.", {losses, token, kind.losses}));
}

Said tokenWaitLine(const RuleSpec::TokenWait& kind, const TokenFacts& facts, const std::string& token,
                   const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  const RoundTrip* latest = nullptr;
  const auto losing = losingTripsOfToken(trips, facts.asset, now);
  // `latest` points into `losing`, which therefore has to stay unchanged until the function
  // returns. A wait that ends exactly at `now` is over. With a window of 3600, a loss closed 4000
  // seconds ago no longer counts, while one closed 1000 seconds ago holds the buy for another
  // 2600. As the window is the same for all, the latest close also gives the latest end.
  for (const RoundTrip& trip : losing)
    if (now < *trip.closedAt + kind.window && (!latest || *trip.closedAt > *latest->closedAt)) latest = &trip;
  if (!latest) return said(Case::ok, L10n("No loss on %@ in the last %@.", {token, Fmt::duration(kind.window)}));
  const Date until = *latest->closedAt + kind.window;
  return {State::wait(until),
          L10n("You lost on %@ at %@. You can buy it again at %@.",
               {token, Standings::moment(*latest->closedAt, now, calendar), Standings::moment(until, now, calendar)}),
          std::nullopt};
}

Said openLimitLine(const RuleSpec::OpenLimit& kind, const TokenFacts& facts, const std::string& token,
                   const std::vector<RoundTrip>& trips, Date now) {
  std::int64_t open = 0;
  bool holdsToken = false;
  for (const RoundTrip& trip : trips) {
    // Positions whose basis came from a transfer are left out altogether: they neither fill a
    // place nor count as already holding the token.
    if (trip.closedAt || trip.openedAt > now || trip.basisFromTransfer) continue;
    ++open;
    holdsToken = holdsToken || trip.asset == facts.asset;
  }
  // Buying more of a held token opens no new position, so this passes even at the limit and has to
  // be asked before the count.
  if (holdsToken) return said(Case::ok, L10n("You're already holding %@, which counts toward your limit.", {token}));
  // With a limit of 3, two open positions leave room for this buy and three refuse it.
  if (open < kind.positions)
    return said(Case::ok,
                Inflection::inflected("You have %lld of ^[%lld position](inflect: true) open.", {open, kind.positions}));
  return said(Case::no, Inflection::inflected("You have ^[%lld position](inflect: true) open. Your limit is %lld.",
                                              {open, kind.positions}));
}

Said addToLoserLine(const RuleSpec::AddToLoser& kind, const TokenFacts& facts, const std::string& token,
                    const std::vector<RoundTrip>& trips) {
  const auto held =
      std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& t) { return !t.closedAt && t.asset == facts.asset; });
  // There is no result either when no open trip of the token exists or when the one found has no
  // return to give. Both cases fall back to stating the rule.
  const std::optional<double> result = held == trips.end() ? std::nullopt : held->openReturn();
  if (!result) return said(Case::plan, L10n("If price drops %@ below your entry, don't add.", {Fmt::pct(kind.drop)}));
  // `result` is a signed fraction and `drop` a positive one: with a `drop` of 0.25, a position at
  // -0.25 is refused and one at -0.2 is ok. The sentence says "below", so the sign is turned.
  if (*result <= -kind.drop)
    return said(Case::no, L10n("You hold %@ at %@ below your average entry. Don't add more.", {token, Fmt::pct(-*result)}));
  return said(Case::ok, L10n("You hold %@ at %@ from your average entry.", {token, Fmt::pct(*result, true)}));
}

// --- What the rule will do once bought ---------------------------------------------------------

std::string buyAgainText(const RuleSpec::BuyAgain& kind) {
  std::string names;
  // The separator goes before each name but the first, so rules A and B read "A, B".
  for (const RuleSpec& rule : kind.rules) names += (names.empty() ? "" : ", ") + rule.name();
  return L10n("Sell it when your rules (%@) wouldn't let you buy it.", {names});
}

/// The line of a kind not judged by its standing; a written rule is the caller's.
Said kindLine(const RuleSpec& spec, Date now, const Calendar& calendar, const std::vector<RoundTrip>& trips,
              const TokenFacts& facts, const std::string& token) {
  // The branch is chosen at compile time for each alternative of the spec. A new kind without a
  // branch here still compiles and lands in the last `else`, which shows an unknown state with an
  // empty sentence, so add its branch together with the kind.
  return std::visit(
      [&](const auto& kind) -> Said {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, RuleSpec::TokenAge>) return tokenAgeLine(kind, facts, token, now);
        else if constexpr (std::is_same_v<K, RuleSpec::CapLimit>) return capLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::LineLimit>) return placeInLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::EntryFilter>) return runUpLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::TryLimit>) return triesLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::KnownSeller>) return sellerLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::SourceMute>) return sourceLine(kind, facts, token);
        else if constexpr (std::is_same_v<K, RuleSpec::ChainLimit>) return chainLine(kind, facts, trips, now);
        else if constexpr (std::is_same_v<K, RuleSpec::SizeCap>) return sizeCapLine(kind, facts);
        else if constexpr (std::is_same_v<K, RuleSpec::DriftCap>) return driftLine(kind, facts, trips, now);
        else if constexpr (std::is_same_v<K, RuleSpec::TokenLimit>)
          return lossesTodayLine(kind, facts, token, trips, calendar, now);
        else if constexpr (std::is_same_v<K, RuleSpec::TokenWait>)
          return tokenWaitLine(kind, facts, token, trips, calendar, now);
        else if constexpr (std::is_same_v<K, RuleSpec::OpenLimit>) return openLimitLine(kind, facts, token, trips, now);
        else if constexpr (std::is_same_v<K, RuleSpec::AddToLoser>) return addToLoserLine(kind, facts, token, trips);
        else if constexpr (std::is_same_v<K, RuleSpec::TimeStop>)
          return said(Case::plan, L10n("Sell by %@, %@ after entry, profit or loss.",
                                       {Standings::moment(now + kind.limit, now, calendar), Fmt::duration(kind.limit)}));
        else if constexpr (std::is_same_v<K, RuleSpec::PriceStop>)
          return said(Case::plan, facts.price ? stopText(*facts.price, kind.stop)
                                              : L10n("Your stop: sell if it drops %@.", {Fmt::pct(kind.stop)}));
        else if constexpr (std::is_same_v<K, RuleSpec::TakeProfit>)
          return said(Case::plan, facts.price ? targetText(*facts.price, kind.target)
                                              : L10n("Your target: sell if it's up %@.", {Fmt::pct(kind.target)}));
        else if constexpr (std::is_same_v<K, RuleSpec::TrailingStop>)
          return said(Case::plan, L10n("Once it's up %@, sell if it drops %@ from its high.",
                                       {Fmt::pct(kind.arm), Fmt::pct(kind.trail)}));
        else if constexpr (std::is_same_v<K, RuleSpec::HoldRule>)
          return said(Case::plan, L10n("Hold for at least %@.", {Fmt::duration(kind.minHold)}));
        else if constexpr (std::is_same_v<K, RuleSpec::ReviewOld>)
          return said(Case::plan,
                      L10n("Close it in %@ or less. If you keep it, add a note.", {Fmt::duration(kind.limit)}));
        else if constexpr (std::is_same_v<K, RuleSpec::RoomLeft>)
          return said(Case::plan, L10n("Sell when wallets that bought near your entry have sold %@ of their tokens.",
                                       {Fmt::pct(kind.share)}));
        else if constexpr (std::is_same_v<K, RuleSpec::FeeCap>)
          return said(Case::plan, L10n("Don't buy if round-trip fees exceed %@.", {Fmt::usd(kind.cap)}));
        else if constexpr (std::is_same_v<K, RuleSpec::Allowance>)
          return said(Case::plan, L10n("Your vault sends at most %@ per day.", {Fmt::usd(kind.perDay)}));
        else if constexpr (std::is_same_v<K, RuleSpec::BuyAgain>) return said(Case::plan, buyAgainText(kind));
        else
          // The kinds judged by their standing and the written rules never reach here.
          return said(Case::unknown, std::string());
      },
      spec.value);
}

/// A written rule's line: an exit on a buy is shown as the built-in exit it amounts to,
/// unless its condition rules the token out; any other rule takes its verdict.
Said writtenLine(const AdoptedRule& rule, const RuleProgram& program, Date now, const Calendar& calendar,
                 const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual, const TokenFacts& facts,
                 const std::string& token) {
  // Only a rule that can run and is asked on a buy may be read as an exit; every other program
  // leaves `exit` empty.
  const auto exit = program.isInert() || program.event() != RuleProgram::Event::buy ? std::nullopt
                                                                                     : RuleSpec::sellSpec(program);
  // Inert rules come this way too, and `preTradeLine` answers them with its can't-run sentence.
  if (!exit) {
    auto [state, text] = preTradeLine(program, facts, token, trips, calendar, now, manual);
    return {state, std::move(text), std::nullopt};
  }
  if (program.condition()) {
    const auto book = FactBook::forMoment(trips, now, calendar, manual);
    const auto truth = evaluate(*program.condition(), *book, FactBook::Probe::forToken(now, facts));
    // Only a definite no rules the token out. When the condition can't be decided, the exit is
    // still shown.
    if (truth == RuleProgram::Truth::no) return said(Case::ok, L10n("Your rule doesn't apply to %@.", {token}));
  }
  const AdoptedRule builtIn = AdoptedRule::make(rule.id, *exit, rule.network, rule.name, rule.advice, rule.adoptedAt);
  auto shown = factLine(builtIn, now, calendar, trips, manual, facts, token);
  return said(Case::plan, shown ? std::move(shown->text) : std::string());
}

}  // namespace rule_line_parts
}  // namespace

std::string tokenName(const TokenFacts& facts) { return facts.symbol ? *facts.symbol : facts.asset.shortName(); }

bool beyond(const std::optional<double>& size, double limit) { return size && *size > 1.01 * limit; }

std::optional<std::string> overLimit(const std::optional<double>& size, double limit) {
  // Past this line the size is known, since `beyond` is false without one.
  if (!beyond(size, limit)) return std::nullopt;
  return L10n("This buy is %@. Your limit is %@.", {Fmt::usd(*size), Fmt::usd(limit)});
}

std::optional<double> usualSize(const std::vector<RoundTrip>& trips) {
  constexpr std::size_t kLatest = 50;
  const auto counted = TripSets::countedClosedSorted(trips);
  // Relies on the counted trips being sorted with the latest last. With 60 trips the walk starts
  // at index 10; with 30 it starts at 0, and the comparison keeps the unsigned subtraction from
  // wrapping around.
  const std::size_t from = counted.size() > kLatest ? counted.size() - kLatest : 0;
  std::vector<double> amounts;
  for (std::size_t i = from; i < counted.size(); ++i) amounts.push_back(counted[i].invested);
  if (amounts.size() <= 4) return std::nullopt;
  std::sort(amounts.begin(), amounts.end());
  // For an even count this takes the higher of the two middle amounts: of 10, 20, 30, 40, 50 and
  // 60, index 3 gives 40. An odd count gives the true middle.
  return amounts[amounts.size() / 2];
}

std::string stopText(double price, double stop) {
  return L10n("Your stop: sell if it drops %@ (to %@).", {Fmt::pct(stop), Fmt::price((1 - stop) * price)});
}

std::string targetText(double price, double target) {
  return L10n("Your target: sell if it's up %@ (to %@).", {Fmt::pct(target), Fmt::price((1 + target) * price)});
}

bool judgedByStanding(const RuleSpec& spec) {
  using K = RuleSpec::Case;
  // Kinds named here get no line from `factLine`. This list and the branches of `kindLine` have to
  // agree: a kind found in neither shows an empty unknown line.
  switch (spec.kind()) {
    case K::cooldown:
    case K::dailyStop:
    case K::tradingHours:
    case K::weekday:
    case K::sessionTrades:
    case K::sessionLength:
    case K::profitLock:
    case K::reloadWait:
    case K::sizeAfterLoss: return true;
    case K::program: {
      const RuleProgram& program = *spec.as<RuleProgram>();
      // An inert deposit rule answers false, so it goes on to `writtenLine` and gets its can't-run
      // sentence there.
      return !program.isInert() && program.event() == RuleProgram::Event::deposit;
    }
    default: return false;
  }
}

bool refuses(const AdoptedRule& rule, Date now, const Calendar& calendar, const TokenFacts& facts) {
  using namespace rule_line_parts;
  // Mirrors the off-day answer of `factLine`, which is ok and so never a refusal. Keep the two in
  // step, or a walk over prices and the shown line would disagree.
  if (rule.experiment && rule.experiment->isOffDay(now, calendar)) return false;
  // The token's name is only written into sentences, which these lines leave unwritten.
  static const std::string none;
  const Deciding decide;
  // Only a definite no refuses; an age that can't be found lets the buy through, and the same
  // holds for the three kinds below.
  if (const auto* kind = rule.spec.as<RuleSpec::TokenAge>()) return tokenAgeLine(*kind, facts, none, now, decide) == Case::no;
  if (const auto* kind = rule.spec.as<RuleSpec::CapLimit>()) return capLine(*kind, facts, none, decide) == Case::no;
  if (const auto* kind = rule.spec.as<RuleSpec::LineLimit>()) return placeInLine(*kind, facts, none, decide) == Case::no;
  if (const auto* kind = rule.spec.as<RuleSpec::EntryFilter>()) return runUpLine(*kind, facts, none, decide) == Case::no;
  // The remaining kinds take the full path, sentence included, so they need the real token name.
  // With no trips passed, kinds that judge the trader's record find no losses, chains or open
  // positions. A rule judged by its standing gives no line and so doesn't refuse.
  const auto line = factLine(rule, now, calendar, {}, std::nullopt, facts, tokenName(facts));
  return line && line->state.kind == Case::no;
}

std::optional<PreTradeCheck::Line> factLine(const AdoptedRule& rule, Date now, const Calendar& calendar,
                                            const std::vector<RoundTrip>& trips,
                                            const std::optional<ManualStop>& manual, const TokenFacts& facts,
                                            const std::string& token) {
  using namespace rule_line_parts;
  // This comes before the standing test so that a cooldown or daily stop under test also gets its
  // off-day line; the other way round it would return none.
  if (rule.experiment && rule.experiment->isOffDay(now, calendar))
    return Line{rule, State::of(Case::ok), L10n("Today is an off day of your test."), std::nullopt};
  if (judgedByStanding(rule.spec)) return std::nullopt;
  // Written rules need the whole `AdoptedRule`, to rebuild an exit with the same id and name;
  // built-in kinds need only their spec.
  Said line = rule.spec.as<RuleProgram>()
                  ? writtenLine(rule, *rule.spec.as<RuleProgram>(), now, calendar, trips, manual, facts, token)
                  : kindLine(rule.spec, now, calendar, trips, facts, token);
  return Line{rule, line.state, std::move(line.text), line.measure};
}

}  // namespace qx::PreTrade
