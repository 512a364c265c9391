#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/LaneWidth.h"
#include "Records/HoldReport.h"
#include "Records/PoolTape.h"
#include "Records/RoundTrip.h"

/// The working parts of the hold report: the states of a trip, the usual hold and exit
/// impact of a network, the pool reading, the book of one network's window and the read of
/// one state against it.
namespace qx::hold {

/// One value per feature; a feature that cannot be computed is NaN.
using Features = std::array<float, 8>;

/// Weight of each feature in the distance and the smallest spread used for it.
inline constexpr std::array<float, 8> weights = {1, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0};
inline constexpr std::array<double, 8> floors = {0.1, 0.05, 0.5, 0.1, 1.0, 0.5, 1.0, 1.0};

/// The position at one moment of a trip.
struct State {
  Date at{};
  double held{};     ///< tokens held just before the moment
  double mark{};     ///< USD per token
  double ret{};      ///< mark ÷ average buy price − 1
  double fall{};     ///< mark ÷ running peak of the mark − 1
  double sellNow{};  ///< USD selling everything would net, never below 0
  bool exact{};
  std::optional<HoldReport::Sale> sale{};
  double heldFor{};             ///< seconds since the trip opened
  std::optional<double> usual{};  ///< the usual hold then, seconds
  Features x{};
  /// What holding on from here realised: the later sells' net per token ÷ mark − 1.
  std::optional<double> forward{};
};

/// How many entries of an ascending list lie before a time (or at or before it), for times
/// asked mostly in ascending order, as states are: each answer goes on from the last one, a
/// step and then doubling steps at a time, where a search from the list's middle would go
/// through every halving again. A time before the last one asked, or not a number, is looked
/// for in the whole list. The list is the caller's and outlives the count.
class AscendingCount {
 public:
  AscendingCount(const std::vector<Date>& sorted, bool atOrBefore) : sorted_(sorted), atOrBefore_(atOrBefore) {}
  std::size_t operator()(Date at);

 private:
  const std::vector<Date>& sorted_;
  bool atOrBefore_;
  /// Every entry before `count_` counts for `last_` and for any later time.
  Date last_ = -std::numeric_limits<Date>::infinity();
  std::size_t count_ = 0;
};

/// What is known of the whole history at any moment: positions open and sells made.
struct Timeline {
  std::vector<Date> opens{};   ///< bought trips (basis not from a transfer), ascending
  std::vector<Date> closes{};  ///< closes of those trips, ascending
  std::vector<Date> sells{};   ///< every sell fill of every trip, ascending

  static Timeline make(const std::vector<RoundTrip>& trips);
  /// Bought trips opened strictly before `t` less those closed at or before it.
  std::int64_t openCount(Date t) const;
  /// The latest sell strictly before `t`.
  std::optional<Date> lastSellBefore(Date t) const;

  /// The same answers for moments asked mostly in time order.
  class Reader {
   public:
    explicit Reader(const Timeline& timeline)
        : sells_(timeline.sells), opensBefore_(timeline.opens, false), closesAtOrBefore_(timeline.closes, true),
          sellsBefore_(timeline.sells, false) {}
    /// A reader keeps the timeline's lists, which must outlive it.
    explicit Reader(Timeline&&) = delete;
    std::int64_t openCount(Date t);
    std::optional<Date> lastSellBefore(Date t);

   private:
    const std::vector<Date>& sells_;
    AscendingCount opensBefore_;
    AscendingCount closesAtOrBefore_;
    AscendingCount sellsBefore_;
  };
};

/// The trader's usual hold and usual exit impact on one network over time.
struct Usual {
  std::vector<Date> closeTimes{};               ///< ascending
  std::vector<std::optional<double>> holds{};    ///< entry k: median of the first k holds
  std::vector<Date> sellTimes{};                ///< ascending
  std::vector<std::optional<double>> impacts{};  ///< entry k: upper middle of the first k shares

  /// From the network's scored trips.
  static Usual make(const std::vector<const RoundTrip*>& history);
  /// None until 5 trips had closed strictly before `t`.
  std::optional<double> hold(Date t) const;
  /// None until one sell with a known impact had been made strictly before `t`.
  std::optional<double> impact(Date t) const;

  /// The same answers for moments asked mostly in time order.
  class Reader {
   public:
    explicit Reader(const Usual& usual)
        : usual_(usual), closesBefore_(usual.closeTimes, false), sellsBefore_(usual.sellTimes, false) {}
    /// A reader keeps the figures' lists, which must outlive it.
    explicit Reader(Usual&&) = delete;
    std::optional<double> hold(Date t);
    std::optional<double> impact(Date t);

   private:
    const Usual& usual_;
    AscendingCount closesBefore_;
    AscendingCount sellsBefore_;
  };
};

/// How a trip's own pool prices it.
struct Pool {
  /// The trip's own tape, shared with it: a review reads the pool of every trip.
  Boxed<PoolTape> tape{};
  Network network{};
  double dollars{};    ///< USD per unit of the pool's cash asset at entry
  double entryCash{};  ///< the cash reserve at the trader's entry swap
  bool exact{};        ///< complete tape of a pool whose reserves give exact sale values

