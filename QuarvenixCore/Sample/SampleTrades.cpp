/*
 * Turns planned trades into tokens, wallet movements and price curves that agree with each other.
 * fillTrade sets a trade's numbers, shape lays its price path from them, assignTokens copies the
 * finished trades onto tokens, and tokenHistory writes the movements and curves, which
 * liquidityMove can then read for a price. The steps share one random generator, so adding,
 * removing or reordering a draw changes everything drawn later. Trades should reach assignTokens
 * in order of opening, because a token's last trade is taken as its latest.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Foundation/Hex.h"
#include "Foundation/Stats.h"
#include "Records/PriceSnapshot.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

using Kind = Sample::Kind;
using Knot = Sample::Knot;


/// The points of one token's curve as they are laid, prices in USD.
struct CurvePoints {
  std::vector<std::pair<double, double>> points{};

  // Points are kept in the order they are added and never sorted, so callers must add them with
  // rising times.
  void add(double time, double price) { points.emplace_back(time, price); }

  Sample::Curve curve() const {
    Sample::Curve curve;
    curve.times.reserve(points.size());
    curve.logs.reserve(points.size());
    for (const auto& [time, price] : points) {
      curve.times.push_back(time);
      // The curve holds logarithms, so each price must be above zero.
      curve.logs.push_back(std::log(price));
    }
    return curve;
  }
};

// Signs are seen from the wallet: a buy passes a negative native delta and a positive token delta,
// a sale the reverse. The network fee is kept apart and is not part of nativeDelta.
Movement tradeMovement(const Network& network, std::string txID, Date time, double fee, double nativeDelta,
                       const std::string& token, double tokenDelta, const std::string& symbol) {
  Movement movement = Sample::walletMovement(network, std::move(txID), time, true, fee);
  movement.deltas = {{"native", nativeDelta}, {token, tokenDelta}};
  movement.symbols = {{token, symbol}};
  return movement;
}

bool isSolana(const Network& network) { return network == Network::solana(); }

/// The listing age of a token at its first buy, in seconds.
double listingAge(const Sample::Token& token, double u0, SplitMix64& generator) {
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  auto minutes = [&](double lo, double hi) { return sample_draws::minutesRounded(generator, lo, hi); };
  if (!isSolana(token.network)) return U(3, 300) * kSecondsPerDay;
  // Needs at least one trade; tokenHistory skips tokens without any. The first trade alone decides
  // the age, whatever later trades are.
  const Sample::Trade& first = token.trades.front();
  if (first.kind == Kind::rug) return minutes(8, 45);
  if (!first.isClosed()) return minutes(120, 360);
  // Skews the age by kind: a runner gets at least 0.3, so at least six hours, and a big loss stays
  // below 0.6, so at most seven days. With u0 = 0.1 a runner has 0.37 (6 to 24 hours), a big loss
  // 0.06 and a win 0.1 (both 20 to 55 minutes).
  const double v = first.kind == Kind::runner ? 0.3 + 0.7 * u0 : first.kind == Kind::bigLoss ? 0.6 * u0 : u0;
  if (v < 0.12) return minutes(20, 55);
  if (v < 0.30) return minutes(60, 360);
  if (v < 0.45) return minutes(360, 1'440);
  if (v < 0.70) return U(1, 7) * kSecondsPerDay;
  return U(7, 120) * kSecondsPerDay;
}

/// Whether a Base token can take a trade opening at `open`: unused, or its last trade
/// sold more than half an hour before.
bool isFree(const Sample::Token& token, Date open) {
  if (token.trades.empty()) return true;
  const auto& last = token.trades.back();
  // A token whose last trade is still open is never free again, which keeps that trade the last
  // one on its curve.
  return last.isClosed() && open - last.close() > 1'800;
}

/// Whether a Solana token suits a buy back at `open`: one ungrouped trade, not a rug,
/// sold more than a day before.
bool suitsBuyBack(const Sample::Token& token, Date open) {
  // Asking for exactly one trade limits a token to a single buy back, since the second trade makes
  // the size 2.
  if (!isSolana(token.network) || token.trades.size() != 1) return false;
  const auto& only = token.trades.front();
  return !only.group && only.kind != Kind::rug && only.isClosed() && open - only.close() > kSecondsPerDay;
}

}  // namespace

// Fills what all wallet movements share; deltas and symbols are left for the caller.
Movement Sample::walletMovement(const Network& network, std::string txID, Date time, bool initiated, double fee) {
  Movement movement;
  movement.network = network;
  movement.txID = std::move(txID);
  movement.time = time;
  movement.wallet = std::string(walletAddress(network));
  movement.initiated = initiated;
  movement.fee = fee;
  return movement;
}

Sample::Quote Sample::nativeQuote(const Network& network, Date at) {
  const auto bucket = PriceSnapshot::bucket(at, 300);
  // Without a bucket the time is rounded to the nearest five minutes: 1,000 s becomes 900 s. The
  // price is taken at the mark, not at the exact time, so moments with the same mark get the same
  // quote.
  const Date mark = bucket ? static_cast<Date>(*bucket) : std::round(at / 300) * 300;
  const double price = isSolana(network) ? nativePrice(mark, 165, 0.7) : nativePrice(mark, 3'300, 2.3);
  return {mark, price};
}

std::string Sample::txID(const Network& network, SplitMix64& generator) {
  // 64 bytes is the length of a Solana signature, and 32 bytes that of an EVM transaction hash.
  if (isSolana(network)) return base58Encode(sample_draws::bytes(generator, 64));
  return "0x" + hexLower(sample_draws::bytes(generator, 32));
}

double Sample::fee(const Network& network, Date at, SplitMix64& generator) {
  // Drawn in USD and then converted, so the fee comes back in the native coin: 0.33 USD at a price
  // of 165 is 0.002.
  const double usd = isSolana(network) ? Stats::uniform(generator, 0.06, 0.40) : Stats::uniform(generator, 0.01, 0.06);
  return usd / nativeQuote(network, at).price;
}

// Reads the trade's network, kind and group, which must be set before the call, and writes hold,
// return, size and slippage. Returns are fractions, so -0.25 is a loss of 25%.
void Sample::fillTrade(Trade& trade, bool inWindow, bool afterAdoption, SplitMix64& generator) {
  const bool solana = isSolana(trade.network);
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  auto minutes = [&](double lo, double hi) { return sample_draws::minutesRounded(generator, lo, hi); };
  // Draws in this order: hold, return, (an oversized buy's size,) size, slippage.
  switch (trade.kind) {
    case Kind::win:
      trade.hold = solana ? minutes(15, 85) : minutes(50, 300);
      trade.ret = solana ? U(0.07, 0.32) : U(0.04, 0.22);
      break;
    case Kind::runner:
      trade.hold = minutes(70, 200);
      trade.ret = U(0.55, 1.40);
      break;
    case Kind::loss:
      trade.hold = trade.group ? minutes(12, 40) : solana ? minutes(25, 200) : minutes(60, 400);
      // The window comes before the network: inside it a loss is 25 to 50% on either one, outside
      // it at most 12%.
      trade.ret = inWindow ? U(-0.50, -0.25) : solana ? U(-0.105, -0.025) : U(-0.12, -0.03);
      break;
    case Kind::bigLoss:
      trade.hold = solana ? minutes(200, 600) : minutes(300, 700);
      trade.ret = afterAdoption ? U(-0.24, -0.17) : solana ? U(-0.62, -0.30) : U(-0.38, -0.25);
      break;
    case Kind::roundTrip:
      trade.hold = minutes(60, 180);
      trade.ret = U(-0.07, 0.05);
      break;
    case Kind::rug:
      trade.hold = minutes(25, 110);
      trade.ret = U(-0.94, -0.84);
      break;
    case Kind::flip:
      trade.hold = minutes(1, 2.8);
      trade.ret = U(-0.04, 0.06);
      break;
    case Kind::stopped:
      trade.hold = minutes(60, 180);
      trade.ret = U(-0.17, -0.155);
      break;
    case Kind::oversized:
      trade.hold = minutes(120, 480);
      trade.ret = U(-0.20, -0.07);
      trade.usd = U(2'200, 3'400);
      break;
  }
  // An oversized trade keeps the size drawn in its case; drawing again here would replace it with
  // an ordinary one.
  if (trade.kind != Kind::oversized) trade.usd = solana ? U(140, 520) : U(350, 900);
  trade.slip = solana ? U(0.004, 0.015) : U(0.002, 0.006);
}

// Returns the price path as knots: u is the share of the hold that has passed, r the price change
// from entry. The path starts at (0, 0) and ends at (1, m). Call it after fillTrade, since it uses
// the trade's move and hold.
std::vector<Sample::Knot> Sample::shape(const Trade& trade, SplitMix64& generator) {
  const double m = trade.move();
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  std::vector<Knot> knots{{0, 0}};
  // Each draw is its own statement: the order of draws is part of the sample.
  auto knot = [&](double u, double r) { knots.push_back({u, r}); };
  switch (trade.kind) {
    case Kind::win: {
      // Named before the call because C++ does not fix the order in which arguments are evaluated;
      // two draws inside one call could swap places between compilers.
      const double u1 = U(0.10, 0.30);
      const double r1 = -U(0.015, 0.06);
      knot(u1, r1);
      knot(0.5, U(0.30, 0.60) * m);
      const double u3 = U(0.72, 0.92);
      const double over = U(1.05, 1.20) * m;
      // The high lies above the exit, so a win gives some back: with m = 0.20 it is between 0.21
      // and 0.26.
      knot(u3, over + U(0, 0.02));
      break;
    }
    case Kind::runner:
      knot(0.10, -U(0.01, 0.05));
      knot(0.30, U(0.20, 0.30) * m);
      knot(0.55, U(0.50, 0.62) * m);
      knot(0.80, U(0.85, 0.95) * m);
      knot(0.93, U(1.03, 1.10) * m);
      break;
    case Kind::bigLoss:
      knot(0.08, U(0, 0.04));
      knot(0.25, -U(0.04, 0.08));
      knot(0.45, U(0.45, 0.60) * m);
      knot(0.70, U(0.80, 0.90) * m);
      knot(0.88, m - U(0.02, 0.06));
      break;
    case Kind::roundTrip: {
      // Drawn before the knot at 0.10 although it is reached later; moving it down would change
      // both values.
      const double peak = U(0.30, 0.65);
      knot(0.10, -U(0.01, 0.04));
      knot(U(0.30, 0.45), peak);
      knot(0.65, peak * U(0.40, 0.60));
      knot(0.88, m - U(0.01, 0.03));
      break;
    }
    case Kind::rug: {
      const double pump = U(0.12, 0.40);
      knot(0.15, U(0.04, 0.10));
      knot(0.35, pump);
      knot(0.48, pump * U(0.50, 0.70));
      // The collapse takes 7% of the hold, from 0.48 to 0.55: seven minutes of a hold of 100.
      knot(0.55, -U(0.55, 0.75));
      knot(0.75, m - U(0, 0.03));
      break;
    }
    case Kind::loss:
    case Kind::oversized: {
      const double u1 = U(0.12, 0.30);
      knot(u1, U(0, 0.08));
      knot(0.55, U(0.40, 0.60) * m);
      const double u3 = U(0.78, 0.90);
      knot(u3, m - U(0.005, 0.02));
      break;
    }
    case Kind::flip:
      knot(0.5, 0.5 * m);
      break;
    case Kind::stopped:
      knot(0.15, U(0, 0.03));
      knot(0.5, -U(0.04, 0.07));
      knot(0.85, -U(0.08, 0.095));
      // Sits at the stop half a minute before the sale, then drops to the exit.
      knot(1 - 30 / trade.hold, -0.10);
      break;
  }
  knot(1, m);
  // These two stay without wobble. On a stopped trade, a shift of up to 0.012 could take the price
  // below -0.10 before the stop is reached.
  if (trade.kind == Kind::flip || trade.kind == Kind::stopped) return knots;

  std::vector<Knot> refined{knots.front()};
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const Knot& a = knots[i - 1];
    const Knot& b = knots[i];
    const double wobble = U(-0.012, 0.012);
    // Puts a shifted midpoint between neighbours and keeps the knots themselves, so entry and exit
    // stay exact. Between (0, 0) and (0.5, 0.10), a wobble of 0.01 gives (0.25, 0.06).
    refined.push_back({(a.u + b.u) / 2, (a.r + b.r) / 2 + wobble});
    refined.push_back(b);
  }
  return refined;
}

// Tokens receive copies of the trades, so hold, return and shape must be complete by now. The
// result can include Base tokens that no trade used.
std::vector<Sample::Token> Sample::assignTokens(const std::vector<Trade>& trades, SplitMix64& generator) {
  std::vector<Token> tokens;
  // The tokens of each network so far, counted as they are made rather than over all of
  // them for each new one.
  std::map<Network, std::size_t> counts;
  const auto madeToken = [&](const Network& network) {
    // A network not seen before starts at zero, and the value before the increment is passed, as
    // newToken expects.
    return Sample::newToken(network, counts[network]++, tokens, generator);
  };
  std::vector<std::size_t> baseTokens;
  // Twelve matches the size of the Base symbol table, so these carry plain symbols and a token
  // made later gets a numbered one. Indexes are stored because the vector keeps growing.
  for (int i = 0; i < 12; ++i) baseTokens.push_back(madeToken(Network::base()));
  std::map<int, std::size_t> groupTokens;

  for (const Trade& trade : trades) {
    std::size_t index = 0;
    if (!isSolana(trade.network)) {
      std::vector<std::size_t> free;
      for (std::size_t candidate : baseTokens) {
        if (isFree(tokens[candidate], trade.open)) free.push_back(candidate);
      }
      if (free.empty()) {
        index = madeToken(trade.network);  // never offered again
      } else {
        const double n = static_cast<double>(free.size());
        // Stopping short of n keeps the index in range: three free tokens draw from 0 to 2.99,
        // which floors to 0, 1 or 2.
        index = free[static_cast<std::size_t>(std::floor(Stats::uniform(generator, 0, n - 0.01)))];
      }
    } else if (trade.group) {
      const auto known = groupTokens.find(*trade.group);
      // The group's first trade makes the token, and later ones join it without a draw or a test
      // of when it was last sold.
      if (known != groupTokens.end()) {
        index = known->second;
      } else {
        index = madeToken(trade.network);
        groupTokens.emplace(*trade.group, index);
      }
    } else {
      std::optional<std::size_t> buyBack;
      // The kind is tested first, so other kinds use up no draw here.
      if ((trade.kind == Kind::win || trade.kind == Kind::loss) && Stats::uniform(generator, 0, 1) < 0.15) {
        // Searches from the newest token back. The decrement inside the test lets the unsigned
        // index stop at zero. If no token suits, a new one is made.
        for (std::size_t k = tokens.size(); k-- > 0;) {
          if (suitsBuyBack(tokens[k], trade.open)) {
            buyBack = k;
            break;
          }
        }
      }
      index = buyBack ? *buyBack : madeToken(trade.network);
    }
    tokens[index].trades.push_back(trade);
  }
  return tokens;
}

// Movements come out token by token, each buy followed by its sale, not in order of time across
// tokens.
Sample::History Sample::tokenHistory(const std::vector<Token>& tokens, Date day, SplitMix64& generator) {
  History history;
  auto U = [&](double lo, double hi) { return Stats::uniform(generator, lo, hi); };
  for (const Token& token : tokens) {
    // Skipped before anything is drawn, so an unused token has no effect on the others and gets no
    // curve.
    if (token.trades.empty()) continue;
    const bool solana = isSolana(token.network);
    const Trade& first = token.trades.front();
    const std::string key = AssetID::token(token.network, token.address).priceKey();
    CurvePoints curve;

    const double u0 = U(0, 1);
    const double age = listingAge(token, u0, generator);
    const Date listedAt = first.open - age;
    // Drawing the exponent spreads prices evenly over orders of magnitude: an exponent of -4 is
    // 0.0001 USD.
    const double p0 = solana ? std::pow(10.0, U(-5.5, -2.5)) : std::pow(10.0, U(-4, 0.5));
    curve.add(listedAt, age < kSecondsPerDay ? p0 / U(1.5, 6) : p0 * U(0.3, 3));
    // Each age limit is one day more than the point's distance from the first buy, so the point
    // falls well after the listing. A token listed five days before skips the seven-day point and
    // gets the one-day point.
    if (age > 691'200) curve.add(first.open - 604'800, p0 / U(0.6, 2.2));
    if (age > 172'800) curve.add(first.open - kSecondsPerDay, p0 * U(0.8, 1.2));

    double reference = p0;
    for (std::size_t i = 0; i < token.trades.size(); ++i) {
      const Trade& trade = token.trades[i];
      double entry = reference;
      if (i > 0 && token.trades[i - 1].isClosed()) {
        const Date previousClose = token.trades[i - 1].close();
        const double gap = trade.open - previousClose;
        // Between two trades the price drifts from the last exit: within 2% if the gap is under an
        // hour, more widely otherwise. The next entry is drawn separately, so it need not match
        // this midpoint.
        curve.add((previousClose + trade.open) / 2, reference * (gap < 3'600 ? U(0.98, 1.02) : U(0.85, 1.20)));
        entry = reference * (gap < 3'600 ? U(0.97, 1.03) : U(0.75, 1.35));
      }

      // Slippage works against the wallet on both sides. With an entry of 1 and a slip of 0.01,
      // 100 USD buys 99.01 tokens; sold at 1.20 they bring 99.01 * 1.20 * 0.99 = 117.62 USD.
      const double quantity = trade.usd / (entry * (1 + trade.slip));
      std::string buyID = txID(token.network, generator);
      const double buyFee = fee(token.network, trade.open, generator);
      Movement buy = tradeMovement(token.network, std::move(buyID), trade.open, buyFee,
                                   -trade.usd / nativeQuote(token.network, trade.open).price, token.address, quantity,
                                   token.symbol);
      std::optional<Movement> sell;
      if (trade.isClosed()) {
        // The last knot is the trade's move, so the curve reaches at the sale the same exit price
        // that the proceeds are worked out from.
        for (const Knot& knot : trade.shape) curve.add(trade.open + knot.u * trade.hold, entry * (1 + knot.r));
        const double exit = entry * (1 + trade.move());
        reference = exit;
        const Date soldAt = trade.close();
        const double proceeds = quantity * exit * (1 - trade.slip);
        std::string sellID = txID(token.network, generator);
        const double sellFee = fee(token.network, soldAt, generator);
        sell = tradeMovement(token.network, std::move(sellID), soldAt, sellFee,
                             proceeds / nativeQuote(token.network, soldAt).price, token.address, -quantity,
                             token.symbol);
      } else {
        // Pairs of seconds after the buy and a multiple of the entry price. For a Solana trade
        // opened two hours before the day, the points at 0 and 2,400 s are kept and the later ones
        // skipped.
        static constexpr std::pair<double, double> kSolanaOpen[] = {
            {0, 1}, {2'400, 1.12}, {10'800, 0.70}, {86'400, 0.55}, {604'800, 0.40}, {1'728'000, 0.33}};
        static constexpr std::pair<double, double> kBaseOpen[] = {{0, 1}, {3'600, 1.04}, {10'800, 1.09}};
        const std::span<const std::pair<double, double>> fixed =
            solana ? std::span<const std::pair<double, double>>(kSolanaOpen)
                   : std::span<const std::pair<double, double>>(kBaseOpen);
        for (const auto& [after, factor] : fixed) {
          // A point at or past the sample's day would come after the closing point below
          // and break the ascending times that the curve lookup relies on.
          if (trade.open + after >= day) continue;
          curve.add(trade.open + after, factor * entry);
        }
        curve.add(day, entry * (solana ? 0.28 : 1.14));
      }

      if (solana) {
        // Decided at the opening and used for both sides, so a sale names the same venue as its
        // buy even if the token is over a day old by then.
        const bool onCurve = trade.open - listedAt < kSecondsPerDay;
        buy = solanaCosts(std::move(buy), true, onCurve);
        // The buy pays the account rent and the sale gets it back, so over a closed trade the rent
        // cancels out.
        if (sell) sell = solanaCosts(std::move(*sell), false, onCurve);
      }
      history.movements.push_back(std::move(buy));
      if (sell) history.movements.push_back(std::move(*sell));
    }

    const Trade& last = token.trades.back();
    if (last.isClosed()) {
      const Date closedAt = last.close();
      // A rug follows a fixed decline and draws nothing; other tokens draw a delay and three
      // factors. The delay is at most six hours, so it stays before the point three days after the
      // sale.
      if (last.kind == Kind::rug) {
        curve.add(closedAt + 3'600, reference * 0.60);
        curve.add(closedAt + 259'200, reference * 0.15);
        curve.add(closedAt + 2'592'000, reference * 0.03);
      } else {
        const double later = sample_draws::minutesRounded(generator, 60, 360);
        curve.add(closedAt + later, reference * U(0.85, 1.20));
        curve.add(closedAt + 259'200, reference * U(0.50, 1.50));
        curve.add(closedAt + 2'592'000, reference * U(0.25, 2.20));
      }
    }

    history.curves[key] = curve.curve();
    history.listed[key] = listedAt;
    history.symbols[key] = token.symbol;
  }
  return history;
}

// Uses the first Base token in the list that has a price at this time. When there is none it
// returns before drawing, so the generator is left as it was.
std::optional<Movement> Sample::liquidityMove(Date at, const std::vector<Token>& tokens,
                                              const Curves& curves, SplitMix64& generator) {
  const Token* token = nullptr;
  double tokenPrice = 0;
  for (const Token& candidate : tokens) {
    if (candidate.network != Network::base()) continue;
    const auto curve = curves.find(AssetID::token(candidate.network, candidate.address).priceKey());
    if (curve == curves.end()) continue;
    if (const auto price = curve->second.value(at)) {
      token = &candidate;
      tokenPrice = *price;
      break;
    }
  }
  if (!token) return std::nullopt;

  const Network base = Network::base();
  const double etherPrice = nativeQuote(base, at).price;
  const std::string pool = sample_draws::evmAddress(generator);
  std::string id = txID(base, generator);
  const double paid = fee(base, at, generator);

  Movement movement = walletMovement(base, std::move(id), at, true, paid);
  const double ether = 450 / etherPrice;
  const double tokens450 = 450 / tokenPrice;
  // Puts in 450 USD of each side and receives pool shares equal to the geometric mean of the two
  // amounts. With ether at 3,000 and the token at 0.50, that is 0.15 and 900, giving sqrt(135),
  // about 11.62 shares.
  movement.deltas = {{"native", -ether}, {token->address, -tokens450}, {pool, std::sqrt(ether * tokens450)}};
  movement.symbols = {{token->address, token->symbol}, {pool, "vAMM-WETH/" + token->symbol}};
  return movement;
}

}  // namespace qx
