#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/TextHash.h"
#include "Foundation/TextNumbers.h"
#include "Foundation/Wallet.h"
#include "OpenBook/BookReader.h"
#include "Records/AdoptedRule.h"
#include "Records/Field.h"
#include "Records/LineInfo.h"
#include "Records/Look.h"
#include "Records/MarketFamily.h"
#include "Records/Origin.h"
#include "Records/PoolTape.h"
#include "Records/PricePath.h"
#include "Records/Pulse.h"
#include "Records/Room.h"
#include "Records/TradePlan.h"
#include "Records/TripRefs.h"
#include "Records/Try.h"
#include "Reports/Controls.h"
#include "Sources/Movement.h"

namespace qx {

class KeptControls;
class KeptLooks;
class KeptPulses;

/// The made-up trader shown before the trader adds a wallet of their own: two wallets with
/// about seventy-five days of trades, the rule the made-up trader follows, and a price
/// curve, listing time and symbol for every made-up token. Built for one calendar day from
/// seeded draws only, so the same day always gives the same value; never stored.
struct Sample {
  /// A token's made-up price over time: the logarithm moves in straight lines between
  /// points, so the price moves geometrically.
  struct Curve {
    /// Seconds since 1970, ascending.
    std::vector<double> times{};
    /// Natural logarithm of the USD price at the time of the same index.
    std::vector<double> logs{};

    /// The price at `at`: none before the first point (or without points), the last price
    /// at or after the last point, otherwise interpolated between the bracketing points.
    std::optional<double> value(Date at) const;
    /// The same for times read in order: `from` is the bracket the last read found (0 at
    /// first), so that each read finds its own a step or two on rather than by a search
    /// over the whole curve.
    std::optional<double> value(Date at, std::size_t& from) const;

    bool operator==(const Curve&) const = default;
  };

  /// Curves by price key, in the keys' order, found by the key's text as it is given: a
  /// review looks one up for every pool price and every trip it makes readings of, so a
  /// hashed index of the keys stands beside the tree and a look-up reads one key, not a
  /// path of them. Every change goes through the members below, which keep the index.
  class Curves {
   public:
    using Map = std::map<std::string, Curve, std::less<>>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    Curves() = default;
    Curves(const Curves& other) : map_(other.map_) { reindex(); }
    Curves(Curves&& other) : map_(std::move(other.map_)) {
      reindex();
      other.clear();
    }
    Curves& operator=(const Curves& other);
    Curves& operator=(Curves&& other);

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const { return numbers_.find(key).has_value(); }
    /// Fails with `std::out_of_range` for a key without a curve.
    const Curve& at(std::string_view key) const;
    /// The key's curve, an empty one added when it had none.
    Curve& operator[](std::string key);
    /// Moves in the curves of keys this one lacks, as `std::map::merge` does.
    void merge(Curves& other);
    void clear();

    friend bool operator==(const Curves& a, const Curves& b) { return a.map_ == b.map_; }

   private:
    void reindex();

    Map map_{};
    /// Each key of `map_` numbered under a view of the text its node holds, and each
    /// number's place: a look-up reads one small table and the one key it may be, rather
    /// than a bucket, a list node and then the key, each of them apart in the heap.
    BasicTextNumbers<AddressHash> numbers_{};
    std::vector<iterator> places_{};
  };

  /// The outcome of a made-up trade; the order gives the raw values 0 to 8.
  enum class Kind { win, runner, loss, bigLoss, roundTrip, rug, flip, stopped, oversized };

  /// One point of a trade's price path: `u` the fraction of the hold, `r` the price's
  /// return against the entry.
  struct Knot {
    double u{};
    double r{};
    bool operator==(const Knot&) const = default;
  };

  /// One made-up round trip. All but the network are filled step by step by the builders.
  struct Trade {
    Network network{};
    Kind kind{Kind::win};
    /// Time of the buy.
    Date open{};
    /// Shared by the trades of one numbered run (the scripted loss streaks); none for
    /// every other trade.
    std::optional<int> group{};
    /// Seconds from buy to sell; 0 while the position is open.
    double hold{};
    /// USD spent on the buy.
    double usd{};
    /// Net return on `usd` after slippage on both sides, before network fees.
    double ret{};
    /// Slippage against the trader on both the buy and the sell price.
    double slip{};
    /// The price path of the hold; empty while the position is open.
    std::vector<Knot> shape{};

