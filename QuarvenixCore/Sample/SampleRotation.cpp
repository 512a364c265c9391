/*
 * Makes up a burst of quick token flips for the sample: on one day without other trades, each
 * sale's proceeds mostly pay for the next buy, and what the last sale leaves goes into three
 * tokens that stay unsold. Sample::rotation picks the day and walks the legs, while one
 * RotationRun carries the generator, the token counter and the growing history through every hop.
 * All draws come from that single generator, so adding, dropping or reordering one changes what is
 * drawn after it.
 */
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Stats.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

// The return is a fraction before slippage, so -0.12 loses 12%.
struct Hop {
  double ret{};
  double minutes{};
};

// The start is local time, and only the first hop spends `amount`; later hops spend what the sale
// before them left.
struct Leg {
  int hour{};
  int minute{};
  double amount{};
  std::vector<Hop> hops{};
};

// The offset counts from the last sale of the last leg. The ratio sets the final price against the
// entry: 0.94 leaves the token 6% down.
struct Hold {
  double offsetMinutes{};
  double ratio{};
};

// Nine hops and three held tokens take twelve symbols, so none repeats; a thirteenth token would
// start again at the first.
constexpr std::array<std::string_view, 12> kRotationSymbols = {
    "SPIN", "LOOP", "TWIRL", "EDDY", "SWIRL", "ORBIT", "CYCLE", "GYRE", "VORTEX", "WHIRL", "HELIX", "SPIRAL"};

/// One run of the rotation: its own generator, token counter and results.
struct RotationRun {
  SplitMix64 generator{Stats::seed("rotation")};
  std::size_t counter{};
  Sample::History result{};

  double U(double lo, double hi) { return Stats::uniform(generator, lo, hi); }

  /// A new token: 32 drawn bytes in base58 and the next rotation symbol.
  std::pair<std::string, std::string> token() {
    std::string address = sample_draws::solanaAddress(generator);
    std::string symbol(kRotationSymbols[counter % kRotationSymbols.size()]);
    ++counter;
    return {std::move(address), std::move(symbol)};
  }

  /// A bonding-curve movement of the sample's Solana wallet; the id and the fee are drawn
  /// here, in that order.
  void trade(Date at, double nativeDelta, const std::string& address, double tokenDelta, const std::string& symbol,
             bool opening) {
    const Network solana = Network::solana();
    // The id is drawn before the fee.
    std::string id = Sample::txID(solana, generator);
    const double fee = Sample::fee(solana, at, generator);
    Movement movement = Sample::walletMovement(solana, std::move(id), at, true, fee);
    // The coin side arrives in USD and is divided by the coin's price at that time: -450 USD at a
    // price of 150 becomes -3 coins. The token side is already a quantity.
    movement.deltas = {{"native", nativeDelta / Sample::nativeQuote(solana, at).price}, {address, tokenDelta}};
    movement.symbols = {{address, symbol}};
    result.movements.push_back(Sample::solanaCosts(std::move(movement), opening, true));
  }

  // Prices must be above 0, as their logarithms are kept, and callers pass the points in time
  // order. Curve, listing date and symbol go under the same price key.
  void record(const std::string& address, const std::string& symbol, Date listedAt,
              const std::vector<std::pair<double, double>>& points) {
    const std::string key = AssetID::token(Network::solana(), address).priceKey();
    Sample::Curve curve;
    for (const auto& [time, price] : points) {
      curve.times.push_back(time);
      curve.logs.push_back(std::log(price));
    }
    result.curves[key] = std::move(curve);
    result.listed[key] = listedAt;
    result.symbols[key] = symbol;
  }

