#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/SharedText.h"

namespace qx {

/// Whether holding on was worth it, moment by moment, inside the trader's closed trades.
/// Up to 40 moments spread over each trade and every sale in it are set against the
/// moments of earlier trades (other tokens, same network) that looked most alike; what those
/// went on to realise against selling on the spot grades each moment. Holding against a
/// clear "sell" and selling against a clear "hold" are priced and summed. Rebuilt with each
/// review; reads no file and no network.
struct HoldReport {
  /// One of the trader's sells: tokens sold and the fill's USD value less its fee.
  struct Sale {
    double qty{};
    double net{};
    bool operator==(const Sale&) const = default;
  };

  /// What the look-alike moments went on to realise.
  struct Read {
    std::int64_t neighbours{};  ///< look-alikes used, at most 50
    std::int64_t worse{};       ///< realised less than selling on the spot
    std::int64_t better{};      ///< realised more
    double median{};            ///< median realised return
    double mean{};              ///< mean realised return
    double edge{};              ///< USD: expected value of holding less selling now
    /// The earlier trades the look-alikes come from: a trade gives several moments, so
    /// fewer than `neighbours`; 0 when not counted.
    std::int64_t trips{};
    bool operator==(const Read&) const = default;
  };

  /// The grade of one moment.
  struct Verdict {
    enum class Case {
      notEnough,  ///< fewer than 20 look-alikes (`found` of them)
      even,       ///< no clear difference
      sell,       ///< selling did clearly better
      hold,       ///< holding did clearly better
    };

    Case kind{Case::notEnough};
    std::int64_t found{};  ///< look-alikes found; only for `notEnough`
    Read value{};          ///< only for the other three cases

    static Verdict notEnough(std::int64_t found) { return {Case::notEnough, found, {}}; }
    static Verdict even(Read read) { return {Case::even, 0, read}; }
    static Verdict sell(Read read) { return {Case::sell, 0, read}; }
    static Verdict hold(Read read) { return {Case::hold, 0, read}; }

    /// The read of a graded moment; none for `notEnough`.
    std::optional<Read> read() const {
      if (kind == Case::notEnough) return std::nullopt;
      return value;
    }
    bool operator==(const Verdict&) const = default;
  };

  /// One moment of a trade as the hold views show it.
  struct Tick {
    Date at{};
    double ret{};      ///< the mark against the average buy price so far, less 1
    double fall{};     ///< the mark against its running peak, less 1
    double held{};     ///< tokens held just before the moment
    double mark{};     ///< USD per token
    double sellNow{};  ///< USD selling everything would have netted, never below 0
    bool exact{};      ///< `sellNow` came from an exact reading of the pool's reserves
    std::optional<Sale> sale{};
    Verdict verdict{};
    bool operator==(const Tick&) const = default;
  };

  /// A moment priced against a clear verdict. Its trip ids are shared texts: a report names
  /// the same few hundred trips of its windows in every moment and its look-alikes, each copy
  /// sharing the one text of its trip.
  struct Moment {
    /// The trip's id and the tick's place in that trip's ticks.
    struct ID {
      SharedText trip{};
      std::int64_t tick{};
      bool operator==(const ID&) const = default;
    };
    enum class Kind {
      held,       ///< kept the tokens where selling did better
      earlySale,  ///< sold where holding did better
    };

    ID id{};
    Kind kind{Kind::held};
    double cost{};          ///< USD, positive
    bool counted{};         ///< enters the totals and the cells
    Read read{};
    /// The earlier trips whose moments were the look-alikes, nearest first, once per
    /// look-alike moment.
    std::vector<SharedText> trades{};
    bool operator==(const Moment&) const = default;
  };

  /// One square of the hold map: a bin of the fall from the peak by a bin of the time held
  /// against the trader's usual hold.
  struct Cell {
    std::int64_t fall{};  ///< 0 (above −5 %) … 4 (−50 % or worse)
    std::int64_t time{};  ///< 0 (under a quarter of the usual hold) … 4 (twice it or more)
    std::int64_t ticks{};
    std::optional<double> edgePer100{};  ///< mean edge per 100 USD of position value
    double cost{};                       ///< counted moment costs in the cell
    std::vector<std::string> trades{};   ///< trips of those moments, none repeated back to back
    std::int64_t id() const { return fall * 10 + time; }
    bool operator==(const Cell&) const = default;
  };

  /// Edges of the fall bins: bin k holds the falls above edge k and not above the one before.
  static constexpr std::array<double, 5> fallBins = {-0.05, -0.15, -0.3, -0.5,
                                                     -std::numeric_limits<double>::infinity()};
  /// Edges of the time bins over time held ÷ usual hold: bin k holds the ratios below edge k.
  static constexpr std::array<double, 5> timeBins = {0.25, 0.5, 1, 2, std::numeric_limits<double>::infinity()};
  /// Most trips per network, most sample moments per trip, least and most look-alikes.
  static constexpr std::size_t windowTrips = 400;
  static constexpr std::size_t sampleMoments = 40;
  static constexpr std::size_t leastNeighbours = 20;
  static constexpr std::size_t mostNeighbours = 50;

  /// Per trip id, its ticks in time order; every trip of a network's window has an entry.
  std::map<std::string, std::vector<Tick>> byTrip{};
  /// Networks by id, trips in window order, ticks in time order.
  std::vector<Moment> moments{};
  double holdCost{};       ///< counted `held` moments
  double earlySaleCost{};  ///< counted `earlySale` moments
  std::int64_t graded{};   ///< trips with at least one graded tick
  std::int64_t of{};       ///< selected trips over all networks, before the window
  std::vector<Cell> cells{};  ///< always 25, fall bin major

  bool operator==(const HoldReport&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::HoldReport::Moment::ID> {
  std::size_t operator()(const qx::HoldReport::Moment::ID& id) const noexcept {
    return std::hash<std::string>{}(id.trip) ^ (std::hash<std::int64_t>{}(id.tick) * 0x9E3779B97F4A7C15ULL);
  }
};
