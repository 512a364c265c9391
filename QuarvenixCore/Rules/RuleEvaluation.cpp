#include "Rules/RuleEvaluation.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "Records/RuleSpec.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleTruth.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

using Truth = RuleProgram::Truth;
using Op = RuleProgram::Op;
using Expr = RuleProgram::Expr;
using C = Fact::Case;

/// The trader's place among a token's buyers, read from the probe: the trade's record or
/// the token's facts, with whether the place is only a lower bound. None when unknown.
struct Place {
  double count = 0;
  bool atLeast = false;
};
std::optional<Place> placeInLineOf(const FactBook::Probe& probe) {
  if (probe.trade) {
    if (probe.trade->basisFromTransfer || !probe.trade->lineAtEntry) return std::nullopt;
    return Place{static_cast<double>(*probe.trade->lineAtEntry), probe.trade->lineAtLeast};
  }
  if (!probe.token || !probe.token->line || !probe.token->line->count) return std::nullopt;
  return Place{static_cast<double>(*probe.token->line->count), probe.token->line->atLeast};
}

Truth truth(bool holds) { return holds ? Truth::yes : Truth::no; }

/// A place known to be m or later decides a comparison only where every later place
/// agrees: "at least m" is at least l when m is; it is not at most l when m is past l.
Truth lineTruth(Op op, double literal, const FactBook::Probe& probe) {
  const auto place = placeInLineOf(probe);
  if (!place) return Truth::unknown;
  const double m = place->count;
  if (!place->atLeast) return truth(RuleTruth::holds(op, m, literal));
  switch (op) {
    case Op::ge:
    case Op::gt: return RuleTruth::holds(op, m, literal) ? Truth::yes : Truth::unknown;
    case Op::ne: return RuleTruth::holds(Op::gt, m, literal) ? Truth::yes : Truth::unknown;
    case Op::le:
    case Op::eq: return RuleTruth::holds(Op::gt, m, literal) ? Truth::no : Truth::unknown;
    case Op::lt: return RuleTruth::holds(Op::ge, m, literal) ? Truth::no : Truth::unknown;
  }
  return Truth::unknown;
}

/// `Read` is a `FactReader` or any callable of its shape: a caller judging one rule over many
/// trips hands in its own reader, called without a `std::function` at every test.
template <typename Read>
Truth testTruth(const RuleProgram::Comparison& test, const FactBook::Probe& probe, const Read& read) {
  if (test.fact.kind == C::lineRank && test.op && test.literal) return lineTruth(*test.op, test.literal->value, probe);
  const auto value = read(test.fact);
  if (!value) return Truth::unknown;
  if (!test.op || !test.literal) return truth(*value != 0);
  return truth(RuleTruth::holds(*test.op, *value, test.literal->value));
}

/// The tree's depth is bounded by the tree makers, so this recursion is too.
template <typename Read>
Truth judge(const Expr& node, const FactBook::Probe& probe, const Read& read) {
  switch (node.kind()) {
    case Expr::Kind::test: return testTruth(node.comparison(), probe, read);
    case Expr::Kind::negation: {
      const Truth inner = judge(*node.left(), probe, read);
      if (inner == Truth::unknown) return inner;
      return inner == Truth::yes ? Truth::no : Truth::yes;
    }
    case Expr::Kind::conjunction: {
      const Truth left = judge(*node.left(), probe, read);
      if (left == Truth::no) return Truth::no;
      const Truth right = judge(*node.right(), probe, read);
      if (right == Truth::no) return Truth::no;
      return left == Truth::unknown || right == Truth::unknown ? Truth::unknown : Truth::yes;
    }
    case Expr::Kind::disjunction: {
      const Truth left = judge(*node.left(), probe, read);
      if (left == Truth::yes) return Truth::yes;
      const Truth right = judge(*node.right(), probe, read);
      if (right == Truth::yes) return Truth::yes;
      return left == Truth::no && right == Truth::no ? Truth::no : Truth::unknown;
    }
  }
  return Truth::unknown;
}

