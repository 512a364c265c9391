#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Base58.h"
#include "Foundation/ProgramAddress.h"
#include "Foundation/Stats.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

constexpr std::string_view kSolanaExchange = "H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS";
constexpr std::string_view kBaseExchange = "0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511";

double result(const Sample::Trade& trade) { return trade.usd * trade.ret; }

/// Money that reached a sample wallet from the exchange: a deposit or a first funding.
Movement received(const Network& network, std::string txID, Date time, double usd) {
  Movement movement = Sample::walletMovement(network, std::move(txID), time, false, 0);
  movement.deltas = {{"native", usd / Sample::nativeQuote(network, time).price}};
  const bool solana = network == Network::solana();
  movement.receivedFrom = std::map<std::string, std::string>{{"native", std::string(solana ? kSolanaExchange : kBaseExchange)}};
  movement.peersRead = true;
  return movement;
}

/// The lowest USD value the network's coin balance of the sample wallet reaches over the
/// movements, 0 at most. Rent counts as still held: it comes back when the account closes.
double lowestValue(const Network& network, const std::vector<const Movement*>& movements) {
  std::vector<const Movement*> mine;
  for (const Movement* movement : movements) {
    if (movement->network == network) mine.push_back(movement);
  }
  std::stable_sort(mine.begin(), mine.end(), [](const Movement* a, const Movement* b) { return a->time < b->time; });
  double balance = 0;
  double lowest = 0;
  for (const Movement* movement : mine) {
    if (const auto native = movement->deltas.find("native"); native != movement->deltas.end()) balance += native->second;
    balance -= movement->fee;
    if (movement->costs) balance += movement->costs->rentPaid - movement->costs->rentRefunded;
    lowest = std::min(lowest, balance * Sample::nativeQuote(network, movement->time).price);
  }
  return lowest;
}

}  // namespace

Sample::CashPlan Sample::cashPlan(const std::vector<Trade>& trades, Date day, const Calendar& calendar) {
  CashPlan plan;
  const Date cutoff = day - 691'200;

  // Results by the day of the sale, and the typical bad day among them.
  std::vector<Trade> closed;
  for (const auto& trade : trades) {
    if (trade.isClosed()) closed.push_back(trade);
  }
  std::map<Date, std::vector<Trade>> byDay;
  for (const auto& trade : closed) byDay[closeDay(trade, calendar)].push_back(trade);
  std::vector<double> badDays;
  for (const auto& [start, dayTrades] : byDay) {
    double sum = 0;
    for (const auto& trade : dayTrades) sum += result(trade);
    if (sum < 0) badDays.push_back(-sum);
  }
  std::sort(badDays.begin(), badDays.end());
  plan.typicalBadDay = badDays.empty() ? 0 : badDays[badDays.size() / 2];

  // The moment each day's running result first reached a typical bad day.
  for (auto& [start, dayTrades] : byDay) {
    byClose(dayTrades);
    double running = 0;
    for (const auto& trade : dayTrades) {
      running += result(trade);
      if (running <= -plan.typicalBadDay) {
        plan.stops.push_back(trade.close());
        break;
      }
    }
  }
  std::sort(plan.stops.begin(), plan.stops.end());

  // The result of the week after a moment.
  auto weekAfter = [&](Date moment) {
    double sum = 0;
    for (const auto& trade : closed) {
      if (trade.close() > moment && trade.close() <= moment + kSecondsPerWeek) sum += result(trade);
    }
    return sum;
  };

  // The worst bad days whose following week still lost.
  std::vector<std::pair<Date, double>> losingStops;
  for (Date stop : plan.stops) {
    if (stop >= cutoff) continue;
    const double week = weekAfter(stop);
    if (week < 0) losingStops.emplace_back(stop, week);
  }
  std::stable_sort(losingStops.begin(), losingStops.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  if (losingStops.size() > 6) losingStops.resize(6);
  for (const auto& [stop, week] : losingStops) plan.badDays.push_back(stop);

  // Calm moments: half-day steps well clear of a stop, the best weeks first, spread out.
  if (!trades.empty()) {
    Date earliest = trades.front().open;
    for (const auto& trade : trades) earliest = std::min(earliest, trade.open);
    for (Date c = earliest + 259'200; c < cutoff; c += 43'200) {
      const bool nearStop =
          std::any_of(plan.stops.begin(), plan.stops.end(), [c](Date s) { return s <= c && c - s < 288'000; });
      if (!nearStop) plan.calm.push_back(c);
    }
  }
  std::vector<std::pair<Date, double>> ranked;
  for (Date c : plan.calm) ranked.emplace_back(c, weekAfter(c));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& candidate : ranked) {
    if (plan.picked.size() == 7) break;
    const Date c = candidate.first;
    const bool apart =
        std::all_of(plan.picked.begin(), plan.picked.end(), [c](Date p) { return std::abs(c - p) >= 259'200; });
    if (apart) plan.picked.push_back(c);
  }
  return plan;
}

std::vector<Movement> Sample::cashFlows(const std::vector<Trade>& trades, const std::vector<Movement>& movements, Date day,
                                        const Calendar& calendar) {
  SplitMix64 generator(0x4D6F6E6579496EULL);
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  const Network solana = Network::solana();
  const Network base = Network::base();
  const CashPlan plan = cashPlan(trades, day, calendar);
  std::vector<Date> badDayDeposits;
  for (Date stop : plan.badDays) badDayDeposits.push_back(stop + U(3, 16) * kSecondsPerHour);

  std::vector<Movement> built;
  // Deposits after bad days, all on Solana.
  for (Date time : badDayDeposits) {
    const double amount = U(600, 1'100);
    built.push_back(received(solana, txID(solana, generator), time, amount));
  }
  // Deposits at calm times.
  for (Date c : plan.picked) {
    const Network network = U(0, 1) < 0.7 ? solana : base;
    const Date time = c + U(0, 4) * kSecondsPerHour;
    const double amount = U(400, 900);
    built.push_back(received(network, txID(network, generator), time, amount));
  }

  // A recipient that reads as an ordinary wallet: a key on the curve.
  std::vector<std::uint8_t> key;
  do {
    key = sample_draws::bytes(generator, 32);
  } while (!isOnCurve(key));
  const std::string recipient = base58Encode(key);

  // Two withdrawals to it.
  for (double daysBefore : {33.4, 19.6}) {
    const Date time = day - daysBefore * 86'400;
    const double amount = U(150, 260);
    Movement movement = walletMovement(solana, txID(solana, generator), time, true, 0.000005);
    movement.deltas = {{"native", -amount / nativeQuote(solana, time).price}};
    movement.sentTo = std::map<std::string, std::string>{{"native", recipient}};
    movement.peersRead = true;
    built.push_back(std::move(movement));
  }

  // The first funding of each wallet: a cushion above the lowest the balance reaches.
  Date earliestMovement = std::numeric_limits<double>::infinity();
  for (const auto& movement : movements) earliestMovement = std::min(earliestMovement, movement.time);
  if (movements.empty()) return built;
  for (const Network& network : {solana, base}) {
    const Date time = earliestMovement - U(40, 90) * 60;
    const double cushion = U(250, 400);
    std::string id = txID(network, generator);
    std::vector<const Movement*> all;
    for (const auto& movement : movements) all.push_back(&movement);
    for (const auto& movement : built) all.push_back(&movement);
    const double lowest = lowestValue(network, all);
    built.push_back(received(network, std::move(id), time, cushion - lowest));
  }
  return built;
}

}  // namespace qx
