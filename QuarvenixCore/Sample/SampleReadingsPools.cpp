// The sample's made-up pool tapes, rooms, places in line and failed tries.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/AssetID.h"
#include "Foundation/CompactText.h"
#include "Foundation/Network.h"
#include "Foundation/Stats.h"
#include "Foundation/TextNumbers.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolBook.h"
#include "Records/PoolSwap.h"
#include "Records/RoundTrip.h"
#include "Records/Venue.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

/// Six swaps before the buy, a sandwich around it, thirty during the hold, the sale and
/// three after it.
constexpr std::size_t kMostSwaps = 6 + 3 + 30 + 1 + 3;

constexpr std::string_view kCurveProgram = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";

/// The decimal digits of a whole number as `std::to_string` writes them, held in place: the
/// tapes' ids and wallets number hundreds of thousands, and each needs only its own text.
class TapeNumber {
 public:
  explicit TapeNumber(std::uint64_t value)
      : size_(static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, value).ptr - text_)) {}
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[20];
  std::size_t size_;
};

/// Texts that share their front, such as the crowd's wallets: the front is written once,
/// and each text is one copy of it with its own number after it, made to its exact length,
/// as a review's tapes hold hundreds of thousands of them.
class NumberedTexts {
 public:
  explicit NumberedTexts(std::string_view front) : text_(front.size() + kMostDigits), front_(front.size()) {
    std::copy(front.begin(), front.end(), text_.begin());
  }

  CompactText operator()(std::uint64_t number) {
    char* const digits = text_.data() + front_;
    const char* const end = std::to_chars(digits, digits + kMostDigits, number).ptr;
    return std::string_view(text_.data(), static_cast<std::size_t>(end - text_.data()));
  }

 private:
  static constexpr std::size_t kMostDigits = 20;
  std::vector<char> text_;
  std::size_t front_ = 0;
};

/// The ids of a tape's made-up swaps beside one of the trader's own transactions: that
/// transaction's id and a mark after it (".in", ".after"), then the swap's number. Where
/// the mark and number fit in an id's tail, the id is the transaction's own id, made once,
/// with them held in the id itself; the longer mark of the swaps before the buy is made
/// once with the id as the front those swaps share, and each swap's number held in place.
class SwapIDs {
 public:
  void restart(std::string_view txID, std::string_view mark) {
    text_.assign(txID).append(mark);
    front_ = CompactText(text_);
  }
  SwapTxID operator()(std::uint64_t number) const { return SwapTxID(front_, TapeNumber(number).view()); }
  /// `id` followed by `mark` and, when given, `number`.
  static SwapTxID marked(const CompactText& id, std::string_view mark, std::optional<std::uint64_t> number = {}) {
    std::array<char, 32> tail{};
    std::copy(mark.begin(), mark.end(), tail.begin());
    std::size_t size = mark.size();
    if (number) {
      const TapeNumber digits(*number);
      std::copy(digits.view().begin(), digits.view().end(), tail.begin() + static_cast<std::ptrdiff_t>(size));
      size += digits.view().size();
    }
    return SwapTxID(id, std::string_view(tail.data(), size));
  }

 private:
  std::string text_;
  CompactText front_;
};

/// How many trips of each token came before, per network and address: a review's trips
/// are nearly all of tokens of their own, so each is numbered by a view of its address
/// (the trips outlive the count), with no copy of the token and no node of its own.
class TokenCounts {
 public:
  explicit TokenCounts(std::size_t trips) : trips_(trips) {}

  /// The count of the token's trips so far, counting this one in for the next.
  int next(const AssetID& asset) {
    auto held = std::find_if(networks_.begin(), networks_.end(),
                             [&](const OfNetwork& counts) { return counts.network == asset.network; });
    if (held == networks_.end()) {
      held = networks_.insert(networks_.end(), OfNetwork{asset.network, {}, {}});
      held->tokens.reserve(trips_);
      held->counts.reserve(trips_);
    }
    const std::uint32_t token = held->tokens.number(asset.address);
    if (token == held->counts.size()) held->counts.push_back(0);
    return held->counts[token]++;
  }

