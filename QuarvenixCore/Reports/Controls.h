#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/CompactText.h"

namespace qx {

struct RoundTrip;

/// Control trades: trades in other tokens on the same chain, bought in the same minute,
/// held as long, in tokens of a similar age and place in line, of at least a similar size.
/// One stored Dune query answers many such questions at once. Everything here is pure.
namespace Controls {

/// The most control rows the query is asked for per ask.
inline constexpr std::int64_t perAsk = 30;

/// The question for one closed trade.
struct Ask {
  std::string chain{};                   ///< the Dune chain name of the trade's network
  std::int64_t entry{};                  ///< Unix seconds of the earliest buy, cut to a whole minute
  std::int64_t hold{};                   ///< seconds held, rounded to whole minutes, at least 60
  std::optional<std::int64_t> ageLo{};   ///< token age at entry, inclusive
  std::optional<std::int64_t> ageHi{};   ///< exclusive; absent: no upper bound
  std::optional<std::int64_t> lineLo{};  ///< place in the line of buyers, inclusive
  std::optional<std::int64_t> lineHi{};  ///< exclusive; absent: no upper bound
  std::int64_t minUSD{};                 ///< the trade's size step, the least size of a control

  /// `entry` + `hold`: when the control is sold (held at the largest time there is).
  std::int64_t exit() const;
  /// The eight fields joined by "|", an absent bound empty: "base|960|120|21600||||1000".
  /// Equal keys mean equal asks; the key names the ask in every store and report.
  std::string key() const;
  /// The key written over what `into` held, for a caller that makes many keys in one room.
  void keyInto(std::string& into) const;

  bool operator==(const Ask&) const = default;
};

/// One control trade as the query returns it.
struct Control {
  /// Compact: a review holds some thirty controls for each of its trades.
  CompactText token{};
  double entryPrice{};                ///< above 0 and finite
  std::optional<double> exitPrice{};  ///< present only when above 0 and finite

  /// No usable price at the exit time.
  bool quiet() const { return !exitPrice.has_value(); }
  bool operator==(const Control&) const = default;
};

/// Ask key → the controls stored for it, ordered by token. An empty list is an answer
/// (the query found nothing usable); an absent key is an ask not yet answered.
using Map = std::map<std::string, std::vector<Control>>;

/// One stored control as a report reads it: its token is a view into where the answers are
/// kept, or into the room it was read into.
struct Read {
  std::string_view token{};
  double entryPrice{};
  std::optional<double> exitPrice{};

  /// The stored control as read in place: its token a view of the control's own.
  static Read of(const Control& control) { return {control.token.view(), control.entryPrice, control.exitPrice}; }
};

/// What one ask's controls are read into; reused from ask to ask, so that reading them all
/// asks the heap for nothing once it has grown.
struct Room {
  std::vector<Read> controls{};
  std::string text{};  ///< the tokens' letters, where the answers do not keep them whole
};

/// The stored answers of asks, read one ask at a time by a report that keeps none of them:
/// a review reads some thirty controls for each of its trades, and made whole they were the
/// largest thing it held.
class Answers {
 public:
  virtual ~Answers() = default;
  /// How many asks have an answer.
  virtual std::size_t size() const = 0;
  bool empty() const { return size() == 0; }
  /// Where the answer of the ask under `key` lies; none when it has no answer.
  virtual std::optional<std::size_t> find(std::string_view key) const = 0;
  /// The controls of the answer at `at` (as `find` gave it), in their stored order, read
  /// into `room`; they last until the room is read into again.
  virtual std::span<const Read> read(std::size_t at, Room& room) const = 0;
};

/// The answers of a map of them, which they read without copying.
class MapAnswers final : public Answers {
 public:
  explicit MapAnswers(std::shared_ptr<const Map> map);
  std::size_t size() const override { return entries_.size(); }
  std::optional<std::size_t> find(std::string_view key) const override;
  std::span<const Read> read(std::size_t at, Room& room) const override;

 private:
  std::shared_ptr<const Map> map_;
  /// The map's entries in its order: found by halving rather than by a descent of its tree.
  std::vector<const Map::value_type*> entries_;
};

/// The asks of one chain that run in one execution of the query.
struct Batch {
  std::string chain{};
  std::vector<Ask> asks{};  ///< at least one, numbered 0, 1, 2, … in the query
  std::int64_t lo{};        ///< smallest entry − 25,200 (7 hours)
  std::int64_t hi{};        ///< largest entry + 600
  std::int64_t lo2{};       ///< smallest exit − 600
  std::int64_t hi2{};       ///< largest exit + 600

  /// A batch of the chain with the bounds computed from the asks (none for no asks).
  static std::optional<Batch> make(std::string chain, std::vector<Ask> asks);

  /// The eight named parameters of one execution: "chain", "asks" (one line
  /// "<position>|entry|hold|ageLo|ageHi|lineLo|lineHi|minUSD" per ask, joined by ";"),
  /// "lo", "hi", "lo2", "hi2", "per_ask" and "seed".
  std::map<std::string, std::string> parameters(const std::string& seed) const;
  /// The controls of the result rows, with exactly one entry per distinct ask key (empty
  /// when no row answered it). Rows whose columns do not read are skipped.
  Map controls(const std::vector<nlohmann::json>& rows) const;

  bool operator==(const Batch&) const = default;
};

/// The ask of a closed, scored trade in a token that is neither the network's coin nor a
/// stablecoin, on a network Dune covers, with a buy; none otherwise.
std::optional<Ask> ask(const RoundTrip& trip);

/// The asks without repeats, grouped by chain into batches of at most 50 whose entries and
/// exits each lie within two days, newest batches first.
std::vector<Batch> batches(const std::vector<Ask>& asks);

// Codings: an ask as {"chain", "entry", "hold", "ageLo", "ageHi", "lineLo", "lineHi",
// "minUSD"}, absent bounds left out (missing or null read as absent); a control as
// {"token", "entryPrice", "exitPrice"}, the last left out when absent. A control whose
// prices are not above 0 does not decode.
void to_json(nlohmann::json& json, const Ask& ask);
void from_json(const nlohmann::json& json, Ask& ask);
void to_json(nlohmann::json& json, const Control& control);
void from_json(const nlohmann::json& json, Control& control);

}  // namespace Controls
}  // namespace qx

template <>
struct std::hash<qx::Controls::Ask> {
  std::size_t operator()(const qx::Controls::Ask& ask) const noexcept { return std::hash<std::string>{}(ask.key()); }
};
