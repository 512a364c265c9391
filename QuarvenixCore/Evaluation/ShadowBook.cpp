/*
 * Replays a list of trades under a set of rules and, where given, a limited amount of cash. A
 * policy comes from the adopted rules or a rules file, and a bankroll from the recorded cash
 * flows; `run` then walks the trips in order of opening. Before each opening it settles the closes
 * and flows due by then, so cash, equity and the fact book stand as of that moment. Changing the
 * order of those steps changes which trades can be paid for and what the conditions see.
 */
#include "Evaluation/ShadowBook.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <variant>

#include "Foundation/L10n.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/BuiltInRuleText.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleEvaluation.h"

namespace qx::ShadowBook {
namespace {

bool onNetworkOf(const std::optional<Network>& network, const RoundTrip& trip) {
  return !network || network->id() == trip.asset.network.id();
}

// Where a replayed trip ends: the earliest forced exit (never before the opening), else
// the smallest early-exit share of its hold, else its own close.
Date shadowExitTime(const RoundTrip& trip, const std::vector<Replay::Effect>& effects) {
  // A trip still open has no close to shorten, so it ends at its opening unless an exit says
  // otherwise.
  const Date end = trip.closedAt.value_or(trip.openedAt);
  std::optional<Date> earliest;
  std::optional<double> fraction;
  for (const auto& effect : effects) {
    if (const auto* exit = std::get_if<Replay::ExitAt>(&effect)) {
      earliest = earliest ? std::min(*earliest, exit->time) : exit->time;
    } else if (const auto* early = std::get_if<Replay::ExitEarly>(&effect)) {
      // A share outside 0 to 1, or one that is not a number, fails this test and is ignored.
      if (early->fraction >= 0 && early->fraction <= 1) {
        fraction = fraction ? std::min(*fraction, early->fraction) : early->fraction;
      }
    }
  }
  // Held between the opening and the trip's own close: with a trip from 100 to 200, an exit at 250
  // gives 200 and one at 50 gives 100. Without a fixed exit, a share of 0.25 gives 125.
  if (earliest) return std::max(std::min(*earliest, end), trip.openedAt);
  if (fraction && trip.closedAt) return trip.openedAt + *fraction * (*trip.closedAt - trip.openedAt);
  return end;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals one with the same bits.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The flow's effect on cash, signed: money in is positive, money out negative, and a position
// moved in or out is 0.
double shadowFlowAmount(const CashFlow& flow) {
  switch (flow.kind) {
    case CashFlow::Kind::deposit:
    case CashFlow::Kind::opening:
    case CashFlow::Kind::unseenIn:
      return flow.usd;
    case CashFlow::Kind::withdrawal:
    case CashFlow::Kind::unseenOut:
      return -flow.usd;
    case CashFlow::Kind::positionIn:
    case CashFlow::Kind::positionOut:
      break;
  }
  return 0;
}

}  // namespace

// Each adopted rule takes the first form that fits: its own program, a built-in rule written as a
// program, or a fixed list of effects by trip id.
Policy Policy::live(const std::vector<AdoptedRule>& adopted, const std::vector<RoundTrip>& trips,
                    const Calendar& calendar, Date now) {
  Policy policy;
  // A shadow book: the rules the trader follows
  policy.name = L10n("Your rules");
  policy.kind = Kind::live;
  for (const auto& rule : adopted) {
    Rule made{rule.id, rule.name, rule.network, std::nullopt, std::nullopt};
    if (const auto* own = rule.spec.as<RuleProgram>()) {
      made.program = *own;
    } else if (auto program = BuiltInRuleText::program(rule.spec, rule.network); program && !program->isInert()) {
      made.program = std::move(*program);
    } else {
      // These effects are worked out once over the trips as traded, so they do not respond to
      // trades the policy itself skips or shrinks during `run`.
      std::map<std::string, Replay::Effect> fixed;
      for (auto& [trip, effect] : RuleChecker::violations(rule.spec, tripsOn(trips, rule.network), calendar, now)) {
        if (effect) fixed.emplace(trip.id(), *effect);  // a repeated trip keeps its first effect
      }
      made.fixed = std::move(fixed);
    }
    policy.rules.push_back(std::move(made));
  }
  return policy;
}

Policy Policy::named(const std::string& name, const RuleFile& file, Kind kind) {
  Policy policy;
  policy.name = name;
  policy.kind = kind;
  std::vector<std::string> broken;
  for (std::size_t i = 0; i < file.rules.size(); ++i) {
    const auto& program = file.rules[i].program;
    // An inert rule is left out and reported by name. The ids use the position in the file, so a
    // gap stays: with rule 0 inert, the next one still ends in ".1".
    if (program.isInert()) {
      broken.push_back(program.name());
      continue;
    }
    policy.rules.push_back(
        Rule{"book." + name + "." + std::to_string(i), program.name(), program.network(), program, std::nullopt});
  }
  for (const auto& problem : file.problems) {
    // A problem in the rules file: its line number, then the problem.
    policy.leftOut.push_back(L10n("Line %lld: %@", {static_cast<long long>(problem.line), problem.message}));
  }
  policy.leftOut.insert(policy.leftOut.end(), broken.begin(), broken.end());
  return policy;
}

// Made on the first call and shared afterwards. It has no rules, yet a bankroll passed to `run`
// can still cut its trades.
const Policy& Policy::asTraded() {
  // A shadow book: the trades as they were made
  static const Policy policy{L10n("As traded"), Kind::asTraded, {}, {}};
  return policy;
}

Bankroll::Bankroll(double start, std::vector<Flow> flows) : start(start), flows(std::move(flows)) {
  // `this->` is needed because the parameter of the same name has been moved from. `run` walks the
  // flows with a cursor that only goes forward, so they must be in date order.
  std::stable_sort(this->flows.begin(), this->flows.end(), [](const Flow& a, const Flow& b) { return a.at < b.at; });
}

std::optional<Bankroll> Bankroll::from(const std::optional<CapitalFlows>& capital, const std::vector<RoundTrip>& trips) {
  if (!capital || trips.empty()) return std::nullopt;
  Date first = std::numeric_limits<double>::infinity();
  for (const auto& trip : trips) first = std::min(first, trip.openedAt);
  double start = 0;
  std::vector<Flow> later;
  for (const auto& flow : capital->flows) {
    // Skipped rather than added as 0: a zero entry in `later` would be enough to make a bankroll
    // out of position moves alone.
    if (flow.kind == CashFlow::Kind::positionIn || flow.kind == CashFlow::Kind::positionOut) continue;
    const double amount = shadowFlowAmount(flow);
    // Flows up to and including the first opening fold into the start: a deposit of 500 and a
    // withdrawal of 200 give 300.
    if (flow.time <= first) {
      start += amount;
    } else {
      later.push_back({flow.time, amount});
    }
  }
  if (start > 0 || !later.empty()) return Bankroll(std::max(start, 0.0), std::move(later));
  return std::nullopt;
}

// Raises the start by the deepest shortfall of the trades as made: a start of 100 and a first buy
// of 150 reach -50, so the start becomes 150. A balance that stays at 0 or above leaves it as it
// was.
std::optional<Bankroll> Bankroll::funded(const std::optional<Bankroll>& bankroll, const std::vector<RoundTrip>& trips) {
  if (!bankroll) return std::nullopt;
  std::vector<std::pair<Date, double>> events;
  for (const auto& flow : bankroll->flows) events.emplace_back(flow.at, flow.usd);
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    events.emplace_back(trip.openedAt, -trip.invested);
    events.emplace_back(*trip.closedAt, trip.invested + trip.realizedPnL());
  }
  // Among equal dates money comes in before it goes out, so a sale funds a buy at its moment.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second > b.second; });
  double balance = bankroll->start;
  double lowest = balance;
  for (const auto& [at, amount] : events) {
    balance += amount;
    lowest = std::min(lowest, balance);
  }
  Bankroll raised = *bankroll;
  if (lowest < 0) raised.start -= lowest;
  return raised;
}

Result run(const Policy& policy, const std::vector<RoundTrip>& trips, const std::optional<Bankroll>& bankroll,
           const Calendar& calendar) {
  Result result;
  result.name = policy.name;
  result.kind = policy.kind;
  result.leftOut = policy.leftOut;
  for (const auto& rule : policy.rules) {
    if (!rule.coupled()) result.notCoupled.push_back(rule.name);
  }

  std::vector<const RoundTrip*> order;
  order.reserve(trips.size());
  for (const auto& trip : trips) order.push_back(&trip);
  std::stable_sort(order.begin(), order.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });

