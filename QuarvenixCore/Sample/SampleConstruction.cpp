/*
 * Builds the made-up trading history of the sample from one seeded generator. Runs of trades are
 * laid over the 75 days before today, given their kinds, joined by four fixed episodes and then
 * filled with values, times and price shapes. The constructor turns the kept trades into tokens,
 * movements and curves and stores them sorted, with one adopted rule. The generator goes by
 * reference from step to step, so adding, dropping or reordering a single draw changes everything
 * drawn after it.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Records/Advice.h"
#include "Records/RuleSpec.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

using Kind = Sample::Kind;
using Group = Sample::Group;

// The shares add up to 1, and the row order matters: it breaks ties when `assignKinds` hands out
// leftover trades.
constexpr Sample::MixRow kBaseMix[] = {{Kind::win, 0.56}, {Kind::loss, 0.36}, {Kind::bigLoss, 0.08}};

// `group` is copied to each trade of the episode; a set value gives shorter gaps between trades
// and keeps them out of the window before adoption.
struct Episode {
  int daysAgo{};
  int hour{};
  int minute{};
  std::vector<Kind> kinds{};
  std::optional<int> group{};
};

// The 15% in the advice has to match the 0.15 that `sample_draws::priceStopRule` puts into the
// rule itself.
AdoptedRule priceStopRule(Date adoptedAt) {
  Advice advice;
  // Translator: advice of the sample's rule; the minus signs are U+2212
  advice.rule = L10n("Price stop on Solana: sell right away when a position drops 15% from your entry. Don't wait for a bounce.");
  advice.why = L10n("Losses below \u221215% are a small share of your losers, but drive most of your total loss.");
  advice.measure = L10n("No closed trade below \u221218% unless price gapped past the stop.");
  return sample_draws::priceStopRule(std::move(advice), adoptedAt);
}

}  // namespace

// Has to run after `assignKinds`, which would overwrite the kinds set here.
void Sample::sizeBaseRuns(std::vector<Group>& groups) {
  std::vector<Group*> baseGroups;
  for (auto& group : groups) {
    if (!group.empty() && group.front().network == Network::base()) baseGroups.push_back(&group);
  }
  const std::size_t m = baseGroups.size();
  // Fewer than five groups would make the step 0 and the remainder below a division by zero.
  if (m < 5) return;
  const std::size_t step = m / 5;
  for (std::size_t k = 0; k < m; ++k) {
    // Spreads the picks evenly: 20 Base groups give a step of 4 and pick places 2, 6, 10, 14 and
    // 18.
    if (k % step != 2) continue;
    Group& group = *baseGroups[k];
    group.back().kind = Kind::oversized;
    if (group.size() == 2) group.front().kind = Kind::loss;
  }
}

// Goes from the oldest day to the newest and leaves groups in order of time, which `assignKinds`
// relies on for its quarters. Trades of one run share an opening time here; `trades` moves the
// later ones on.
void Sample::randomRuns(Date today, const Calendar& calendar, std::vector<Group>& groups, SplitMix64& generator) {
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  auto whole = [](double value) { return static_cast<int>(std::trunc(value)); };
  for (int daysAgo = 75; daysAgo >= 1; --daysAgo) {
    // The scripted episodes have these days to themselves.
    if (daysAgo == 58 || daysAgo == 41 || daysAgo == 15 || daysAgo == 6) continue;
    if (!(U(0, 1) < 0.6)) continue;
    const double w = U(0, 1);
    // Only the chosen branch draws its hour. The upper ends stop just short of a whole number
    // because the value is cut: 0 to 2.99 gives hours 0, 1 or 2.
    int hour = w < 0.12 ? whole(U(0, 2.99)) : w < 0.35 ? whole(U(8, 11.99)) : w < 0.7 ? whole(U(12, 17.99)) : whole(U(18, 22.99));
    const int runs = U(0, 1) < 0.3 ? 2 : 1;
    for (int run = 0; run < runs; ++run) {
      if (run == 1) hour += whole(U(4, 7.99));
      // A second run starts at least four hours later, so after a first run at 19 or later it is
      // dropped.
      if (hour > 22) break;
      const Network network = U(0, 1) < 0.62 ? Network::solana() : Network::base();
      const bool solana = network == Network::solana();
      int count = 0;
      if (U(0, 1) < (solana ? 0.35 : 0.45)) {
        count = 1;
      } else {
        // Reached by 65% of Solana runs, so about 39% of them have two trades and 26% three.
        count = U(0, 1) < (solana ? 0.6 : 0.65) ? 2 : 3;
      }
      const int minute = whole(U(0, 59.99));
      Trade trade;
      trade.network = network;
      // A placeholder until `assignKinds` sets the real kind.
      trade.kind = Kind::win;
      trade.open = daysAgoAt(today, daysAgo, hour, minute, calendar);
      groups.emplace_back(static_cast<std::size_t>(count), trade);
    }
  }
}

Date Sample::daysAgoAt(Date today, int days, int hour, int minute, const Calendar& calendar) {
  // Neither calendar step fails for a finite day; the plain arithmetic only keeps the
  // sample whole if one ever did.
  const Date day = calendar.addingDays(today, -days).value_or(today - days * 86'400.0);
  return calendar.settingTime(day, hour, minute).value_or(day + hour * 3'600.0 + minute * 60.0);
}

// Deals kinds out by quarters of the network's trades, so that each stretch of the history holds
// close to the same mix rather than leaving bad trades to cluster by chance.
void Sample::assignKinds(const Network& network, std::span<const MixRow> mix, std::vector<Group>& groups,
                         SplitMix64& generator) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty() || groups[g].front().network != network) continue;
    for (std::size_t t = 0; t < groups[g].size(); ++t) pairs.emplace_back(g, t);
  }
  const auto n = static_cast<double>(pairs.size());
  for (int q = 0; q < 4; ++q) {
    // Each quarter ends where the next begins, so no trade is missed or dealt twice: 10 trades
    // split at 3, 5 and 8.
    const auto lo = static_cast<std::size_t>(std::round(q * n / 4));
    const auto hi = static_cast<std::size_t>(std::round((q + 1) * n / 4));
    const std::size_t size = hi - lo;

    // Whole shares first, then the rest one each to the largest fractions (table order
    // among equals).
    std::vector<std::size_t> counts(mix.size());
    std::vector<double> fractions(mix.size());
    std::size_t given = 0;
    for (std::size_t r = 0; r < mix.size(); ++r) {
      const double quota = mix[r].share * static_cast<double>(size);
      counts[r] = static_cast<std::size_t>(std::trunc(quota));
      fractions[r] = quota - static_cast<double>(counts[r]);
      given += counts[r];
    }
    std::vector<std::size_t> order(mix.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fractions[a] > fractions[b]; });
    // With 20 trades, the Base mix asks for 11.2, 7.2 and 1.6. Whole shares give 11, 7 and 1, and
    // the one left over goes to the largest fraction, making 11, 7 and 2.
    for (std::size_t k = 0; given + k < size && !order.empty(); ++k) ++counts[order[k % order.size()]];

    std::vector<Kind> kinds;
    for (std::size_t r = 0; r < mix.size(); ++r) kinds.insert(kinds.end(), counts[r], mix[r].kind);
    Stats::shuffle(std::span<Kind>(kinds), generator);
    for (std::size_t j = 0; j < kinds.size() && lo + j < hi; ++j) {
      const auto [g, t] = pairs[lo + j];
      groups[g][t].kind = kinds[j];
    }
  }
}

// All trades get the same opening time; `trades` spaces them out later.
void Sample::scripted(Date open, std::span<const Kind> kinds, std::optional<int> group, std::vector<Group>& groups) {
  Group trades;
  for (Kind kind : kinds) {
    Trade trade;
    trade.network = Network::solana();
    trade.kind = kind;
    trade.open = open;
    trade.group = group;
    trades.push_back(std::move(trade));
  }
  groups.push_back(std::move(trades));
}

std::vector<Sample::Trade> Sample::trades(Date today, const Calendar& calendar, SplitMix64& generator) {
  std::vector<Group> groups;
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };

  // Runs, their kinds, the oversized Base buys and the scripted episodes.
  randomRuns(today, calendar, groups, generator);
  assignKinds(Network::solana(), sample_draws::kSolanaMix, groups, generator);
  assignKinds(Network::base(), kBaseMix, groups, generator);
  sizeBaseRuns(groups);
  const std::vector<Episode> episodes = {
      {58, 14, 10, {Kind::loss, Kind::loss, Kind::loss, Kind::loss}, 1},
      {41, 21, 25, {Kind::loss, Kind::loss, Kind::loss}, 2},
      {15, 10, 20, {Kind::stopped}, std::nullopt},
      {6, 16, 45, {Kind::stopped}, std::nullopt},
  };
  // Added after the kinds are dealt, so the scripted kinds stay as written and don't count towards
  // the Solana mix.
  for (const auto& episode : episodes) {
    scripted(daysAgoAt(today, episode.daysAgo, episode.hour, episode.minute, calendar), episode.kinds, episode.group,
             groups);
  }

  // Values, the laying out of each run, and the price paths.
  const Date adoption = daysAgoAt(today, 21, 9, 0, calendar);
  const Date windowStart = daysAgoAt(today, 42, 9, 0, calendar);
  for (auto& group : groups) {
    for (std::size_t j = 0; j < group.size(); ++j) {
      Trade& trade = group[j];
      const Date first = group.front().open;
      const bool solana = trade.network == Network::solana();
      // Judged by the run's first opening, so a run that crosses the boundary is treated as one.
      // The episode 41 days ago falls inside the window but is left out by its group.
      const bool inWindow = solana && !trade.group && windowStart <= first && first < adoption;
      const bool afterAdoption = solana && first >= adoption;
      fillTrade(trade, inWindow, afterAdoption, generator);
      if (j > 0) {
        const Trade& previous = group[j - 1];
        const double gap = trade.group ? std::round(U(4, 12)) : std::round(U(5, 35));
        // Needs the previous trade's final opening and hold, hence the order of the loop. One
        // opened at 14:10, held 20 minutes and followed by a 7-minute gap puts the next at 14:37.
        trade.open = previous.open + previous.hold + gap * 60;
      }
      trade.shape = shape(trade, generator);
    }
  }

  // The two positions still open, then the trades that sold before 23:50 yesterday.
  std::vector<Trade> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  // These positions skip `fillTrade` and `shape`, so they take no draws.
  auto openPosition = [&](const Network& network, Kind kind, Date open, double usd, double slip) {
    Trade trade;
    trade.network = network;
    trade.kind = kind;
    trade.open = open;
    trade.usd = usd;
    trade.slip = slip;
    all.push_back(std::move(trade));
  };
  openPosition(Network::solana(), Kind::loss, daysAgoAt(today, 40, 15, 5, calendar), 420, 0.01);
  openPosition(Network::base(), Kind::win, daysAgoAt(today, 1, 19, 30, calendar), 600, 0.004);

  std::vector<Trade> kept;
  for (auto& trade : all) {
    // Dropping happens after all draws, so a different cutoff leaves the values of the other
    // trades alone.
    if (!trade.isClosed() || trade.close() < today - 600) kept.push_back(std::move(trade));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Trade& a, const Trade& b) { return a.open < b.open; });
  return kept;
}

Sample::Sample(Date now, const Calendar& calendar) {
  // The trades, from the one generator that also feeds the tokens below.
  const Date today = calendar.startOfDay(now);
  SplitMix64 generator(kSeed);
  const std::vector<Trade> kept = trades(today, calendar, generator);

  // Tokens, their histories, the liquidity, the cash flows and the rotation.
  const std::vector<Token> tokens = assignTokens(kept, generator);
  History history = tokenHistory(tokens, today, generator);
  if (auto liquidity = liquidityMove(daysAgoAt(today, 9, 11, 40, calendar), tokens, history.curves, generator)) {
    history.movements.push_back(std::move(*liquidity));
  }
  // Has to follow the liquidity move, because the first funding of each wallet is sized from the
  // lowest balance over the movements passed in.
  auto flows = cashFlows(kept, history.movements, today, calendar);
  history.movements.insert(history.movements.end(), std::make_move_iterator(flows.begin()),
                           std::make_move_iterator(flows.end()));
  History rotated = rotation(kept, today, calendar);
  history.movements.insert(history.movements.end(), std::make_move_iterator(rotated.movements.begin()),
                           std::make_move_iterator(rotated.movements.end()));
  // On a key both hold, the token histories' entry stays.
  history.curves.merge(rotated.curves);
  history.listed.merge(rotated.listed);
  history.symbols.merge(rotated.symbols);

  // Movements by time, then id.
  std::stable_sort(history.movements.begin(), history.movements.end(), [](const Movement& a, const Movement& b) {
    // The id settles equal times, so the order doesn't depend on which step added a movement.
    if (a.time != b.time) return a.time < b.time;
    return a.txID < b.txID;
  });

  // The adopted price stop and the result.
  day = today;
  movements = std::move(history.movements);
  // The same moment as `adoption` in `trades`; change both together, or the trades filled as after
  // adoption no longer match the rule's date.
  adopted = {priceStopRule(daysAgoAt(today, 21, 9, 0, calendar))};
  curves = std::move(history.curves);
  listed = std::move(history.listed);
  symbols = std::move(history.symbols);
}

}  // namespace qx
