#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Stats.h"
#include "Records/Advice.h"
#include "Records/SolanaKey.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"
#include "Sources/SolanaPrograms.h"

namespace qx {

namespace {

using Kind = Sample::Kind;

// Unlike the shown sample's Base mix, a rare oversized buy is drawn here too.
constexpr Sample::MixRow kOtherMix[] = {
    {Kind::win, 0.55}, {Kind::loss, 0.35}, {Kind::bigLoss, 0.08}, {Kind::oversized, 0.02}};


/// The start of the day `back` calendar days before `today`, each asked of the calendar
/// once.
class DaysBack {
 public:
  DaysBack(Date today, const Calendar& calendar) : today_(today), calendar_(&calendar) {}

  Date operator()(int back) {
    if (const auto known = days_.find(back); known != days_.end()) return known->second;
    const auto day = calendar_->addingDays(today_, -back);
    // The check on the call covers the farthest day; a calendar that still cannot form a
    // nearer one gets no made-up date.
    if (!day) throw std::invalid_argument("The calendar cannot count " + std::to_string(back) + " days back.");
    return days_.emplace(back, *day).first->second;
  }

 private:
  Date today_;
  const Calendar* calendar_;
  std::map<int, Date> days_{};
};

/// Appends the trades of one burst, at most `count`, from `open` on.
void burst(std::vector<Sample::Trade>& trades, const Network& network, Date open, std::int64_t count,
           SplitMix64& generator) {
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  const bool solana = network == Network::solana();
  for (std::int64_t i = 0; i < count; ++i) {
    Sample::Trade trade;
    trade.network = network;
    trade.kind = Sample::pickKind(solana ? std::span<const Sample::MixRow>(sample_draws::kSolanaMix)
                                         : std::span<const Sample::MixRow>(kOtherMix),
                                  generator);
    trade.open = open;
    Sample::fillTrade(trade, false, false, generator);
    // A position not sold yet ends its burst.
    if (U(0, 1) < 0.01) {
      trade.hold = 0;
      trades.push_back(std::move(trade));
      return;
    }
    if (!trade.isClosed()) {
      trades.push_back(std::move(trade));
      return;
    }
    trade.shape = Sample::shape(trade, generator);
    const Date close = trade.close();
    trades.push_back(std::move(trade));
    // Drawn after every trade that goes on, the burst's last one included.
    open = close + std::round(U(5, 35)) * 60;
  }
}

}  // namespace

Sample::Kind Sample::pickKind(std::span<const MixRow> mix, SplitMix64& generator) {
  double x = Stats::uniform(generator, 0, 1);
  for (const MixRow& row : mix) {
    x -= row.share;
    if (x < 0) return row.kind;
  }
  return mix.empty() ? Kind::win : mix.back().kind;
}

std::vector<Movement> Sample::sellOrder(const Movement& movement, SplitMix64& generator, std::string_view program) {
  const Network solana = Network::solana();
  const auto native = movement.deltas.find("native");
  if (movement.network != solana || native == movement.deltas.end() || !(native->second > 0)) return {movement};
  if (!(Stats::uniform(generator, 0, 1) < 0.03)) return {movement};
  const auto token = std::find_if(movement.deltas.begin(), movement.deltas.end(),
                                  [](const auto& delta) { return delta.first != "native"; });
  if (token == movement.deltas.end()) return {movement};

  // What the order pays out is the sale's coin without the rent coming back and with the
  // tip the wallet paid added back: the order itself pays neither.
  const double refund = movement.costs ? movement.costs->rentRefunded : 0;
  const double paid = movement.costs ? movement.costs->paid() : 0;
  const double proceeds = native->second - refund + paid;
  const double amount = -token->second;

  // An order account holds no key, so it lies off the curve.
  std::vector<std::uint8_t> bytes = sample_draws::bytes(generator, 32);
  while (SolanaKey::isOnCurve(bytes)) bytes = sample_draws::bytes(generator, 32);
  const std::string account = SolanaKey::base58Encode(bytes);

  std::vector<Movement> out;
  Movement deposit = walletMovement(solana, txID(solana, generator), movement.time - 30, true, movement.fee);
  deposit.wallet = movement.wallet;
  deposit.deltas = {{token->first, token->second}};
  deposit.symbols = movement.symbols;
  deposit.sentTo = std::map<std::string, std::string>{{token->first, account}};
  deposit.programs = std::vector<std::string>{std::string(program)};
  out.push_back(std::move(deposit));

  const std::vector<double> fractions = Stats::uniform(generator, 0, 1) < 1.0 / 3 ? std::vector<double>{0.4, 0.6}
                                                                                  : std::vector<double>{1.0};
  const std::size_t n = fractions.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    std::string id = last ? movement.txID : txID(solana, generator);
    Movement fill = walletMovement(solana, std::move(id), movement.time - 10.0 * static_cast<double>(n - 1 - i), false, 0);
    fill.wallet = movement.wallet;
    fill.deltas = {{"native", proceeds * fractions[i]}};
    fill.drawnFrom = std::map<std::string, std::map<std::string, double>>{
        {token->first, {{account, amount * fractions[i]}}}};
    out.push_back(std::move(fill));
  }
  return out;
}