  /// None unless the trip has a tape and a path, and the first own buy swap and its fill
  /// give a usable price of the cash asset.
  static std::optional<Pool> reading(const RoundTrip& trip);
  /// USD per token at a swap; none unless both reserves are above 0.
  std::optional<double> price(std::size_t swap) const;
  /// USD that selling `qty` tokens into the pool at a swap would bring, after the pool's fee.
  std::optional<double> saleValue(double qty, std::size_t swap) const;
  /// The cash reserve at a swap against the one at entry.
  std::optional<double> depth(std::size_t swap) const;
  /// The last swap at or before `t`.
  std::optional<std::size_t> swapAt(Date t) const;
  /// The pool's state just before one of the trader's sales.
  std::optional<std::size_t> swapBeforeSale(const Fill& sale) const;
};

/// The share of a fill's value lost to price impact: the toll's share, else the bill's
/// impact ÷ value; never below 0; none when neither is known.
std::optional<double> impactShare(const Fill& fill);

/// The moments of one trip with their features, sample moments before sales at the same
/// instant; none without a path or a close.
std::vector<State> states(const RoundTrip& trip, const Usual& usual, const Timeline& timeline);

/// One network's window with its eligible moments and their prefix sums.
struct Book {
  std::vector<const RoundTrip*> trips{};  ///< by (close, id); the caller's, which outlive the book
  std::vector<Date> closes{};
  std::vector<std::size_t> tokens{};  ///< equal for trips of the same token
  std::vector<std::vector<State>> states{};
  /// Moments without a sale that have a forward, one column per feature: the value (0 where
  /// the feature is NaN) and whether it is known (1 or 0).
  std::array<std::vector<float>, 8> columns{};
  std::array<std::vector<float>, 8> known{};
  std::vector<double> forwards{};
  std::vector<std::pair<std::size_t, std::size_t>> spans{};  ///< per trip, into the columns
  /// The columns cut into blocks of up to `blockMoments` consecutive moments of one trip,
  /// which lie close together in feature space: per trip the first block (one more entry at
  /// the end), per block its first moment (one more entry at the end) and, per feature,
  /// the bounds of its values. A feature that is NaN at any moment of a block has no bound
  /// there (−∞, +∞).
  static constexpr std::size_t blockMoments = 8;
  std::vector<std::size_t> firstBlocks{0};
  std::vector<std::size_t> blockStarts{0};
  /// Per block, its trip and that trip's token.
  std::vector<std::uint32_t> blockTrips{};
  std::vector<std::size_t> blockTokens{};
  /// Per block, the features known at every one of its moments, feature k as bit k.
  std::vector<std::uint8_t> blockKnown{};
  std::array<std::vector<float>, 8> blockLows{};
  std::array<std::vector<float>, 8> blockHighs{};
  /// Per block and feature, the columns' values and masks of its moments side by side in
  /// one cache line (0 in the lanes past its moments), so that working out a block's
  /// distances reads one line per feature, the lines of a block one after the other.
  struct BlockFeature {
    alignas(64) std::array<float, blockMoments> values;
    std::array<float, blockMoments> known;
  };
  std::vector<std::array<BlockFeature, 8>> blockFeatures{};
  std::vector<std::array<float, 8>> counts{};   ///< prefix sums, one leading zero entry
  std::vector<std::array<double, 8>> sums{};
  std::vector<std::array<double, 8>> squares{};
  /// Per trip, a digest of everything its reads depend on: its own states and token and the
  /// moments, closes and tokens of the window trips (in order) up to the last one closed
  /// before its latest state.
  std::vector<std::array<std::uint8_t, 32>> readKeys{};

  /// The book of a window, with the usual figures and the timeline for the states.
  static Book make(const std::vector<const RoundTrip*>& window, const Usual& usual, const Timeline& timeline);
};

/// The factor of each feature in the distance of a read that sees the first `prefix`
/// moments of the book's columns: its weight over the square of its spread over them, the
/// spread never below the feature's floor.
std::array<float, 8> factors(const Book& book, std::size_t prefix);

/// A state's verdict with the window trips of its look-alikes, nearest first.
struct Look {
  HoldReport::Verdict verdict{};
  std::vector<std::uint32_t> neighbours{};
};

/// The reads of the states of window trip `trip`, in their order, worked out in lanes as
/// wide as `width` allows; every width gives the same reads.
std::vector<Look> reads(const Book& book, std::size_t trip, LaneWidth width = LaneWidth::widest);

/// The verdict of look-alike forwards against the position's value and what selling now
/// brings.
HoldReport::Verdict verdict(const std::vector<double>& forwards, double value, double sellNow);

}  // namespace qx::hold
