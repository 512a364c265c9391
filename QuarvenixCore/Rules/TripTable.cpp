#include "Rules/TripTable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Records/RoundTrip.h"

namespace qx {

namespace {

/// A hash of an id text eight bytes at a time: ids are a few dozen characters that share
/// their network and token parts with many others, so every byte counts, and the standard
/// hash of a text costs more than the rest of a lookup. Not stable across builds.
std::uint64_t idHash(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  std::uint64_t hash = text.size() * 0xff51afd7ed558ccdULL;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  if (at < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, text.size() - at);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  hash ^= hash >> 31;
  hash *= 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 29);
}

constexpr std::uint16_t tagOf(std::uint64_t hash) { return static_cast<std::uint16_t>(hash >> 48); }

/// The length a slot keeps: the text's own, or `kLongText` for any from that length on.
constexpr std::uint16_t kLongText = 0xffff;
std::uint16_t lengthOf(std::string_view text) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), kLongText));
}

}  // namespace

std::size_t TripTable::IDs::probe(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = places.size() - 1;
  const auto tag = tagOf(hash);
  const auto length = lengthOf(text);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = places[at];
    if (slot.numberPlusOne == 0) return at;
    // A text too long for a slot's length (no id is) has its whole length read from its header.
    const bool sameLength =
        slot.length == length && (length < kLongText || texts[slot.numberPlusOne - 1].size() == text.size());
    if (slot.tag == tag && sameLength && (text.empty() || std::memcmp(slot.chars, text.data(), text.size()) == 0)) return at;
  }
}

std::optional<std::uint32_t> TripTable::IDs::number(std::string_view text) const {
  if (places.empty()) return std::nullopt;
  const Slot& slot = places[probe(text, idHash(text))];
  if (slot.numberPlusOne == 0) return std::nullopt;
  return slot.numberPlusOne - 1;
}

TripTable TripTable::of(TripView trips) {
  auto ids = std::make_shared<IDs>();
  TripTable table;
  table.idNos_.reserve(trips.size());
  ids->texts.reserve(trips.size());
  // At least twice as many slots as ids, so that a probe meets an empty slot soon.
  std::size_t count = 8;
  while (count < 2 * trips.size()) count *= 2;
  ids->places.assign(count, IDs::Slot{});
  // Numbers go by first appearance: a text seen before takes its first row's number and is
  // not kept twice.
  for (const RoundTrip& trip : trips) {
    std::string text = trip.id();
    const std::uint64_t hash = idHash(text);
    const std::size_t at = ids->probe(text, hash);
    if (const IDs::Slot& slot = ids->places[at]; slot.numberPlusOne != 0) {
      table.distinct_ = false;
      table.idNos_.push_back(slot.numberPlusOne - 1);
      continue;
    }
    const auto number = static_cast<std::uint32_t>(ids->texts.size());
    // The list of texts has its room already, so the characters stay where they are.
    ids->texts.push_back(std::move(text));
    const std::string& kept = ids->texts.back();
    ids->places[at] = {number + 1, tagOf(hash), lengthOf(kept), kept.data()};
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
  const auto number = ids_->number(id);
  if (!number) return std::nullopt;
  if (rowOfNo_.empty()) return *number;  // a whole table of distinct ids: the number is the row
  const std::uint32_t row = rowOfNo_[*number];
  if (row == idNos_.size()) return std::nullopt;
  return row;
}

const std::vector<std::uint32_t>& TripTable::textRanks() const {
  std::call_once(ids_->ranked, [ids = ids_.get()] {
    // Each number stands for one text, so the ranks are a permutation of the numbers.
    std::vector<std::uint32_t> byText(ids->texts.size());
    for (std::uint32_t number = 0; number < byText.size(); ++number) byText[number] = number;
    std::sort(byText.begin(), byText.end(),
              [ids](std::uint32_t a, std::uint32_t b) { return ids->texts[a] < ids->texts[b]; });
    ids->ranks.resize(byText.size());
    for (std::uint32_t place = 0; place < byText.size(); ++place) ids->ranks[byText[place]] = place;
  });
  return ids_->ranks;
}

Replay replayOfRows(const RowReplay& rows, const TripTable& table) {
  // In the order of the ids, so that each goes in at the end of the map: the ids' ranks
  // order the rows as their texts would, and a rank repeats exactly where a text does.
  const std::vector<std::uint32_t>& ranks = table.textRanks();
  struct ByID {
    std::uint32_t rank;
    std::uint32_t row;
    const Replay::Effect* effect;
  };
  std::vector<ByID> byID;
  byID.reserve(rows.effects.size());
  for (const auto& [row, effect] : rows.effects) byID.push_back({ranks[table.idNo(row)], row, &effect});
  std::stable_sort(byID.begin(), byID.end(), [](const ByID& a, const ByID& b) { return a.rank < b.rank; });
  Replay replay;
  for (std::size_t k = 0; k < byID.size(); ++k) {
    if (k > 0 && byID[k].rank == byID[k - 1].rank) continue;
    replay.effects.emplace_hint(replay.effects.end(), table.id(byID[k].row), *byID[k].effect);
  }
  replay.holdLimit = rows.holdLimit;
  replay.lossLimit = rows.lossLimit;
  return replay;
}

}  // namespace qx