/// Facts whose value is the time since an event, which reach a literal as time passes.
bool isElapsed(C kind) {
  return kind == C::tokenAge || kind == C::sinceLoss || kind == C::sinceWin || kind == C::sinceTrade ||
         kind == C::sinceStop || kind == C::tokenSinceLoss;
}
/// Facts that change when the calendar day does.
bool isDaily(C kind) {
  return kind == C::weekday || kind == C::dayPnL || kind == C::dayLow || kind == C::dayHigh || kind == C::dayTrades ||
         kind == C::dayFirstTrade || kind == C::tokenLossesToday || kind == C::daySleep || kind == C::dayMood;
}


/// A fact's values at the book's scored trades, as the book keeps them.
struct KeptColumn {
  Fact fact;
  std::shared_ptr<const std::vector<std::optional<double>>> values;
};

/// Whether `counted` is a built book's own scored trades in the book's order, each where
/// the book reads it.
bool readsBookOrder(const FactBook& book, TripView counted) {
  const TripRefs& trades = book.trades();
  if (book.isAppending() || trades.size() != counted.size()) return false;
  for (std::size_t i = 0; i < counted.size(); ++i)
    if (&trades[i] != &counted[i]) return false;
  return true;
}

/// Adds the kept columns of the rule's facts that `kept` lacks.
void keepColumns(const RuleProgram& rule, const FactBook& book, std::size_t size, std::vector<KeptColumn>& kept) {
  for (const Fact& fact : rule.facts()) {
    if (std::any_of(kept.begin(), kept.end(), [&](const KeptColumn& column) { return column.fact == fact; })) continue;
    std::shared_ptr<const std::vector<std::optional<double>>> values = book.cachedColumn(fact);
    if (values && values->size() == size) kept.push_back(KeptColumn{fact, std::move(values)});
  }
}

/// The columns the book already keeps of the facts the rule reads, for a rule judged over
/// the book's own scored trades in the book's order (the checks judge many written rules so):
/// a column holds what `FactBook::value` gives at each of those trades, so reading it by
/// place gives the same values without working them out again. None over other trips, and
/// none for a book still growing, whose columns may stand for fewer trades than it holds.
std::vector<KeptColumn> keptColumns(const RuleProgram& rule, const FactBook& book, TripView counted) {
  std::vector<KeptColumn> kept;
  if (readsBookOrder(book, counted)) keepColumns(rule, book, counted.size(), kept);
  return kept;
}

/// The `judged` programs' kept columns, all of them, as `keptColumns` finds each program's.
std::vector<KeptColumn> keptColumns(std::span<const RuleProgram* const> judged, const FactBook& book,
                                    TripView counted) {
  std::vector<KeptColumn> kept;
  if (!readsBookOrder(book, counted)) return kept;
  for (const RuleProgram* program : judged)
    if (program && program->condition()) keepColumns(*program, book, counted.size(), kept);
  return kept;
}

/// Whether judging the rule reads the trips themselves rather than kept columns alone: a
/// fact without a kept column is read from the book at the trip, and a test of the place
/// in line reads it off the trip.
bool readsTrips(const RuleProgram& rule, const std::vector<KeptColumn>& kept) {
  for (const Fact& fact : rule.facts()) {
    if (fact.kind == C::lineRank) return true;
    if (std::none_of(kept.begin(), kept.end(), [&](const KeptColumn& column) { return column.fact == fact; })) return true;
  }
  return false;
}

/// How many trips ahead of the one judged a walk asks for the lines of a trip that its
/// entry facts and its place in line lie on: the trips of a large history lie anywhere and
/// do not fit the cache.
constexpr std::size_t kTripAhead = 8;
void fetchEntry(const RoundTrip& trip) {
  __builtin_prefetch(&trip.basisFromTransfer);
  __builtin_prefetch(&trip.tokenAgeAtEntry);
  __builtin_prefetch(&trip.lineAtEntry);
}

/// The facts of the trip a walk over a book's list stands at: one probe moved from trip to
/// trip and one reader of the book at it. A fact the book keeps a column of is read from it
/// at the trip's place; any other is read from the book once per trip, whichever rules ask
/// it. The probe is moved to a trip, its token's texts copied, only when a fact is read from
/// the book there: rules whose facts are all kept read no trip's texts. Until then it points
/// at the trip alone, all that a test of the place in line reads of it.
class TripReader {
 public:
  TripReader(const FactBook& book, const std::vector<KeptColumn>& kept) : book_(book), kept_(kept) {}

  void standAt(std::size_t place, const RoundTrip& trip) {
    place_ = place;
    probe_.trade = &trip;
    read_.clear();
  }
  const FactBook::Probe& probe() const { return probe_; }