 private:
  struct OfNetwork {
    Network network;
    TextNumbers tokens;
    std::vector<int> counts;  ///< by token number
  };
  std::size_t trips_;
  std::vector<OfNetwork> networks_{};
};

/// The made-up wallets of the crowd. A wallet drawn ahead of the swaps that may take it is
/// kept as its number, and its text is made only for a swap that does. A wallet's text is
/// made once on a tape and shared by all its swaps there, as the crowd comes back.
struct Neighbors {
  NumberedTexts wallets{"SampleNeighbor"};
  static std::uint64_t draw(SplitMix64& generator) { return generator.next() % 1'000'000; }
  void newTape() { numbers.fill(0); }
  CompactText operator()(SplitMix64& generator) { return wallet(draw(generator)); }
  CompactText wallet(std::uint64_t number) {
    std::size_t at = (number * 0x9e3779b97f4a7c15ULL) >> (64 - kPlaceBits);
    for (; numbers[at] != 0; at = (at + 1) % kPlaces) {
      if (numbers[at] == number + 1) return texts[at];
    }
    numbers[at] = number + 1;
    return texts[at] = wallets(number);
  }

 private:
  // The wallets of one tape by number, in twice as many places as a tape has swaps (each
  // brings at most one wallet): a wallet is found in a probe or two, not by a walk over
  // all of the tape's. A place holds its number plus one, 0 when it is free; a text left
  // from an earlier tape is replaced when its place is taken again.
  static constexpr std::size_t kPlaceBits = 7;
  static constexpr std::size_t kPlaces = std::size_t{1} << kPlaceBits;
  static_assert(kPlaces >= 2 * kMostSwaps);
  std::array<std::uint64_t, kPlaces> numbers{};
  std::array<CompactText, kPlaces> texts{};
};

/// The first fill of a side from the front, or the last from the back.
const Fill* firstOf(const RoundTrip& trip, Fill::Side side) {
  for (const auto& fill : trip.fills) {
    if (fill.side == side) return &fill;
  }
  return nullptr;
}

const Fill* lastOf(const RoundTrip& trip, Fill::Side side) {
  for (auto it = trip.fills.rbegin(); it != trip.fills.rend(); ++it) {
    if (it->side == side) return &*it;
  }
  return nullptr;
}

/// Builds one tape, swap by swap, numbering them as they come. Each swap is made in its
/// place on the tape, which was given room for exactly the swaps it will hold.
struct TapeWriter {
  PoolTape tape;

  void add(Date time, SwapTxID txID, CompactText trader, double tokenIn, double cashIn, double token,
           double cash) {
    PoolSwap& swap = tape.swaps.emplace_back();
    swap.time = time;
    swap.block = static_cast<std::int64_t>(std::trunc(time));
    swap.index = static_cast<std::int64_t>(tape.swaps.size() - 1);
    swap.txID = std::move(txID);
    swap.trader = std::move(trader);
    swap.tokenIn = tokenIn;
    swap.cashIn = cashIn;
    swap.token = token;
    swap.cash = cash;
  }
  const PoolSwap& last() const { return tape.swaps.back(); }
};

/// The prices of a tape's swaps around the trader's own, read before any swap is made:
/// they depend only on the times, and how many there are tells the tape's length.
template <std::size_t N>
struct TapePrices {
  std::array<std::optional<double>, N + 1> at{};  ///< by the swap's number 1 … N
  std::size_t count = 0;

  template <class PriceAt, class TimeOf>
  TapePrices(PriceAt& priceAt, const TimeOf& timeOf) {
    for (std::size_t k = 1; k <= N; ++k) {
      at[k] = priceAt(timeOf(static_cast<int>(k)));
      if (at[k]) ++count;
    }
  }
};

}  // namespace