Sample Sample::synthetic(std::int64_t trades, std::uint64_t seed, int days, Date now, const Calendar& calendar) {
  // Refused up front: the day draw needs at least one day to pick from, and the liquidity
  // times a span of seconds above 0.
  if (trades < 0) throw std::invalid_argument("A synthetic trader needs 0 or more trades, not " + std::to_string(trades) + ".");
  if (days < 1) throw std::invalid_argument("A synthetic trader needs at least 1 day, not " + std::to_string(days) + ".");
  const Date today = calendar.startOfDay(now);
  if (!calendar.addingDays(today, -days)) {
    throw std::invalid_argument("The calendar cannot count " + std::to_string(days) + " days back from that time.");
  }

  SplitMix64 generator(seed);
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };

  // Bursts on random days until the requested count is made.
  std::vector<Trade> made;
  made.reserve(static_cast<std::size_t>(std::min<std::int64_t>(trades, 1'000'000)));
  DaysBack daysBack(today, calendar);
  while (static_cast<std::int64_t>(made.size()) < trades) {
    const Network network = U(0, 1) < 0.75 ? Network::solana() : Network::base();
    const auto k = generator.index(days);
    const Date dayStart = daysBack(static_cast<int>(k) + 1);
    const Date open = dayStart + static_cast<double>(generator.index(1'320)) * 60;
    const std::int64_t size = generator.index(5) + 1;
    burst(made, network, open, std::min(trades - static_cast<std::int64_t>(made.size()), size), generator);
  }

  // Sales from 23:50 yesterday on have not happened yet.
  std::vector<Trade> kept;
  kept.reserve(made.size());
  for (auto& trade : made) {
    if (!trade.isClosed() || trade.close() < today - 600) kept.push_back(std::move(trade));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Trade& a, const Trade& b) { return a.open < b.open; });

  const std::vector<Token> tokens = assignTokens(kept, generator);
  History history = tokenHistory(tokens, today, generator);

  // A few sales become resting sell orders.
  const auto& programs = solana::orderPrograms();
  if (programs.empty()) throw std::logic_error("No Solana order program is known.");
  const std::string& program = *programs.begin();
  std::vector<Movement> movements;
  movements.reserve(history.movements.size() + history.movements.size() / 16);
  for (const Movement& movement : history.movements) {
    auto rewritten = sellOrder(movement, generator, program);
    movements.insert(movements.end(), std::make_move_iterator(rewritten.begin()), std::make_move_iterator(rewritten.end()));
  }

  // One add-liquidity attempt per hundred kept trades, at a second within the days.
  for (std::size_t i = 0; i < kept.size() / 100; ++i) {
    const auto k = generator.index(static_cast<std::int64_t>(days) * static_cast<std::int64_t>(kSecondsPerDay) - 1);
    if (auto liquidity = liquidityMove(today - static_cast<double>(k + 1), tokens, history.curves, generator)) {
      movements.push_back(std::move(*liquidity));
    }
  }

  Advice advice;
  advice.rule = "Price stop on Solana: sell immediately when a position is down 15% from your entry.";

  std::stable_sort(movements.begin(), movements.end(), [](const Movement& a, const Movement& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.txID < b.txID;
  });

  Sample sample;
  sample.day = today;
  sample.movements = std::move(movements);
  sample.adopted = {sample_draws::priceStopRule(std::move(advice), today - 21 * kSecondsPerDay)};
  sample.curves = std::move(history.curves);
  sample.listed = std::move(history.listed);
  sample.symbols = std::move(history.symbols);
  return sample;
}

}  // namespace qx
