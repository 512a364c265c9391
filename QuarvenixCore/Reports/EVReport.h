#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/Fill.h"
#include "Records/Trust.h"
#include "Reports/Controls.h"

namespace qx {

struct RoundTrip;
class TripRefs;

/// Each closed trip set against its control trades: what buyers of comparable tokens made
/// buying in the same minute and holding as long. Per trip the expected result (EV), the
/// scatter of one random buyer around it and the share of controls that did at least as
/// well; across all trips 1,000 random buyers, each drawing one control per trip with the
/// trip's money and fees, and how often their total reached the trader's.
///
/// A plain value. The random buyers start from a fixed seed, so the same trips and
/// controls always give the same report, field for field.
struct EVReport {
  /// One covered trip.
  struct Trade {
    std::string id{};
    Date closedAt{};
    double realized{};               ///< the trip's realised result, USD
    double ev{};                     ///< costOfSold × the mean control return − fees
    double sd{};                     ///< one random buyer's scatter around `ev`, USD
    std::int64_t controls{};         ///< control returns behind the record (10 or more)
    double classReturn{};            ///< the mean control return
    std::optional<double> rank{};    ///< share of controls at least as good; from 20 controls
    bool tollMeasured{};             ///< both sides' price impact were measured

    double residual() const { return realized - ev; }
    bool operator==(const Trade&) const = default;
  };

  /// One step of the running series with the bands of the random buyers.
  struct Point {
    Date at{};
    double realized{};
    double ev{};
    double low1{};   ///< 15.87 % of the random totals
    double high1{};  ///< 84.13 %
    double low2{};   ///< 2.28 %
    double high2{};  ///< 97.72 %
    bool operator==(const Point&) const = default;
  };

  /// The EV of a list of trips with its standard error and the share of their cost covered.
  struct Skipped {
    double ev{};
    double error{};
    double coverage{};
    bool operator==(const Skipped&) const = default;
  };

  /// A trip's record with the control returns the random buyers draw from.
  struct Record {
    Trade trade{};
    std::vector<double> returns{};
  };

  /// The least `coverage` of `skipped` on which a rule's trust may rest.
  static constexpr double trustCoverage = 0.8;
  /// How many times its `error` the EV of `skipped` must lie away from zero.
  static constexpr double trustErrors = 2.0;
  static constexpr int buyers = 1000;
  static constexpr std::size_t maxPoints = 400;

  std::map<std::string, Trade> trades{};
  std::vector<Point> series{};
  double realized{};
  double ev{};
  double chance{};  ///< (k + 0.5) / 1001 for k random totals at or above `realized`
  double z{};       ///< the normal score of 1 − `chance`
  bool beyond{};    ///< covered, and the total lies outside every random total
  std::int64_t covered{};
  std::int64_t of{};       ///< trips with a control ask
  std::int64_t missing{};  ///< trips whose ask has no stored answer
  std::vector<std::string> above{};
  std::vector<std::string> below{};
  class SkippedIndex;
  /// Lists of texts filed under ids, in id order, all held in one block of text: a report
  /// keeps hundreds of thousands of control tokens, which then cost no allocation of their
  /// own to make, to read or to free.
  class TokenLists {
   public:
    /// Starts a list under `id`, which comes after every id before it; the texts added next
    /// are its own.
    void open(std::string_view id) {
      lists_.push_back(static_cast<std::uint32_t>(ends_.size()));
      append(id);
    }
    /// Adds a text to the list opened last.
    void add(std::string_view token) { append(token); }
    /// Adds `count` texts to the list opened last, the `k`th of them `textOf(k)`, which hold
    /// `letters` bytes together: the block and its ends grow once for them all.
    template <class TextOf>
    void addEach(std::size_t count, std::size_t letters, TextOf&& textOf) {
      if (letters > kMostText - text_.size()) tooMuchText();
      std::size_t at = text_.size();
      text_.resize(at + letters);
      const std::size_t first = ends_.size();
      ends_.resize(first + count);
      for (std::size_t k = 0; k < count; ++k) {
        const std::string_view text = textOf(k);
        if (!text.empty()) std::memcpy(text_.data() + at, text.data(), text.size());
        at += text.size();
        ends_[first + k] = static_cast<std::uint32_t>(at);
      }
    }

    std::size_t size() const { return lists_.size(); }
    bool empty() const { return lists_.empty(); }
    std::string_view id(std::size_t list) const { return piece(lists_[list]); }
    /// How many texts a list holds; its `k`th text, in the order they were added.
    std::size_t count(std::size_t list) const {
      return (list + 1 < lists_.size() ? lists_[list + 1] : ends_.size()) - lists_[list] - 1;
    }
    std::string_view token(std::size_t list, std::size_t k) const { return piece(lists_[list] + 1 + k); }
    /// How many texts the lists hold together.
    std::size_t held() const { return ends_.size() - lists_.size(); }
    /// Room for this many lists, texts and bytes of text in all.
    void reserve(std::size_t lists, std::size_t texts, std::size_t bytes);
    /// The place of the list under `id`; none when there is none.
    std::optional<std::size_t> find(std::string_view id) const;
    /// The texts under `id`; throws std::out_of_range when no list has it.
    std::vector<std::string> at(std::string_view id) const;

    bool operator==(const TokenLists&) const = default;