    bool isClosed() const { return hold > 0; }
    Date close() const { return open + hold; }
    /// The token's price move from entry to exit that leaves `ret` after slippage on
    /// both sides: (1 + slip)(1 + ret) ÷ (1 − slip) − 1.
    double move() const;

    bool operator==(const Trade&) const = default;
  };

  /// One made-up token with its trades in the order of their buys.
  struct Token {
    Network network{};
    std::string address{};
    std::string symbol{};
    std::vector<Trade> trades{};

    bool operator==(const Token&) const = default;
  };

  /// What the builders of token histories and of the rotation hand back, keyed by the
  /// tokens' price keys.
  struct History {
    Curves curves{};
    std::map<std::string, Date> listed{};
    std::map<std::string, std::string> symbols{};
    std::vector<Movement> movements{};
  };

  /// One row of a kind mix: the kind and its share of a slice.
  struct MixRow {
    Kind kind{Kind::win};
    double share{};
  };

  /// A run of back-to-back trades made together.
  using Group = std::vector<Trade>;

  /// The coin price at the 300-second mark nearest a time.
  struct Quote {
    Date mark{};
    double price{};
  };

  /// The start of the day the sample was built for: its "now". Prices asked for later
  /// times are those of this instant.
  Date day{};
  /// Every made-up transaction of the two wallets, by time and then transaction id.
  std::vector<Movement> movements{};
  std::vector<AdoptedRule> adopted{};
  Curves curves{};
  std::map<std::string, Date> listed{};
  std::map<std::string, std::string> symbols{};

  bool operator==(const Sample&) const = default;

  Sample() = default;
  /// The sample for the calendar day of `now`; two times of the same day give equal
  /// samples. Never fails.
  Sample(Date now, const Calendar& calendar);

  // Identity and prices.

  static constexpr std::string_view kSolanaWallet = "QuarvenixSamp1eTrader1111111111111111111111";
  static constexpr std::string_view kBaseWallet = "0x7175617276656e69782d73616d706c652d65766d";

  /// The two made-up wallets, Solana first, built once per process.
  static const std::vector<Wallet>& wallets();
  /// True when the list is not empty and every address is exactly one of the sample's
  /// (no trimming, case counts); labels, ids and networks play no part.
  static bool isSample(const std::vector<Wallet>& wallets);
  /// The sample wallet's address on a network: the Solana one on Solana, else the Base one.
  static std::string_view walletAddress(const Network& network);

  /// The USD price of a price key at the earlier of `at` and `day`: the made-up coin
  /// prices for Solana's and Base's coins, else the key's curve; none without a curve or
  /// before the curve begins.
  std::optional<double> price(std::string_view priceKey, Date at) const;
  /// The same prices of one key as `price` gives, its curve looked up once.
  std::function<std::optional<double>(Date)> prices(std::string_view priceKey) const;
  /// The curve `prices` reads a key from: none for the two coins, whose prices are waves,
  /// nor for a key without a curve.
  const Curve* curveOf(std::string_view priceKey) const;
  /// The same prices of one key as `prices` gives, for times read mostly in order: a curve
  /// is read on from the bracket the last read found.
  class PricesInOrder {
   public:
    PricesInOrder(const Sample& sample, std::string_view priceKey);
    std::optional<double> operator()(Date at) {
      return curve_ ? curve_->value(at < day_ ? at : day_, from_) : other_(at);
    }

   private:
    Date day_;
    const Curve* curve_;
    /// The coins' waves, or no price, when there is no curve.
    std::function<std::optional<double>(Date)> other_;
    std::size_t from_ = 0;
  };
  /// The made-up price of a network's coin: three waves of 37, 8.5 and 1.3 days around
  /// `base`, shifted by `phase`.
  static double nativePrice(Date at, double base, double phase);

  // Token making and Solana costs.

  /// Appends a new token of the network (address from the generator, symbol from the
  /// network's table with a number once the table is used up) and gives its index.
  static std::size_t newToken(const Network& network, std::vector<Token>& tokens, SplitMix64& generator);
  /// The same for a maker that counts the tokens of each network as it goes: `count` of
  /// `tokens` are of the network.
  static std::size_t newToken(const Network& network, std::size_t count, std::vector<Token>& tokens,
                              SplitMix64& generator);
  /// A Solana movement with the rent, priority fee, sometimes a tip, and the launch program
  /// of a real one; any other movement unchanged.
  static Movement solanaCosts(Movement movement, bool opening, bool onCurve);
  /// The draw U(lo, hi) over the closed range.
  static double uniform(SplitMix64& generator, double lo, double hi);
  /// The start of the day of a closed trade's sale.
  static Date closeDay(const Trade& trade, const Calendar& calendar);
  /// Closed trades in a stable order of their sale times.
  static void byClose(std::vector<Trade>& trades);

