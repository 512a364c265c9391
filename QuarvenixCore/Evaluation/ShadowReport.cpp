/*
 * Builds the report by running several rule books over the same trips with the same bankroll, then
 * pricing each followed rule by leaving it out. `make` queues the main books first and one
 * leave-one-out book per followed rule after them, runs them all in parallel, and splits the
 * results again by position. `ruleValue` then compares the followed book with each reduced one,
 * trip by trip, within each time window and regime. Without saved books, `starters` supplies rule
 * texts that are parsed like a saved file.
 */
#include "Evaluation/ShadowReport.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

constexpr double kShadowDay = 86'400;
constexpr int kShadowResamples = 1'000;

// The resampled 5–95 % range of a window's total difference, days drawn with replacement.
std::optional<std::pair<double, double>> shadowRange(const std::vector<double>& days, const std::string& seedText) {
  const std::size_t n = days.size();
  // Counts days with trades, not calendar days in the window: a 30-day window with trades on two
  // days gets no range.
  if (n < 3) return std::nullopt;
  // The seed comes from the text alone, so the same days in the same order give the same range on
  // every run.
  SplitMix64 generator(Stats::seed(seedText));
  std::vector<double> sums;
  sums.reserve(kShadowResamples);
  for (int draw = 0; draw < kShadowResamples; ++draw) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += days[generator.next() % static_cast<std::uint64_t>(n)];
    sums.push_back(sum);
  }
  std::sort(sums.begin(), sums.end());
  // These indexes rely on exactly 1,000 sorted sums: 50 lie below `sums[50]` and 50 above
  // `sums[949]`. Changing `kShadowResamples` means changing both.
  return std::pair{sums[50], sums[949]};
}

// A trip the book has no entry for falls back to its real result. When both books lack it, the
// difference is 0.
double shadowPnl(const ShadowBook::Result& book, const RoundTrip& trip, const std::string& id) {
  const auto found = book.pnl.find(id);
  return found != book.pnl.end() ? found->second : trip.realizedPnL();
}

ShadowReport::RuleValue ruleValue(const ShadowBook::Policy::Rule& rule, const ShadowBook::Result& with,
                                  const ShadowBook::Result& without, const std::vector<RoundTrip>& counted,
                                  const Calendar& calendar, Date now) {
  ShadowReport::RuleValue value{rule.id, rule.name, rule.coupled(), {}};
  for (const int days : ShadowReport::windows()) {
    // Counts back in spans of 86,400 seconds from `now`, not from midnight, so a 7-day window can
    // touch eight calendar days.
    const Date since = now - days * kShadowDay;
    for (const Regime regime : {Regime::expansion, Regime::riskOff, Regime::chop}) {
      ShadowReport::RuleValue::Window window{days, regime, 0, 0, 0, std::nullopt};
      // Day order, so the same trips always resample the same way.
      std::map<Date, double> byDay;
      for (const auto& trip : counted) {
        if (trip.openedAt < since || trip.openedAt > now || trip.regime != regime) continue;
        const std::string id = trip.id();
        // If the rule skips a trip that loses 50 without it, the difference is 0 - (-50) = 50 and
        // goes to `blocked`; skipping a gain of 30 adds 30 to `killed`. Knock-on effects count
        // too, such as money the rule freed for a later trip.
        const double diff = shadowPnl(with, trip, id) - shadowPnl(without, trip, id);
        if (diff > 0) {
          window.blocked += diff;
        } else {
          window.killed += -diff;
        }
        byDay[calendar.startOfDay(trip.openedAt)] += diff;
        // Trips the rule left unchanged count as well, so this is the window's trip count, not the
        // number of trips affected.
        ++window.trades;
      }
      std::vector<double> sums;
      sums.reserve(byDay.size());
      for (const auto& [day, sum] : byDay) sums.push_back(sum);
      window.range = shadowRange(sums, "shadow." + rule.id + "." + std::to_string(days) + "." + std::string(key(regime)));
      value.windows.push_back(window);
    }
  }
  return value;
}

std::string joinedRules(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += texts[i];
  }
  return out + "\n";
}

}  // namespace