std::map<std::string, PoolTape> Sample::poolTapes(TripView trips) const {
  std::vector<const RoundTrip*> ordered;
  ordered.reserve(trips.size());
  for (const auto& trip : trips) ordered.push_back(&trip);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });

  std::map<std::string, PoolTape> out;
  TokenCounts earlier(ordered.size());
  int shortTrips = 0;
  const CompactText trader(kSolanaWallet);
  // Texts remade for every trip, kept in one buffer each.
  std::string priceKey;
  std::string seedText;
  SwapIDs ids;
  Neighbors neighbor;
  for (const auto* trip : ordered) {
    const int n = earlier.next(trip->asset);
    if (!PoolBook::readable(*trip) || !trip->closedAt) continue;
    const Fill* buy = firstOf(*trip, Fill::Side::buy);
    const Fill* sale = lastOf(*trip, Fill::Side::sell);
    const auto trades = std::count_if(trip->fills.begin(), trip->fills.end(), [](const Fill& fill) {
      return fill.side == Fill::Side::buy || fill.side == Fill::Side::sell;
    });
    if (!buy || !sale || trades != 2) continue;
    priceKey.clear();
    trip->asset.appendPriceKey(priceKey);
    PricesInOrder priceAt(*this, priceKey);
    const auto pb = priceAt(buy->time);
    const auto ps = priceAt(sale->time);
    if (!pb || !ps) continue;

    const auto& address = trip->asset.address;
    seedText.assign("tape.").append(address).append(".").append(
        TapeNumber(static_cast<std::uint64_t>(n)).view());
    SplitMix64 generator(Stats::seed(seedText));
    const double d = *trip->closedAt - trip->openedAt;
    const bool isShort = d <= 180;
    if (isShort) ++shortTrips;
    // The first, third, … short trips have no tape, as the quickest flips often cannot be read.
    if (Stats::unit(generator) < 0.15 || (isShort && shortTrips % 2 == 1)) continue;

    const double qb = buy->qty;
    const double qs = sale->qty;
    const double usd = buy->usd;
    const double sb = std::max(0.0005, (qb > 0 ? usd / qb : 0) / *pb - 1);
    const double ss = std::max(0.0005, 1 - (qs > 0 ? sale->usd / qs : 0) / *ps);
    // Reserves that make the trader's own trades move the price by their slippage.
    const double tb = (1 + sb) * qb / sb;
    const double ts = (1 - ss) * qs / ss;

    std::array<std::uint64_t, 6> neighbors;
    for (auto& wallet : neighbors) wallet = Neighbors::draw(generator);
    neighbor.newTape();

    const double g = std::max(2.0, d / 120);
    const double h = std::max(2.0, d / 60);
    const auto beforeTime = [&](int k) { return buy->time - k * g; };
    const auto holdTime = [&](int l) { return buy->time + d * (l / 31.0); };
    const auto afterTime = [&](int k) { return sale->time + k * h; };
    const TapePrices<6> before(priceAt, beforeTime);
    const TapePrices<30> hold(priceAt, holdTime);
    const TapePrices<3> after(priceAt, afterTime);

    // The swaps before the buy are drawn first, and the draws for the sandwich after them,
    // so the tape's length is known only then.
    struct Before {
      int k;
      double r, m;
    };
    std::array<Before, 6> drawn{};
    std::size_t drawnCount = 0;
    for (int k = 6; k >= 1; --k) {
      if (!before.at[static_cast<std::size_t>(k)]) continue;
      const double r = 1.004 + 0.01 * Stats::unit(generator);
      const double m = 1 + 0.002 * (Stats::unit(generator) - 0.5);
      drawn[drawnCount++] = {k, r, m};
    }

    std::string_view router = buy->venue == Venue::pumpCurve ? kCurveProgram : venueProgramId(Venue::pumpSwap);
    if (Stats::unit(generator) < 0.4) router = kTradingApp;
    const bool viaApp = router == kTradingApp;
    const double c = *pb * tb;

    bool sandwiched = false;
    double x = 0;
    CompactText bot;
    if (viaApp && Stats::unit(generator) < 0.35) {
      bot = neighbor(generator);
      // A bot front-runs with twice the trader's cash; without a pool deeper than that no
      // front-run has a finite size, and the buy goes through alone.
      if (c > 2 * usd) {
        sandwiched = true;
        x = tb * c / (c - 2 * usd) - tb;
      }
    }

    TapeWriter writer;
    // The ids of the swaps beside the trader's own share those two transactions' ids.
    const CompactText buyID(buy->txID);
    const CompactText saleID(sale->txID);
    ids.restart(buy->txID, ".before");
    writer.tape.swaps.reserve(before.count + (sandwiched ? 3 : 1) + hold.count + 1 + after.count);
    for (std::size_t i = 0; i < drawnCount; ++i) {
      const auto [k, r, m] = drawn[i];
      const double p = *before.at[static_cast<std::size_t>(k)];
      writer.add(beforeTime(k), ids(static_cast<std::uint64_t>(k)),
                 neighbor.wallet(neighbors[static_cast<std::size_t>(k - 1)]), tb - r * tb, m * p * tb - r * p * tb, tb,
                 m * p * tb);
    }
    if (sandwiched) writer.add(buy->time, SwapIDs::marked(buyID, ".front"), bot, -x, 2 * usd, tb, c);
    writer.add(buy->time, buyID, trader, -qb, usd, tb - qb, c + usd);
    if (sandwiched) {
      const double cash = (tb - qb) * (c + usd) / (tb - qb + x);
      writer.add(buy->time, SwapIDs::marked(buyID, ".back"), std::move(bot), x, cash - (c + usd), tb - qb + x, cash);
    }

    const double uBuy = Stats::unit(generator);
    const double uSale = Stats::unit(generator);
    SwapOrder buyOrder{std::string(router),
                       sandwiched ? 0.25 + 0.2 * uBuy : viaApp ? 0.1 + 0.1 * uBuy : 0.01 + 0.04 * uBuy};
    SwapOrder saleOrder{std::string(router), viaApp ? 0.1 + 0.1 * uSale : 0.01 + 0.04 * uSale};

    std::array<std::uint64_t, 8> crowd;
    for (auto& wallet : crowd) wallet = Neighbors::draw(generator);
    // Losers' crowds keep coming back; winners meet mostly new wallets.
    const double regulars = trip->realizedPnL() <= 0 ? 0.85 : 0.15;
    const double b = tb - qb;
    for (int l = 1; l <= 30; ++l) {
      const auto& p = hold.at[static_cast<std::size_t>(l)];
      if (!p) continue;
      const double f = l / 31.0;
      const double pt = writer.last().token;
      const double pc = writer.last().cash;
      const double target = (b + f * (ts - b)) * (l % 2 == 1 ? 1.003 : 0.997);
      // Each made to its exact length, so that it keeps no room to spare.
      CompactText who = [&] {
        if (pt > target) return l <= 10 ? neighbor.wallet(crowd[static_cast<std::size_t>(l % 8)]) : neighbor(generator);
        if (Stats::unit(generator) < regulars) {
          return neighbor.wallet(crowd[static_cast<std::size_t>(static_cast<int>(8 * Stats::unit(generator)) % 8)]);
        }
        return neighbor(generator);
      }();
      writer.add(holdTime(l), SwapIDs::marked(buyID, ".in", static_cast<std::uint64_t>(l)),
                 std::move(who), target - pt, *p * target - pc, target, *p * target);
    }

    const double cs = *ps * ts;
    writer.add(sale->time, saleID, trader, qs, -sale->usd, ts + qs, cs - sale->usd);
    for (int k = 1; k <= 3; ++k) {
      const auto& p = after.at[static_cast<std::size_t>(k)];
      if (!p) continue;
      const double pt = writer.last().token;
      const double pc = writer.last().cash;
      writer.add(afterTime(k), SwapIDs::marked(saleID, ".after", static_cast<std::uint64_t>(k)),
                 neighbor(generator), ts - pt, *p * ts - pc, ts, *p * ts);
    }

    auto& tape = writer.tape;
    tape.pool = sample_draws::joined({"pool-", address});
    tape.kind = buy->venue == Venue::pumpCurve ? PoolTape::Kind::curve : PoolTape::Kind::product;
    tape.complete = true;
    auto& orders = tape.orders.emplace();
    orders.emplace(buy->txID, std::move(buyOrder));
    orders.emplace(sale->txID, std::move(saleOrder));
    tape.covered = tape.swaps.back().time;
    out.insert_or_assign(trip->id(), std::move(tape));
  }
  return out;
}