  // Trade values, tokens, curves and transactions.

  /// Fills hold, ret, usd and slip from the trade's kind and network.
  static void fillTrade(Trade& trade, bool inWindow, bool afterAdoption, SplitMix64& generator);
  /// The trade's price path during the hold.
  static std::vector<Knot> shape(const Trade& trade, SplitMix64& generator);
  /// The made-up tokens of trades in time order, each trade on one of them.
  static std::vector<Token> assignTokens(const std::vector<Trade>& trades, SplitMix64& generator);
  /// The curves, listing times, symbols, buys and sells of tokens (tokens without trades
  /// left out).
  static History tokenHistory(const std::vector<Token>& tokens, Date day, SplitMix64& generator);
  /// An add-liquidity movement of 450 USD of ether and of the first Base token priced at
  /// `at`; none, with no draw, when no Base token has a price then.
  static std::optional<Movement> liquidityMove(Date at, const std::vector<Token>& tokens,
                                               const Curves& curves, SplitMix64& generator);
  /// A made-up transaction id: 64 bytes in base58 on Solana, else "0x" and 32 bytes in hex.
  static std::string txID(const Network& network, SplitMix64& generator);
  /// A network fee in the network's coin: 0.06 to 0.40 USD on Solana, 0.01 to 0.06 USD
  /// elsewhere.
  static double fee(const Network& network, Date at, SplitMix64& generator);
  static Quote nativeQuote(const Network& network, Date at);
  /// A movement of the sample's wallet on the network with the fields every made-up
  /// movement sets; deltas, symbols and the rest are for the caller.
  static Movement walletMovement(const Network& network, std::string txID, Date time, bool initiated, double fee);

  // The rotation and the cash flows.

  /// The rotation through short-lived Solana tokens on the first quiet day 2 to 12 days
  /// before `today`; empty when every one of those days has a trade opening or closing.
  static History rotation(const std::vector<Trade>& trades, Date today, const Calendar& calendar);
  /// When the cash flows bring money in, before any draw.
  struct CashPlan {
    /// The median loss of the losing days by sale day (the upper middle one of an even
    /// count); 0 without a losing day.
    double typicalBadDay{};
    /// Per day, the sale at which the day's running result first reached minus the
    /// typical bad day; ascending.
    std::vector<Date> stops{};
    /// Stops before the cutoff whose following week still lost, worst week first, at
    /// most 6: a deposit follows each.
    std::vector<Date> badDays{};
    /// Half-day steps before the cutoff that lie at least 288,000 s after every earlier
    /// stop, ascending.
    std::vector<Date> calm{};
    /// Of those, the best following weeks at least 259,200 s apart, at most 7, in the
    /// order picked.
    std::vector<Date> picked{};
  };
  static CashPlan cashPlan(const std::vector<Trade>& trades, Date day, const Calendar& calendar);
  /// Deposits after bad days and at calm times, two withdrawals and the first funding of
  /// each wallet, in that order.
  static std::vector<Movement> cashFlows(const std::vector<Trade>& trades, const std::vector<Movement>& movements,
                                         Date day, const Calendar& calendar);

  // Steps of the construction.

  /// Gives the trades of the network's groups their kinds, quarter by quarter in the
  /// shares of the mix.
  static void assignKinds(const Network& network, std::span<const MixRow> mix, std::vector<Group>& groups,
                          SplitMix64& generator);
  /// The ordinary days from 75 days ago to yesterday (the scripted episodes' days left
  /// out): on about three days in five, one or two runs of one to three trades, all still
  /// of kind win and without values.
  static void randomRuns(Date today, const Calendar& calendar, std::vector<Group>& groups, SplitMix64& generator);
  /// With five or more Base runs, every (count ÷ 5)-th run from the third ends in an
  /// oversized buy, its first trade a loss when the run is a pair.
  static void sizeBaseRuns(std::vector<Group>& groups);
  /// Appends one scripted group: one Solana trade per kind, all opening at `open`.
  static void scripted(Date open, std::span<const Kind> kinds, std::optional<int> group, std::vector<Group>& groups);
  /// The seed of the construction's generator; its bytes, lowest first, spell "PMASrauQ".
  static constexpr std::uint64_t kSeed = 0x5175617253414d50ULL;
  /// The construction up to its trades: the kept trades ordered by their buys, drawn from
  /// `generator` (started at `kSeed`), which the tokens and their histories then go on
  /// drawing from.
  static std::vector<Trade> trades(Date today, const Calendar& calendar, SplitMix64& generator);
  /// `days` days before `today` at hour:minute on the wall clock.
  static Date daysAgoAt(Date today, int days, int hour, int minute, const Calendar& calendar);

