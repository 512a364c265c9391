#include "Rules/TripTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/KeyedSort.h"
#include "Foundation/TextOrder.h"
#include "Records/RoundTrip.h"

namespace qx {

TripTable TripTable::of(TripView trips) {
  auto ids = std::make_shared<IDs>();
  TripTable table;
  table.idNos_.reserve(trips.size());
  // The list of texts has its room already, so the numbers' views stay where they point.
  ids->texts.reserve(trips.size());
  ids->numbers.reserve(trips.size());
  // Numbers go by first appearance: a text seen before takes its first row's number and is
  // not kept twice. Each text is kept before it is numbered, so that it is hashed once.
  for (const RoundTrip& trip : trips) {
    ids->texts.push_back(trip.id());
    const std::uint32_t number = ids->numbers.number(ids->texts.back());
    if (number + 1 != ids->texts.size()) {
      table.distinct_ = false;
      ids->texts.pop_back();
    }
    table.idNos_.push_back(number);
  }
  table.ids_ = std::move(ids);
  return table;
}

TripTable TripTable::subset(const TripTable& whole, std::span<const std::size_t> rows) {
  TripTable table;
  table.ids_ = whole.ids_;
  table.idNos_.reserve(rows.size());
  table.rowOfNo_.assign(whole.ids_->texts.size(), static_cast<std::uint32_t>(rows.size()));
  for (const std::size_t row : rows) {
    const std::uint32_t number = whole.idNos_[row];
    if (table.rowOfNo_[number] != rows.size()) table.distinct_ = false;
    table.rowOfNo_[number] = static_cast<std::uint32_t>(table.idNos_.size());
    table.idNos_.push_back(number);
  }
  if (!table.distinct_) table.rowOfNo_.clear();
  return table;
}

std::optional<std::size_t> TripTable::find(std::string_view id) const {
  if (!distinct_) return std::nullopt;
  const auto number = ids_->numbers.find(id);
  if (!number) return std::nullopt;
  return rowOfNo(*number);
}

std::optional<std::size_t> TripTable::rowOfNo(std::uint32_t idNo) const {
  if (!distinct_ || idNo >= ids_->texts.size()) return std::nullopt;
  if (rowOfNo_.empty()) return idNo;  // a whole table of distinct ids: the number is the row
  const std::uint32_t row = rowOfNo_[idNo];
  if (row == idNos_.size()) return std::nullopt;
  return row;
}

std::vector<std::uint32_t> TripTable::idNosOf(const Replay& replay) const {
  std::vector<std::uint32_t> numbers(replay.effects.size());
  numberIDs(replay, numbers);
  return numbers;
}

void TripTable::numberIDs(const Replay& replay, std::span<std::uint32_t> into) const {
  // The ids come in text order and their places in the numbers at random, which for a
  // large trader lie beyond the caches: each id's hash is worked out first, and what its
  // lookup reads is then asked for some lookups ahead, a step at a time.
  const auto& numbers = ids_->numbers;
  std::vector<std::string_view> texts;
  std::vector<std::size_t> hashes;
  texts.reserve(replay.effects.size());
  hashes.reserve(replay.effects.size());
  for (const auto& [id, effect] : replay.effects) {
    texts.push_back(id);
    hashes.push_back(numbers.hashOf(id));
  }
  constexpr std::size_t kAhead = 8;
  const std::size_t count = texts.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (k + 3 * kAhead < count) numbers.prefetchPlace(hashes[k + 3 * kAhead]);
    if (k + 2 * kAhead < count) numbers.prefetchHeld(hashes[k + 2 * kAhead]);
    if (k + kAhead < count) numbers.prefetchHeldText(hashes[k + kAhead]);
    into[k] = numbers.find(texts[k], hashes[k]).value_or(kNoID);
  }
}

const std::vector<std::uint32_t>& TripTable::textRanks() const {
  std::call_once(ids_->ranked, [ids = ids_.get()] {
    // Each number stands for one text, so the ranks are a permutation of the numbers.
    const std::vector<std::uint32_t> byText = textOrder(ids->texts);
    ids->ranks.resize(byText.size());
    for (std::uint32_t place = 0; place < byText.size(); ++place) ids->ranks[byText[place]] = place;
  });
  return ids_->ranks;
}

Replay replayOfRows(const RowReplay& rows, const TripTable& table) {
  // In the order of the ids, so that each goes in at the end of the map: the ids' ranks
  // order the rows as their texts would, and a rank repeats exactly where a text does.
  // The ranks are small whole numbers, so as sort keys they are exact.
  const std::vector<std::uint32_t>& ranks = table.textRanks();
  using Row = RowReplay::Row;
  std::vector<const Row*> byID;
  std::vector<double> rankOf;
  byID.reserve(rows.effects.size());
  rankOf.reserve(rows.effects.size());
  for (const Row& row : rows.effects) {
    byID.push_back(&row);
    rankOf.push_back(ranks[table.idNo(row.first)]);
  }
  stableSortByKeys(byID, rankOf);
  // Each id is copied from the text its trip's table made, apart in the heap from the one
  // before it in id order: the texts some places on are fetched meanwhile, the text's own
  // record two steps before its letters, whose place that record holds, and the row that
  // names it a step before that.
  constexpr std::size_t kAhead = 8;
  Replay replay;
  for (std::size_t k = 0; k < byID.size(); ++k) {
    if (k + 3 * kAhead < byID.size()) __builtin_prefetch(byID[k + 3 * kAhead]);
    if (k + 2 * kAhead < byID.size()) __builtin_prefetch(&table.id(byID[k + 2 * kAhead]->first));
    if (k + kAhead < byID.size()) __builtin_prefetch(table.id(byID[k + kAhead]->first).data());
    if (k > 0 && rankOf[k] == rankOf[k - 1]) continue;
    replay.effects.emplace_hint(replay.effects.end(), table.id(byID[k]->first), byID[k]->second);
  }
  replay.holdLimit = rows.holdLimit;
  replay.lossLimit = rows.lossLimit;
  return replay;
}

}  // namespace qx