  // The book and the open list point at the trips as taken: the trader's own where the
  // book took one unchanged, else its changed copy in `copies`. Both stay put for the run.
  // Only a rule with a condition reads the book; a policy without one keeps none.
  const bool readsBook = std::any_of(policy.rules.begin(), policy.rules.end(), [](const Policy::Rule& rule) {
    // The loop below dereferences `book` for any rule that passes this same test, so the two must
    // change together.
    return rule.program && rule.program->event() == RuleProgram::Event::buy && !rule.program->isInert() &&
           rule.program->condition();
  });
  const auto book = readsBook ? FactBook::makeAppendingInPlace(calendar, {}, {}) : nullptr;
  // A deque keeps its elements in place as it grows; a vector could move them and leave `pending`
  // and the book pointing at nothing.
  std::deque<RoundTrip> copies;
  std::vector<const RoundTrip*> pending;  // taken and not yet closed, by (close, open)
  std::map<std::string, double> stakes;
  double cash = bankroll ? bankroll->start : 0;
  double equity = 0;
  std::size_t nextFlow = 0;

  const auto closeKey = [](const RoundTrip& trip) {
    return std::pair{trip.closedAt.value_or(trip.openedAt), trip.openedAt};
  };
  const auto insertPending = [&](const RoundTrip& trip) {
    const auto key = closeKey(trip);
    // The upper bound puts a trip behind those with an equal key, so ties close in the order they
    // were taken.
    const auto at = std::upper_bound(pending.begin(), pending.end(), key,
                                     [&](const auto& k, const RoundTrip* other) { return k < closeKey(*other); });
    pending.insert(at, &trip);
  };
  const auto closeFront = [&] {
    // The reference is to the trip itself, not to the list's slot, so it outlives the erase.
    const RoundTrip& done = *pending.front();
    pending.erase(pending.begin());
    if (book) book->appendIndexes(done);
    if (!done.isScored()) return;
    const double realized = done.realizedPnL();
    equity += realized;
    result.equity.push_back({*done.closedAt, equity});
    double stake = 0;
    if (auto found = stakes.find(done.id()); found != stakes.end()) {
      stake = found->second;
      stakes.erase(found);
    }
    // The stake comes back with its result: 100 staked at a loss of 30 returns 70.
    cash += stake + realized;
  };