std::map<std::string, Room> Sample::rooms(const std::vector<RoundTrip>& trips) const {
  std::map<std::string, Room> out;
  for (const auto& trip : trips) {
    if (trip.closedAt || !PoolBook::readable(trip)) continue;
    SplitMix64 generator(Stats::seed("room." + trip.asset.address));
    const auto openReturn = trip.openReturn();
    // A position under water has seen more of its room leave.
    const double behind = openReturn && *openReturn <= 0 ? -1.5 * *openReturn : 0;
    const double share = std::min(0.95, 0.1 + 0.3 * Stats::unit(generator) + behind);
    Room room;
    room.members = static_cast<std::int64_t>(9 * Stats::unit(generator)) + 6;
    room.bought = (4 + 6 * Stats::unit(generator)) * trip.held;
    room.left = {{trip.openedAt + 600, share / 2}, {day - 3'600, share}};
    out[trip.id()] = std::move(room);
  }
  return out;
}

std::map<std::string, LineInfo> Sample::lines(TripView trips) {
  std::map<std::string, LineInfo> out;
  std::string seedText;
  for (const auto& trip : trips) {
    const auto entry = PlaceInLine::entryFill(trip);
    if (!entry) continue;
    auto id = trip.id();
    SplitMix64 generator(sample_draws::seedOf("line.", id, seedText));
    const bool loser = trip.realizedPnL() <= 0;
    const double w = 20 * std::pow(10, 2.4 * Stats::unit(generator)) * (loser ? 2.5 : 1);
    const auto c = static_cast<std::int64_t>(w);
    LineInfo line;
    line.count = std::min<std::int64_t>(c, 3'000);
    line.atLeast = c >= 3'000 || entry->first == PlaceInLine::Kind::graduated;
    if (entry->first == PlaceInLine::Kind::curve) {
      SoldNear sold;
      const double u2 = Stats::unit(generator);
      sold.sells = static_cast<std::int64_t>(4 * Stats::unit(generator)) + 1;
      sold.bigHolders = u2 < (loser ? 0.55 : 0.15) ? 1 : 0;
      sold.share = 0.2 + 2 * Stats::unit(generator);
      sold.creatorSold = sold.bigHolders == 1 && Stats::unit(generator) < 0.4;
      sold.read = sold.sells + 2;
      sold.complete = true;
      line.soldNear = sold;
    }
    out.insert_or_assign(std::move(id), std::move(line));
  }
  return out;
}

std::vector<Try> Sample::tries(const std::vector<RoundTrip>& trips) const { return tries(trips, looks(trips)); }

namespace {

/// What each trip or look that has tries draws first, with its generator past those draws.
struct DueTries {
  const AssetID* asset;
  Date at;
  int count;
  SplitMix64 generator;
};

/// The tries' draws of `trips` and `looks`, in the order the tries are made; `count` is
/// set to how many they make.
std::vector<DueTries> dueTries(const std::vector<RoundTrip>& trips, std::span<const LookRead> looks,
                                      std::size_t& count) {
  std::vector<DueTries> due;
  count = 0;
  // Every seed's text is written in this one buffer, a trip's id straight into it.
  std::string seedText;
  // The tokens' texts, which past a few thousand trips have left the cache, are asked for
  // some trips before they are read.
  constexpr std::size_t kAhead = 8;
  for (std::size_t at = 0; at < trips.size(); ++at) {
    if (at + kAhead < trips.size()) __builtin_prefetch(trips[at + kAhead].asset.address.data());
    const RoundTrip& trip = trips[at];
    if (!trip.isScored() || trip.basisFromTransfer) continue;
    // The draws come before the buy is looked for: most trips draw no tries, and their
    // fills are never read.
    seedText.assign("tries.")
        .append(trip.asset.network.id())
        .append(1, ':')
        .append(trip.asset.address)
        .append(1, ':')
        .append(tripTimeText(trip.openedAt));
    SplitMix64 generator(Stats::seed(seedText));
    const double u1 = Stats::unit(generator);
    const double u2 = Stats::unit(generator);
    int wanted = 0;
    if (trip.realizedPnL() <= 0) {
      if (u1 < 0.5) wanted = static_cast<int>(4 * u2) + 1;
    } else if (u1 < 0.18) {
      wanted = static_cast<int>(1.6 * u2) + 1;
    }
    if (wanted == 0) continue;
    const auto buy = std::find_if(trip.fills.begin(), trip.fills.end(),
                                  [](const Fill& fill) { return fill.side == Fill::Side::buy && fill.qty > 0; });
    if (buy != trip.fills.end()) {
      due.push_back({&trip.asset, buy->time, wanted, generator});
      count += static_cast<std::size_t>(wanted);
    }
  }
  for (const auto& look : looks) {
    if (!look.id.starts_with("sample-pass-") || Stats::seed(look.id) % 3 != 0) continue;
    due.push_back({look.asset, look.at + 90, 2, SplitMix64(sample_draws::seedOf("gaveup.", look.id, seedText))});
    count += 2;
  }
  return due;
}

/// `Sample::makeTries` into a list of tries or of their boxes.
template <class List>
void appendTries(const AssetID& asset, Date at, int count, SplitMix64& generator, List& into) {
  double priority = 0.00002 + 0.0001 * Stats::unit(generator);
  double limit = 1.0;
  Date t = at;
  const bool onSolana = asset.network == Network::solana();
  // The parts of the tries' ids they all share, made once.
  const std::string_view token = std::string_view(asset.address).substr(0, 6);
  const std::string seconds = sample_draws::wholeSeconds(at);
  for (int j = count - 1; j >= 0; --j) {
    t -= 4 + 30 * Stats::unit(generator);
    Try attempt;
    attempt.onSlippage = Stats::unit(generator) < 0.8;
    attempt.network = asset.network;
    attempt.txID = sample_draws::joined({"sample-try-", token, "-", seconds, "-", TapeNumber(static_cast<std::uint64_t>(j)).view()});
    attempt.at = t;
    attempt.wallet = std::string(onSolana ? Sample::kSolanaWallet : Sample::kBaseWallet);
    attempt.intent.side = OrderIntent::Side::buy;
    attempt.intent.token.emplace(asset.address);
    attempt.intent.limitPrice = limit;
    attempt.intent.router.emplace(Sample::kTradingApp);
    attempt.fee = priority + 0.000005;
    attempt.priority = priority;
    // Moved into its place, its texts and all.
    into.emplace_back(std::move(attempt));
    priority /= 1.6;
    limit /= 1.08;
  }
}

/// The tries of `trips` and `looks`, made in their places in a list of tries or of their
/// boxes: their count is known before any is made, so the list never moves them as it grows.
template <class List>
List madeTries(const std::vector<RoundTrip>& trips, std::span<const LookRead> looks) {
  std::size_t count = 0;
  std::vector<DueTries> due = dueTries(trips, looks, count);
  List out;
  out.reserve(count);
  for (DueTries& one : due) appendTries(*one.asset, one.at, one.count, one.generator, out);
  return out;
}

}  // namespace

std::vector<Try> Sample::tries(const std::vector<RoundTrip>& trips, const std::vector<Look>& looks) const {
  return madeTries<std::vector<Try>>(trips, LookRead::of(looks));
}

std::vector<Boxed<Try>> Sample::boxedTries(const std::vector<RoundTrip>& trips, std::span<const LookRead> looks) const {
  // Each made in its box: a list of them made first would be a block of some megabytes
  // touched afresh, every try then moved out of it into its box.
  return madeTries<std::vector<Boxed<Try>>>(trips, looks);
}

void Sample::makeTries(const AssetID& asset, Date at, int count, SplitMix64& generator, std::vector<Try>& into) {
  appendTries(asset, at, count, generator, into);
}

}  // namespace qx