  std::optional<double> operator()(const Fact& fact) const {
    for (const KeptColumn& column : kept_)
      if (column.fact == fact) return (*column.values)[place_];
    for (const auto& [known, value] : read_)
      if (known == fact) return value;
    if (movedTo_ != probe_.trade) {
      probe_.moveTo(*probe_.trade);
      movedTo_ = probe_.trade;
    }
    return read_.emplace_back(fact, book_.value(fact, probe_)).second;
  }

 private:
  const FactBook& book_;
  const std::vector<KeptColumn>& kept_;
  std::size_t place_ = 0;
  mutable FactBook::Probe probe_{};
  mutable const RoundTrip* movedTo_ = nullptr;
  mutable std::vector<std::pair<Fact, std::optional<double>>> read_{};  ///< read from the book at this trip
};

}  // namespace

Truth evaluate(const Expr& condition, const FactBook::Probe& probe, const FactReader& read) {
  return judge(condition, probe, read);
}

Truth evaluate(const Expr& condition, const FactBook& book, const FactBook::Probe& probe) {
  return judge(condition, probe, [&](const Fact& fact) { return book.value(fact, probe); });
}

std::string factsNote(const RuleProgram& rule, const FactBook& book, const FactBook::Probe& probe) {
  std::string items;
  for (const Fact& fact : rule.facts()) {
    const auto value = book.value(fact, probe);
    if (!value) continue;
    if (!items.empty()) items += "; ";
    items += fact.key() + ": " + RuleProgram::settingValue(fact.unit(), fact, *value);
  }
  return items.empty() ? std::string() : " (" + items + ")";
}