  for (const RoundTrip* tripPointer : order) {
    // Closes at exactly this opening are settled first, so their money can pay for this buy.
    const RoundTrip& trip = *tripPointer;
    while (!pending.empty() && pending.front()->closedAt && *pending.front()->closedAt <= trip.openedAt) closeFront();
    if (bankroll) {
      while (nextFlow < bankroll->flows.size() && bankroll->flows[nextFlow].at <= trip.openedAt) {
        cash += bankroll->flows[nextFlow++].usd;
      }
    }
    // An unscored trip enters the book as it was made, but no rule is applied to it and it moves
    // no cash or equity.
    if (!trip.isScored()) {
      if (book) book->append(trip);
      if (trip.closedAt) insertPending(trip);
      continue;
    }

    const std::string id = trip.id();
    std::vector<Replay::Effect> effects;
    for (const auto& rule : policy.rules) {
      if (!onNetworkOf(rule.network, trip)) continue;
      if (rule.program && rule.program->event() == RuleProgram::Event::buy && !rule.program->isInert()) {
        bool applies = true;
        if (const auto& condition = rule.program->condition()) {
          // Only a clear yes applies the rule; any other answer leaves the trade alone.
          applies = evaluate(*condition, *book, FactBook::Probe::forTrip(trip)) == RuleProgram::Truth::yes;
        }
        if (applies) {
          if (auto effect = qx::effect(*rule.program, trip)) effects.push_back(std::move(*effect));
        }
      }
      if (rule.fixed) {
        if (auto found = rule.fixed->find(id); found != rule.fixed->end()) effects.push_back(found->second);
      }
    }

    const bool skip =
        std::any_of(effects.begin(), effects.end(), [](const auto& e) { return std::holds_alternative<Replay::Skip>(e); });
    // A skip outweighs every other effect. The trip never reaches the book, so later conditions do
    // not see it.
    if (skip) {
      result.pnl[id] = 0;
      result.skipped.insert(id);
      continue;
    }
    // The smallest factor wins, and one above 1 has no effect here: 0.5 and 0.8 give 0.5, while
    // 1.5 alone gives 1.
    double scale = 1.0;
    for (const auto& effect : effects) {
      if (const auto* s = std::get_if<Replay::Scale>(&effect)) scale = std::min(scale, s->factor);
    }
    if (bankroll) {
      const double stake = scale * trip.invested;
      if (stake > cash) {
        if (!(cash > 0)) {
          result.pnl[id] = 0;
          result.skipped.insert(id);
          result.cashCut.insert(id);
          continue;
        }
        // The stake shrinks to the cash left: with 400 invested and 100 in cash the scale is 0.25.
        // The stake exceeds a positive cash here, so the division is never by zero. The scale
        // joins the effects so that the outcome below takes it in.
        scale = cash / trip.invested;
        effects.push_back(Replay::Scale{scale});
        result.cashCut.insert(id);
      }
    }

    const double outcome = ReplayResults::outcome(trip, effects);
    const double invested = trip.invested * scale;
    const double costOfSold = trip.costOfSold * scale;
    const double feeUSD = trip.feeUSD * scale;
    const double held = trip.held * scale;
    const double peak = trip.peak * scale;
    const double unmatchedQty = trip.unmatchedQty * scale;
    // Worked back from the outcome: a cost of 100, a fee of 1 and an outcome of 20 give 121.
    const double proceeds = costOfSold + feeUSD + outcome;
    const Date closedAt = shadowExitTime(trip, effects);
    // A trip taken as it was made, to the bit, is read where it is; only a changed one is copied.
    const bool same = sameBits(invested, trip.invested) && sameBits(costOfSold, trip.costOfSold) &&
                      sameBits(feeUSD, trip.feeUSD) && sameBits(held, trip.held) && sameBits(peak, trip.peak) &&
                      sameBits(unmatchedQty, trip.unmatchedQty) && sameBits(proceeds, trip.proceeds) &&
                      trip.closedAt && sameBits(closedAt, *trip.closedAt);
    const RoundTrip* taken = &trip;
    if (!same) {
      RoundTrip& replayed = copies.emplace_back(trip);
      replayed.invested = invested;
      replayed.costOfSold = costOfSold;
      replayed.feeUSD = feeUSD;
      replayed.held = held;
      replayed.peak = peak;
      replayed.unmatchedQty = unmatchedQty;
      replayed.proceeds = proceeds;
      replayed.closedAt = closedAt;
      taken = &replayed;
    }

    // Any effect marks the trip as changed, a cash cut included, even where the figures come out
    // the same.
    if (!effects.empty()) result.changed.insert(id);
    result.pnl[id] = taken->realizedPnL();
    stakes[id] = taken->invested;
    cash -= taken->invested;
    // Added only after its own rules were judged, so a trip is not in the book while its
    // conditions are read.
    if (book) book->append(*taken);
    insertPending(*taken);
  }
  while (!pending.empty()) closeFront();

  // The high starts at 0, so an early loss counts in full: equity of -10, 50, 20 has falls of 10
  // and 30, and the largest is 30.
  double high = 0;
  for (const auto& point : result.equity) {
    high = std::max(high, point.value);
    result.maxDrawdown = std::max(result.maxDrawdown, high - point.value);
  }
  result.total = equity;
  return result;
}

}  // namespace qx::ShadowBook