std::optional<ShadowReport::RuleValue::Window> ShadowReport::RuleValue::window(int days, Regime regime) const {
  for (const auto& window : windows) {
    if (window.days == days && window.regime == regime) return window;
  }
  return std::nullopt;
}

const std::vector<int>& ShadowReport::windows() {
  static const std::vector<int> lengths{7, 30};
  return lengths;
}

std::optional<ShadowReport> ShadowReport::make(const std::vector<AdoptedRule>& adopted,
                                               const std::vector<std::pair<std::string, RuleFile>>& books,
                                               const std::vector<RoundTrip>& trips,
                                               const std::optional<CapitalFlows>& capital,
                                               const std::map<MarketFamily, Regime>& regimes, const Calendar& calendar,
                                               Date now) {
  const auto counted = TripSets::countedClosedSorted(trips);
  if (counted.size() < 10) return std::nullopt;
  // Stays none when no bankroll can be derived, and the books then run without a money limit.
  const auto bankroll = ShadowBook::Bankroll::funded(ShadowBook::Bankroll::from(capital, trips), trips);
  const auto live = ShadowBook::Policy::live(adopted, trips, calendar, now);

  // The followed book must stay first: the rule values below read it as `report.books.front()`.
  std::vector<ShadowBook::Policy> policies{live, ShadowBook::Policy::asTraded()};
  if (!books.empty()) {
    for (std::size_t i = 0; i < books.size() && i < 3; ++i) {
      policies.push_back(ShadowBook::Policy::named(books[i].first, books[i].second, ShadowBook::Policy::Kind::named));
    }
  } else {
    for (const auto& [name, text] : starters(live)) {
      policies.push_back(ShadowBook::Policy::named(name, RuleFile::read(text), ShadowBook::Policy::Kind::starter));
    }
  }
  // Marks where the leave-one-out books begin: the book without `live.rules[i]` sits at `mainCount
  // + i`.
  const std::size_t mainCount = policies.size();
  for (const auto& rule : live.rules) {
    ShadowBook::Policy without{live.name, live.kind, {}, live.leftOut};
    for (const auto& other : live.rules) {
      // Matches by id, so rules sharing an id would be left out together.
      if (other.id != rule.id) without.rules.push_back(other);
    }
    policies.push_back(std::move(without));
  }

  std::vector<std::optional<ShadowBook::Result>> results(policies.size());
  std::mutex resultsMutex;
  parallelFor(policies.size(), defaultWorkers(policies.size()), [&](std::size_t i) {
    auto result = ShadowBook::run(policies[i], trips, bankroll, calendar);
    const std::lock_guard lock(resultsMutex);
    results[i] = std::move(result);
  });

  ShadowReport report;
  for (std::size_t i = 0; i < mainCount; ++i) report.books.push_back(std::move(*results[i]));
  for (std::size_t i = 0; i < live.rules.size(); ++i) {
    // Reads the followed book from the report because the loop above has moved it out of
    // `results`.
    report.rules.push_back(ruleValue(live.rules[i], report.books.front(), *results[mainCount + i], counted, calendar, now));
  }
  report.regimes = regimes;
  return report;
}

std::vector<std::pair<std::string, std::string>> ShadowReport::starters(const ShadowBook::Policy& live) {
  std::vector<std::string> texts;
  for (const auto& rule : live.rules) {
    // A rule with only precomputed effects has no source text to put in a starter book.
    if (!rule.program) continue;
    const auto kind = rule.program->action().kind;
    if (kind == RuleProgram::Action::Kind::sellAfter || kind == RuleProgram::Action::Kind::sellAt ||
        kind == RuleProgram::Action::Kind::trail) {
      continue;
    }
    texts.push_back(rule.program->text());
  }
  // A starter book: sell after a 40% fall from the high, once up 100%
  const std::string trailName = L10n("Wide trail");
  const auto trail = RuleProgram::Action::trail(0.4, 1.0);
  auto withTrail = texts;
  withTrail.push_back("rule " + trailName + "\n  when buy\n  then " + trail.source());
  // A starter book: the followed rules without the rules that sell
  return {{L10n("No exit rules"), joinedRules(texts)}, {trailName, joinedRules(withTrail)}};
}

}  // namespace qx
