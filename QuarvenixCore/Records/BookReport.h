#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/FactReadings.h"
#include "Records/PoolState.h"
#include "Records/PricePath.h"

namespace qx {

/// The open book of a review: each open position's value at the price, what its pools
/// would really pay now, its token's worst hour of the week and what it would fetch after
/// one more; for the whole book its weights, the groups of positions that move as one, the
/// number of separate bets and the largest share that moves as one. Built whole by
/// `BookAnalysis::make` and never changed. Also the types of the analysis of which
/// positions are in effect one bet, and of the book as it stood at a past moment.
struct BookReport {
  /// One open position.
  struct Position {
    std::string id{};      ///< the trip's id
    std::string symbol{};
    double marked{};       ///< USD at the price
    /// USD the pools would pay now for the held quantity; absent when the trip has no quote.
    std::optional<double> realizable{};
    /// The largest one-hour fall of the token's price over the week, as a positive fraction;
    /// 0 when no hour fell; absent without hourly returns.
    std::optional<double> worstHour{};
    /// USD a sale would pay after a fall of `worstHour`; absent without both.
    std::optional<double> crash{};
    /// Share of the book's value: a quoted position counts with `realizable`, another with
    /// `marked`.
    double weight{};

    bool operator==(const Position&) const = default;
  };

  /// Two or more positions that count as one bet.
  struct Group {
    std::vector<std::string> ids{};  ///< heaviest first
    double share{};                  ///< the members' weights summed

    bool operator==(const Group&) const = default;
  };

  Date at{};                         ///< the moment the book was taken
  std::vector<Position> positions{};  ///< heaviest first
  std::vector<Group> groups{};        ///< largest share first
  std::optional<double> effectiveBets{};
  std::optional<double> maxOverlap{};
  std::int64_t pairsKnown{};  ///< pairs of positions of which some comparison was possible
  std::int64_t pairs{};       ///< n × (n − 1) ÷ 2

  /// Share of the book's value that quoted positions must carry for the haircut fact.
  static constexpr double quotedForHaircut = 0.8;
  /// Largest holders of a token that take part in the comparison.
  static constexpr std::size_t holdersCompared = 20;

  using Samples = std::map<AssetID, std::vector<PricePath::Sample>>;
  /// Holder address → amount held, by token.
  using HolderAmounts = std::map<AssetID, std::map<std::string, double>>;

  /// USD at the price over all positions.
  double marked() const;
  /// (realizable, marked) summed over the quoted positions; (0, 0) when none is quoted.
  std::pair<double, double> quoted() const;
  /// The share of the book's value at the price that has a pool quote; 0 for no value.
  double quotedShare() const;
  /// 1 − quoted realizable ÷ quoted marked, never below 0; absent with nothing quoted.
  std::optional<double> haircut() const;
  /// (after, now): the positions with a crash figure, their crashes and their realisable
  /// values summed; absent when no position has one.
  std::optional<std::pair<double, double>> crash() const;
  /// The book facts at `at`: all three 0 for an empty book; otherwise the effective bets
  /// and largest overlap when present, and the liquidity haircut when quoted positions
  /// carry at least 80 % of the book's value.
  FactReadings readings() const;

  bool operator==(const BookReport&) const = default;

  /// Returns by time bucket: bucket b covers the times t (seconds since 1970) with
  /// ⌈t ÷ step⌉ = b; its return is its price against the price of bucket b − 1.
  using Returns = std::map<std::int64_t, double>;
  /// The addresses of a token's largest holders.
  using Holders = std::set<std::string>;

  /// Seconds of the window and step of hourly returns, and of quarter-hour returns.
  static constexpr double week = 604'800;
  static constexpr double hour = 3'600;
  static constexpr double day = 86'400;
  static constexpr double quarterHour = 900;

  /// How much of the book moves as one.
  struct Overlap {
    /// The number of separate bets; none when too much of the book could not be compared.
    std::optional<double> effectiveBets{};
    /// The largest share of the book that moves as one; none with `effectiveBets`' reason.
    std::optional<double> maxOverlap{};
    /// Groups of two or more entry places, members ascending, groups by their first member.
    std::vector<std::vector<std::int64_t>> clusters{};
    std::int64_t pairsKnown{};  ///< pairs whose link could be worked out
    std::int64_t pairs{};       ///< n × (n − 1) ÷ 2

    bool operator==(const Overlap&) const = default;
  };

  /// A position as it stood at a moment, rebuilt from its trip's own record with no live
  /// read. Lives for one probe of the fact book.
  struct Past {
    double held{};  ///< tokens held at the moment; always above 0
    double cost{};  ///< USD: the held tokens at the trip's average buy price so far
    /// The trip's pool as its recorded tape last saw it at or before the moment.
    std::optional<PoolState> pool{};
    /// Hourly returns of the trip's price path over the week before the moment.
    Returns returns{};

    bool operator==(const Past&) const = default;
  };
};

// Coding: objects whose keys are the field names; absent values are left out and read as
// absent, a missing required key throws DecodingError; "at" in the carrier's DateFormScope
// (seconds since 2001 outside any). Writing refuses a number that is not finite.
void to_json(nlohmann::json& json, const BookReport::Position& position);
void from_json(const nlohmann::json& json, BookReport::Position& position);
void to_json(nlohmann::json& json, const BookReport::Group& group);
void from_json(const nlohmann::json& json, BookReport::Group& group);
void to_json(nlohmann::json& json, const BookReport& report);
void from_json(const nlohmann::json& json, BookReport& report);

}  // namespace qx