   private:
    friend class SkippedIndex;  // reads the texts by their places in the block
    std::string_view piece(std::size_t at) const {
      const std::uint32_t from = at == 0 ? 0 : ends_[at - 1];
      return std::string_view(text_.data() + from, ends_[at] - from);
    }
    void append(std::string_view text) {
      if (text.size() > kMostText - text_.size()) tooMuchText();
      text_.append(text);
      ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    static constexpr std::size_t kMostText = static_cast<std::uint32_t>(-1);
    [[noreturn]] static void tooMuchText();

    std::string text_{};                  ///< every id and text side by side
    std::vector<std::uint32_t> ends_{};   ///< where each piece ends: a list's id, then its texts
    std::vector<std::uint32_t> lists_{};  ///< each list's first piece, its id
  };

  /// Per covered trip, the lower-cased tokens of its controls that have an exit price, each
  /// once, in text order.
  TokenLists tokens{};

  double residual() const { return realized - ev; }

  /// The report over the trips and the controls stored for their asks; none when no trip
  /// has an ask.
  /// With `recordOfTrip`, each trip's record for `SkippedIndex` is set there too: the place
  /// of its id among `trades`, in their order, for a trip the report covers itself, and
  /// `SkippedIndex::unknown` for the others (found by their ids when asked about).
  static std::optional<EVReport> make(const std::vector<RoundTrip>& trips, const Controls::Answers& controls,
                                      std::vector<std::uint32_t>* recordOfTrip = nullptr);
  static std::optional<EVReport> make(const std::vector<RoundTrip>& trips, const Controls::Map& controls,
                                      std::vector<std::uint32_t>* recordOfTrip = nullptr);

  /// The covered EV of the trips with the standard error of that sum (trips that share a
  /// control token add before squaring) and the share of the trips' cost covered.
  Skipped skipped(const std::vector<RoundTrip>& trips) const;
  Skipped skipped(const TripRefs& trips) const;

  /// The covered trips and their control tokens numbered once, for a caller that asks
  /// `skipped` of many lists over one report (trust, once per rule that removes trades):
  /// each answer then reads numbers rather than the ids and token texts. Valid while the
  /// report it was made of is, and gives `skipped`'s answers bit for bit.
  ///
  /// With `rows`, the list of trips the report was made of (or any list of them side by
  /// side), a row is matched to its record the first time it is asked about and then known
  /// by its place: trust asks about the same trips rule after rule. A trip from elsewhere is
  /// found by its id each time. `rows` must outlive the index. With `known`, the records
  /// `make` gave the rows it was made of, those rows are known from the start.
  class SkippedIndex {
   public:
    static constexpr std::uint32_t unknown = static_cast<std::uint32_t>(-2);

    explicit SkippedIndex(const EVReport& report, const std::vector<RoundTrip>* rows = nullptr,
                          std::vector<std::uint32_t> known = {});
    Skipped skipped(const TripRefs& trips) const;
    /// Trust's lookup of the removed trades' EV over `report`, numbered once for all its
    /// questions; `holder` keeps the report alive as long as the lookup (none when the report
    /// outlives it anyway).
    static Trust::SkippedLookup lookup(const EVReport& report, std::shared_ptr<const void> holder = {},
                                       const std::vector<RoundTrip>* rows = nullptr,
                                       std::vector<std::uint32_t> known = {});

   private:
    static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    static constexpr std::uint32_t kUnasked = unknown;
    /// The record of a trip, or `kNone` when it is not covered; `known` is `recordOfRow_`,
    /// held under `rowsLock_`.
    std::uint32_t recordOf(const RoundTrip& trip, std::vector<std::uint32_t>& known) const;

    /// Numbered tokens of every record: record i's are `numbers[starts[i] .. starts[i + 1])`,
    /// in text order, numbered 0 .. `count` − 1.
    struct Tokens {
      std::vector<std::uint32_t> starts{};
      std::vector<std::uint32_t> numbers{};
      std::size_t count{};
    };

    std::vector<double> evs_{};    ///< each record's `ev`, in id order
    std::vector<double> terms_{};  ///< each record's `sd / √(controls + 1)`
    std::vector<std::string_view> ids_{};  ///< each record's id, in id order
    /// A covered trip's id → its record, made from `ids_` under `rowsLock_` once trips have
    /// been found by their ids `kSearches` times; until then `ids_`, in text order, are
    /// searched. A review finds a few trips by id: the table would cost more than it saves.
    mutable std::unordered_map<std::string_view, std::uint32_t> numbers_{};
    mutable std::size_t searched_{};
    static constexpr std::size_t kSearches = 64;
    Tokens all_{};     ///< every token of each record
    Tokens shared_{};  ///< the tokens that more than one record holds, numbered apart
    const RoundTrip* rows_{};  ///< the first trip of `rows`, when given
    /// Each row's record, `kNone`, or `kUnasked` until it is first asked about.
    mutable std::vector<std::uint32_t> recordOfRow_{};
    mutable std::mutex rowsLock_{};
  };

  /// The record of one trip from the controls under its ask; none with fewer than 10
  /// controls that have an exit price, more than a third without one, an open trip or one
  /// without cost. Controls of the trip's own token are left out.
  static std::optional<Record> tradeRecord(const RoundTrip& trip, std::span<const Controls::Read> controls);
  static std::optional<Record> tradeRecord(const RoundTrip& trip, const std::vector<Controls::Control>& controls);
  /// The trip's price impact on one side as a share of its value, weighted by each fill's
  /// USD; none when no fill of that side measured one.
  static std::optional<double> tollShare(const RoundTrip& trip, Fill::Side side);

  bool operator==(const EVReport&) const = default;
};

/// An object of each list's id to the array of its texts.
void to_json(nlohmann::json& j, const EVReport::TokenLists& lists);

}  // namespace qx