  /// One hop: buys a fresh token at `t` with `amount` USD and sells it `minutes` later at
  /// a return of `ret` before slippage; gives the proceeds and the sale time.
  std::pair<double, Date> hop(Date t, double amount, double ret, double minutes) {
    const auto [address, symbol] = token();
    const Date listedAt = t - U(20, 90) * 60;
    const double p0 = std::pow(10.0, U(-5.5, -3.5));
    const double x = U(0.006, 0.014);
    const Date sold = t + minutes * 60;
    const double y = U(1.5, 4.0);
    // Slippage is in this price and again in the proceeds, so a hop returns amount * (1 + ret) *
    // ((1 - x) / (1 + x))^2: 450 USD at -0.12 with x = 0.01 gives about 380 USD.
    const double c = p0 * (1 + ret) * (1 - x) / (1 + x);

    std::vector<std::pair<double, double>> points;
    points.emplace_back(listedAt, p0 / y);
    points.emplace_back(t, p0);
    // Half the hold in seconds, with about half the return made by then.
    points.emplace_back(t + minutes * 30, (1 + ret / 2 + U(-0.03, 0.03)) * p0);
    points.emplace_back(sold, c);
    points.emplace_back(sold + 3'600, U(0.5, 0.9) * c);
    points.emplace_back(sold + 259'200, U(0.05, 0.30) * c);

    const double qty = amount / (p0 * (1 + x));
    const double proceeds = qty * c * (1 - x);
    trade(t, -amount, address, qty, symbol, true);
    trade(sold, proceeds, address, -qty, symbol, false);
    record(address, symbol, listedAt, points);
    return {proceeds, sold};
  }
};

/// Whether no trade of the list opens, or sells, on the local day of `day`.
bool isQuiet(const std::vector<Sample::Trade>& trades, Date day, const Calendar& calendar) {
  const Date start = calendar.startOfDay(day);
  for (const auto& trade : trades) {
    if (calendar.startOfDay(trade.open) == start) return false;
    // A trade still open has no sale day to compare, so it counts by its opening day alone.
    if (trade.isClosed() && calendar.startOfDay(trade.close()) == start) return false;
  }
  return true;
}

Date onDay(Date day, int hour, int minute, const Calendar& calendar) {
  // If the calendar cannot form the time, plain seconds are added, so `day` has to be the start of
  // a day: 15:10 is 54,600 seconds after it.
  return calendar.settingTime(day, hour, minute).value_or(day + hour * 3'600.0 + minute * 60.0);
}

}  // namespace

Sample::History Sample::rotation(const std::vector<Trade>& trades, Date today, const Calendar& calendar) {
  static const std::vector<Leg> legs = {
      {15, 10, 450, {{-0.12, 9}, {-0.17, 6}, {+0.05, 12}, {-0.21, 7}}},
      {21, 40, 520, {{-0.09, 11}, {-0.19, 5}, {-0.14, 8}, {+0.04, 10}, {-0.24, 6}}},
  };
  static constexpr Hold holds[] = {{2, 0.94}, {5, 0.89}, {8, 1.08}};

  std::optional<Date> quietDay;
  // Starting two days back leaves room for the held tokens' curves: their point six hours after an
  // evening buy falls early the next day, still before the last one, an hour before `today`.
  for (int d = 2; d <= 12 && !quietDay; ++d) {
    const Date day = calendar.addingDays(today, -d).value_or(today - d * 86'400.0);
    if (isQuiet(trades, day, calendar)) quietDay = day;
  }
  if (!quietDay) return {};

  RotationRun rotation;
  // Each hop overwrites both, so after the loops they describe the second leg's last sale; the
  // first leg's money is not carried over.
  double lastProceeds = 0;
  Date lastSale = 0;
  for (const Leg& leg : legs) {
    Date t = onDay(*quietDay, leg.hour, leg.minute, calendar);
    double amount = leg.amount;
    for (const Hop& hop : leg.hops) {
      const auto [proceeds, sold] = rotation.hop(t, amount, hop.ret, hop.minutes);
      const double kept = rotation.U(0.97, 0.995);
      const double gap = sample_draws::minutesRounded(rotation.generator, 1, 4);
      amount = kept * proceeds;
      t = sold + gap;
      lastProceeds = proceeds;
      lastSale = sold;
    }
  }

  // What is left is split over three fresh tokens that are still held.
  const double per = lastProceeds * 0.97 / 3;
  auto next = rotation.token();
  for (std::size_t i = 0; i < std::size(holds); ++i) {
    const auto [address, symbol] = next;
    const Date buy = lastSale + holds[i].offsetMinutes * 60;
    const Date listedAt = buy - rotation.U(30, 70) * 60;
    const double p0 = std::pow(10.0, rotation.U(-5.5, -3.5));
    const double x = rotation.U(0.006, 0.014);
    const double y = rotation.U(1.5, 3.0);
    std::vector<std::pair<double, double>> points;
    points.emplace_back(listedAt, p0 / y);
    points.emplace_back(buy, p0);
    const double z = rotation.U(1.02, 1.15);
    points.emplace_back(buy + 3'600, z * p0);
    const double w = rotation.U(0.68, 0.78);
    // Both factors apply, so two hours in the price stands at about 69% to 90% of the entry.
    points.emplace_back(buy + 7'200, z * w * p0);
    const double v = rotation.U(0.85, 1.0);
    points.emplace_back(buy + 21'600, v * p0);
    points.emplace_back(today - 3'600, holds[i].ratio * p0);

    rotation.trade(buy, -per, address, per / (p0 * (1 + x)), symbol, true);
    rotation.record(address, symbol, listedAt, points);
    // Drawn only when another hold follows, so no token is drawn without being bought.
    if (i + 1 < std::size(holds)) next = rotation.token();
  }
  // The result is a member, so returning it without the move would copy the whole history.
  return std::move(rotation.result);
}

}  // namespace qx