std::optional<Date> appliesUntil(const RuleProgram& rule, const FactBook& book, Date now, const Calendar& calendar,
                                 const std::optional<TokenFacts>& token) {
  if (!rule.condition()) return std::nullopt;  // nothing can end a rule without a condition
  const Date horizon = now + kSecondsPerWeek;
  const FactBook::Probe probe = FactBook::Probe::forToken(now, token);
  std::set<Date> candidates;
  bool hourly = false;
  bool daily = false;
  for (const RuleProgram::Comparison& test : RuleProgram::Expr::comparisons(rule.condition())) {
    const C kind = test.fact.kind;
    // The moment an elapsed time or a session's length equals the literal.
    const auto reachesLiteral = [&] {
      if (!test.literal) return;
      if (const auto value = book.value(test.fact, probe)) candidates.insert(now + test.literal->value - *value);
    };
    if (test.fact.isSession()) {
      if (const auto end = book.sessionEnd(test.fact.gap, now)) candidates.insert(*end);
      if (kind == C::sessionLength) reachesLiteral();
    } else if (isElapsed(kind)) {
      reachesLiteral();
    } else if (kind == C::chainHops || kind == C::chainPnL) {
      if (token)
        if (const auto lapse = book.chainLapse(now, token->asset.network)) candidates.insert(*lapse);
    } else if (kind == C::marketRegime || kind == C::hour) {
      hourly = true;
    } else if (isDaily(kind)) {
      daily = true;
    }
  }
  if (daily) {
    Date day = calendar.startOfDay(now);
    for (int i = 1; i <= 7; ++i) {
      const auto next = calendar.addingDays(day, 1);
      if (!next) break;
      day = *next;
      candidates.insert(day);
    }
  }
  if (hourly)
    if (const auto end = calendar.endOfHour(now))
      for (Date t = *end; t <= horizon; t += 3'600) candidates.insert(t);

  for (const Date candidate : candidates) {
    if (!(candidate > now && candidate <= horizon)) continue;
    // A test such as since.loss <= 30m still holds at exactly 30 minutes and fails a second later.
    for (const Date moment : {candidate, candidate + 1}) {
      if (evaluate(*rule.condition(), book, FactBook::Probe::forToken(moment, token)) != RuleProgram::Truth::yes)
        return moment;
    }
  }
  return std::nullopt;
}

std::optional<Replay::Effect> effect(const RuleProgram& rule, const RoundTrip& trip) {
  using Kind = RuleProgram::Action::Kind;
  const RuleProgram::Action& action = rule.action();
  switch (action.kind) {
    case Kind::sizeMax:
      // A position bought at the cap, or a hair above it, was within it.
      if (!(trip.invested > 1.0001 * action.value)) return std::nullopt;
      return Replay::Scale{std::min(action.value / trip.invested, 1.0)};
    case Kind::sizeScale: return Replay::Scale{action.value};
    case Kind::sellAfter: return RuleChecker::timeStopEffect(trip, action.value);
    case Kind::sellAt: {
      if (action.value < 0) return RuleChecker::priceStopEffect(trip, -action.value);
      if (!trip.path) return std::nullopt;
      const auto crossing = trip.path->firstCrossAbove(action.value);
      if (!crossing) return std::nullopt;
      return Replay::ExitAt{action.value, crossing->time};
    }
    case Kind::trail: {
      if (!trip.path || !trip.closedAt) return std::nullopt;
      const auto exit = trip.path->trailingExit(action.value, action.after);
      // An exit at the very close changes nothing.
      if (!exit || !(exit->time < *trip.closedAt)) return std::nullopt;
      return Replay::ExitAt{exit->ret, exit->time};
    }
    case Kind::skip:
    case Kind::stop: return Replay::Skip{};
    case Kind::block: return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>> violations(const RuleProgram& rule,
                                                                             TripView trips,
                                                                             const Calendar& calendar) {
  if (rule.isInert() || rule.event() != RuleProgram::Event::buy) return {};
  return violations(rule, trips, TripSets::countedClosedSorted(trips), calendar);
}

std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>> violations(const RuleProgram& rule,
                                                                             TripView trips,
                                                                             TripView counted,
                                                                             const Calendar& calendar) {
  std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>> out;
  for (auto&& [trip, change] : hits(rule, trips, counted, calendar)) out.emplace_back(*trip, std::move(change));
  return out;
}

RuleHits hits(const RuleProgram& rule, TripView trips, TripView counted, const Calendar& calendar) {
  if (rule.isInert() || rule.event() != RuleProgram::Event::buy) return {};
  return hits(rule, *FactBook::build(trips, calendar, {}, {}), counted);
}

RuleHits hits(const RuleProgram& rule, const FactBook& book, TripView counted) {
  RuleHits out;
  if (rule.isInert() || rule.event() != RuleProgram::Event::buy) return out;
  const std::vector<KeptColumn> kept = rule.condition() ? keptColumns(rule, book, counted) : std::vector<KeptColumn>{};
  TripReader read(book, kept);
  const bool fetching = rule.condition() && readsTrips(rule, kept);
  for (std::size_t place = 0; place < counted.size(); ++place) {
    if (fetching && place + kTripAhead < counted.size()) fetchEntry(counted[place + kTripAhead]);
    const RoundTrip& trip = counted[place];
    if (rule.condition()) {
      read.standAt(place, trip);
      if (judge(*rule.condition(), read.probe(), read) != RuleProgram::Truth::yes) continue;
    }
    if (auto change = effect(rule, trip)) out.emplace_back(&trip, std::move(change));
  }
  return out;
}

std::vector<RuleHits> gridHits(std::span<const RuleProgram* const> programs, const FactBook& book, TripView counted) {
  std::vector<const RuleProgram*> judged(programs.begin(), programs.end());
  for (const RuleProgram*& program : judged)
    if (program && (program->isInert() || program->event() != RuleProgram::Event::buy)) program = nullptr;
  std::vector<RuleHits> out(judged.size());
  const std::vector<KeptColumn> kept = keptColumns(judged, book, counted);
  // Each fact is read at a trip once for all the programs.
  TripReader read(book, kept);
  const bool fetching = std::any_of(judged.begin(), judged.end(), [&](const RuleProgram* program) {
    return program && program->condition() && readsTrips(*program, kept);
  });
  for (std::size_t place = 0; place < counted.size(); ++place) {
    if (fetching && place + kTripAhead < counted.size()) fetchEntry(counted[place + kTripAhead]);
    const RoundTrip& trip = counted[place];
    read.standAt(place, trip);
    for (std::size_t k = 0; k < judged.size(); ++k) {
      const RuleProgram* program = judged[k];
      if (!program) continue;
      if (program->condition() && judge(*program->condition(), read.probe(), read) != RuleProgram::Truth::yes) continue;
      if (auto change = effect(*program, trip)) out[k].emplace_back(&trip, std::move(change));
    }
  }
  return out;
}

}  // namespace qx
