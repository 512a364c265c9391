#include "Rules/TripTable.h"

#include <algorithm>

#include "Records/RoundTrip.h"

namespace qx {

TripTable TripTable::of(TripView trips) {
  auto ids = std::make_shared<IDs>();
  ids->texts.reserve(trips.size());
  for (const RoundTrip& trip : trips) ids->texts.push_back(trip.id());
  TripTable table;
  table.idNos_.reserve(trips.size());
  ids->numbers.reserve(trips.size());
  // Every text is in place before any is viewed, so the views stay where they point.
  for (std::size_t row = 0; row < ids->texts.size(); ++row) {
    const auto number = static_cast<std::uint32_t>(ids->numbers.size());
    const auto [at, added] = ids->numbers.try_emplace(ids->texts[row], number);
    if (!added) table.distinct_ = false;
    table.idNos_.push_back(at->second);
  }
  if (!table.distinct_) {
    // Renumbered texts: the first of each id stays, in order; the views point at those.
    std::vector<std::string> texts(ids->numbers.size());
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(texts.size());
    for (std::size_t row = 0; row < ids->texts.size(); ++row) {
      const std::uint32_t number = table.idNos_[row];
      if (texts[number].empty()) texts[number] = std::move(ids->texts[row]);
    }
    for (std::uint32_t number = 0; number < texts.size(); ++number) numbers.emplace(texts[number], number);
    ids->texts = std::move(texts);
    ids->numbers = std::move(numbers);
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
  const auto at = ids_->numbers.find(id);
  if (at == ids_->numbers.end()) return std::nullopt;
  if (rowOfNo_.empty()) return at->second;  // a whole table of distinct ids: the number is the row
  const std::uint32_t row = rowOfNo_[at->second];
  if (row == idNos_.size()) return std::nullopt;
  return row;
}

Replay replayOfRows(const RowReplay& rows, const TripTable& table) {
  // In the order of the ids, so that each goes in at the end of the map.
  std::vector<std::pair<const std::string*, const Replay::Effect*>> byID;
  byID.reserve(rows.effects.size());
  for (const auto& [row, effect] : rows.effects) byID.emplace_back(&table.id(row), &effect);
  std::stable_sort(byID.begin(), byID.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  Replay replay;
  for (std::size_t k = 0; k < byID.size(); ++k) {
    if (k > 0 && *byID[k].first == *byID[k - 1].first) continue;
    replay.effects.emplace_hint(replay.effects.end(), *byID[k].first, *byID[k].second);
  }
  replay.holdLimit = rows.holdLimit;
  replay.lossLimit = rows.lossLimit;
  return replay;
}

}  // namespace qx