  // Synthetic traders of any size, for timing reviews.

  /// A made-up trader built from `seed`: `trades` trades in bursts of one to five on days
  /// among the `days` days before the day of `now` (those selling at 23:50 yesterday or
  /// later left out), their tokens, curves and wallet movements, a few Solana sales as
  /// resting sell orders, one add-liquidity attempt per hundred kept trades and one
  /// adopted price stop. The same arguments always give the same sample. Throws
  /// std::invalid_argument for a negative trade count, for `days` below 1, and for more
  /// days than the calendar can count back from `now`.
  static Sample synthetic(std::int64_t trades, std::uint64_t seed, int days, Date now, const Calendar& calendar);
  /// The kind of the first row after whose weight one draw U(0, 1), less the weights so
  /// far, falls below 0; the last row's when none does.
  static Kind pickKind(std::span<const MixRow> mix, SplitMix64& generator);
  /// A Solana sale, on three draws in a hundred, rewritten as a resting sell order of
  /// `program`: a deposit of the tokens into a fresh order account 30 s before the sale,
  /// then one fill at the sale's time or two fills (40 % and 60 %) 10 s apart, the last
  /// keeping the sale's id. Any other movement, and a sale not drawn, comes back alone,
  /// unchanged.
  static std::vector<Movement> sellOrder(const Movement& movement, SplitMix64& generator, std::string_view program);

  // ---- Rules text, rule books and stamps ------------------------------------------------

  /// One rule book: its name and its rules text.
  struct Book {
    std::string_view name{};
    std::string_view text{};
  };
  /// The written rules shown while the sample is shown: four rules, 18 lines, no line feed
  /// at the end.
  static const std::string_view rulesText;
  /// The sample's one rule book, "Quick profit".
  static const std::vector<Book>& books();
  /// The plans stamped before buying, in the order of the trips: about four closed trips in
  /// ten that count get one. The same trip always gives the same plan, id included.
  static std::vector<TradePlan> stamps(const std::vector<RoundTrip>& trips);
  /// The stamp of one trip, or none.
  static std::optional<TradePlan> stamp(const RoundTrip& trip);

  // ---- Made-up readings of a review of the sample ---------------------------------------
  // Each stands in for a network read of the review run; each is a pure function of the
  // sample and its arguments, with a generator of its own per item (seeded from a text
  // naming the reading and its subject).

  /// Thirty made-up control trades per ask, by the ask's key; only the asks are read.
  static Controls::Map controls(const std::vector<Controls::Ask>& asks);
  /// The same controls in the form they are kept in from one review to the next.
  static KeptControls keptControls(const std::vector<Controls::Ask>& asks);
  /// A made-up price path per counted trip held longer than 180 s, by trip id: the curve
  /// sampled from two steps before the buy to two after the sale, checked as a read path is.
  std::map<std::string, PricePath> paths(TripView trips) const;
  /// The points a trip's made-up path is checked from: the first of 1 d, 12 h, 4 h, 1 h,
  /// 15 min and 5 min that the hold spans 20 times (else 1 min) is the step; times without
  /// a price are left out. None for a trip that gets no path.
  std::optional<std::vector<PricePath::Sample>> pathSamples(const RoundTrip& trip) const;
  /// The open book at `now`: what the 20 newest open positions would sell for through a
  /// made-up pool, their prices over the week and the day, and the holders of their Solana
  /// tokens, the three newest of which share a ring of holders and part of their moves.
  BookReader::Read holderRing(const std::vector<RoundTrip>& trips, Date now) const;

  /// The made-up trading app: the router of the trader's app buys and of every failed try.
  static constexpr std::string_view kTradingApp = "Samp1eTradingApp1111111111111111111111111111";

