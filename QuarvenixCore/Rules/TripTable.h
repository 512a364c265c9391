#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/TextHash.h"
#include "Foundation/TextNumbers.h"
#include "Records/Replay.h"
#include "Records/TripRefs.h"

namespace qx {

struct RoundTrip;

/// One list of trips as rows, in the list's order: each trip's id text built once, and a
/// number per row (`idNo`) that stands for its id, equal for equal ids. The engine groups
/// and finds trips by number and row, and writes an id out only where a replay leaves it.
class TripTable {
 public:
  TripTable() = default;

  /// Numbers the ids in the order they first appear.
  static TripTable of(TripView trips);
  /// The table of `whole`'s rows at these places (a list of copies of those trips, in this
  /// order), sharing `whole`'s ids and numbers: no id is built again.
  static TripTable subset(const TripTable& whole, std::span<const std::size_t> rows);

  std::size_t size() const { return idNos_.size(); }
  /// Whether `table` is one of a list as long as `trips`: the readers that are handed the
  /// review's table take ids from it, and build them for any other list.
  static bool fits(const TripTable* table, TripView trips) { return table && table->size() == trips.size(); }
  bool empty() const { return idNos_.empty(); }
  /// `trips[row].id()` of the list the table was made of.
  const std::string& id(std::size_t row) const { return ids_->texts[idNos_[row]]; }
  std::uint32_t idNo(std::size_t row) const { return idNos_[row]; }
  /// The text of an id number.
  const std::string& text(std::uint32_t idNo) const { return ids_->texts[idNo]; }
  /// How many id numbers there are: those of the table and, for a subset, of the table it
  /// was made of.
  std::size_t idCount() const { return ids_->texts.size(); }
  /// The number of an id text; none for a text no row of the table (or of the table a subset
  /// was made of) has.
  std::optional<std::uint32_t> idNoOf(std::string_view id) const { return ids_->numbers.find(id); }
  /// Whether no two rows share an id.
  bool distinct() const { return distinct_; }
  /// The row of the trip with this id; none when no row has it or two rows share an id.
  std::optional<std::size_t> find(std::string_view id) const;
  /// The row of the trip whose id has this number (`find` of its text, the text not looked
  /// up again): none for `kNoID`, for a number no row has, or when two rows share an id.
  std::optional<std::size_t> rowOfNo(std::uint32_t idNo) const;
  /// The number `idNosOf` gives an id no row has.
  static constexpr std::uint32_t kNoID = static_cast<std::uint32_t>(-1);
  /// The id number of each of a replay's effects, in the replay's order (`kNoID` for an id
  /// no row has): its ids looked up once, for readers that then find its rows by number in
  /// this table or in any subset made of it.
  std::vector<std::uint32_t> idNosOf(const Replay& replay) const;
  /// `idNosOf(replay)` written into `into`, which has room for one number per effect.
  void numberIDs(const Replay& replay, std::span<std::uint32_t> into) const;
  /// Whether `other` numbers ids as this table does: one is the other or a subset of it, or
  /// both were made of one table.
  bool sharesIDs(const TripTable& other) const { return ids_ == other.ids_; }
  /// For each id number, the place of its text among all the table's id texts in text
  /// order: equal for equal texts, so ordering rows by it orders them by id. Worked out on
  /// first use and shared with the subsets made of the table.
  const std::vector<std::uint32_t>& textRanks() const;

 private:
  /// The ids of a table and of the subsets made of it: each text once, with its number.
  struct IDs {
    std::vector<std::string> texts{};  ///< by number; their room set first, so they never move
    BasicTextNumbers<WholeTextHash> numbers{};  ///< over `texts`
    mutable std::once_flag ranked{};
    mutable std::vector<std::uint32_t> ranks{};  ///< `textRanks`, once `ranked`
  };
  std::shared_ptr<const IDs> ids_{std::make_shared<const IDs>()};
  std::vector<std::uint32_t> idNos_{};
  /// For each id number, the row that holds it (`size()` for none); only for distinct ids
  /// of a subset, whose rows are not the numbers.
  std::vector<std::uint32_t> rowOfNo_{};
  bool distinct_ = true;
};

/// A replay inside the engine: the effect on each row of one trip table it touches, rows
/// ascending and each once, with the rule's hold and loss limits. It becomes a `Replay`
/// only where it leaves the engine.
struct RowReplay {
  using Row = std::pair<std::uint32_t, Replay::Effect>;
  std::vector<Row> effects{};
  std::optional<double> holdLimit{};
  std::optional<double> lossLimit{};

  friend bool operator==(const RowReplay&, const RowReplay&) = default;
};

/// The `Replay` of a row replay over its table: each touched row's id with its effect, and
/// the same limits; where rows share an id, the earliest row's effect stays.
Replay replayOfRows(const RowReplay& rows, const TripTable& table);

}  // namespace qx