  /// The pool tape of each closed trip with one buy and one sale whose pool a reader could
  /// read, by trip id: other wallets' swaps around the buy and the sale in a made-up pool,
  /// sometimes a sandwich around an app buy; at most 43 swaps.
  std::map<std::string, PoolTape> poolTapes(TripView trips) const;
  /// The room of each open trip whose pool could be read, by trip id.
  std::map<std::string, Room> rooms(const std::vector<RoundTrip>& trips) const;
  /// The place in line of each trip bought on a curve, in a graduated pool or in an EVM
  /// block, by trip id; curve buys also get who sold near the entry.
  static std::map<std::string, LineInfo> lines(TripView trips);
  /// Failed buys before some counted trips, and two given-up tries after some passed looks.
  std::vector<Try> tries(const std::vector<RoundTrip>& trips) const;
  /// The same with the looks at those trips already worked out.
  std::vector<Try> tries(const std::vector<RoundTrip>& trips, const std::vector<Look>& looks) const;
  /// The same tries, from the looks read in place (`KeptLooks::reads`), each made in its
  /// box as a review holds it.
  std::vector<Boxed<Try>> boxedTries(const std::vector<RoundTrip>& trips, std::span<const LookRead> looks) const;
  /// Appends `count` failed app buys of `asset` before `at`, each further back by 4 to 34 s;
  /// read forward in time, priority fee and limit rise by 1.6 and 1.08 from one to the next.
  static void makeTries(const AssetID& asset, Date at, int count, SplitMix64& generator, std::vector<Try>& into);

  /// The tokens looked at: one before each counted trade, and often one passed over within
  /// three hours of it; sorted by time.
  std::vector<Look> looks(const std::vector<RoundTrip>& trips) const;
  /// The same looks in the form they are kept in from one review to the next.
  KeptLooks keptLooks(const std::vector<RoundTrip>& trips) const;
  /// The prices after a look, one a minute up to `window` + 120 s; times without a price
  /// are left out.
  std::vector<PricePath::Sample> lookSamples(const Look& look, double window) const;
  /// Where the trader first saw a trip's token: losers mostly in a chat channel, winners
  /// mostly on the token screener.
  static Origin origin(const RoundTrip& trip);
  /// Body and behaviour readings around each trade opened before `day`, heated around the
  /// trades of losing sessions; sorted by time. `calendar` says where days begin.
  std::vector<Pulse> pulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const;
  /// The same pulses in the form they are kept in from one review to the next.
  KeptPulses keptPulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const;
  /// A made-up field study of `asks`: 120 entries per ask, each a buy inside one of its
  /// windows (taken in turn) followed by a random walk over the ask's horizon, steeper and
  /// falling faster for tokens under a day old; made for the sample's wallets at `day`.
  Field::File field(const std::vector<Field::Ask>& asks) const;

  /// Who made the sample's Solana tokens and who funded the makers: about half of the
  /// losing tokens' makers share `kFunder`, the wallet the known-sellers report then names.
  struct Makers {
    std::map<std::string, std::string> creators{};  ///< token address → creator
    std::map<std::string, std::string> funders{};   ///< creator → funder
    bool operator==(const Makers&) const = default;
  };
  static constexpr std::string_view kFunder = "Samp1eFunder1111111111111111111111111111111";
  /// The makers of the Solana tokens bought in a line (on a curve or in a graduated pool).
  static Makers makers(const std::vector<RoundTrip>& trips);
  /// Hours of sleep for every day from the first trade's day to the day before `day`, by
  /// day key; mostly short after a day that started a losing session.
  std::map<std::string, double> nights(const std::vector<RoundTrip>& trips, const Calendar& calendar) const;
  /// The made-up hourly market of one family: what the family's market hours are built
  /// from (the coin's price each hour, launches each hour, and the hours they cover).
  struct MarketSeries {
    std::vector<PricePath::Sample> prices{};
    std::map<std::int64_t, double> launches{};  ///< by hour number since 1970
    std::int64_t firstHour{};                   ///< the covered hours, both ends inside
    std::int64_t lastHour{};
    bool operator==(const MarketSeries&) const = default;
  };
  /// A year of hours (8,713) up to the later of `day` and `now` for the Solana and EVM
  /// markets, with a sell-off two weeks before `day` and a rally in its last week.
  std::map<MarketFamily, MarketSeries> marketSeries(Date now) const;
};

}  // namespace qx
