/*
 * Edits and counts the tags of trade notes and sums trade results per tag. Tags match by one
 * folded form, so "FOMO" and "fomo" are the same tag while each keeps its own spelling. The
 * editing functions leave the given note alone and build a new one through TripNote::make.
 * TagRecord::of first lists the tags with tagsInUse, then picks each tag's trades with hasTag, so
 * both have to fold tags the same way.
 */
#include "Trades/TripNotes.h"

#include <algorithm>
#include <utility>

#include "Foundation/TextTrim.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

/// The form tags are compared in: lower case by the root locale's rules, then composed.
std::string tagForm(std::string_view tag) { return nfc(lowercased(tag)); }

}  // namespace

bool hasTag(const TripNote& note, std::string_view tag) {
  const std::string wanted = tagForm(tag);
  return std::any_of(note.tags.begin(), note.tags.end(), [&](const std::string& own) { return tagForm(own) == wanted; });
}

TripNote addingTags(const TripNote& note, std::string_view text, const std::vector<std::string>& known) {
  std::vector<std::string> tags = note.tags;
  std::size_t start = 0;
  // `<=` gives the text after a last comma its own pass, and an empty text one pass; both yield an
  // empty piece, which is skipped. For "a," start goes 0, 2, 3: substr(2) at the very end is still
  // valid, and 3 ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trimWhitespace(text.substr(start, comma - start));
    if (!piece.empty()) {
      const std::string key = tagForm(piece);
      // The first match wins, so the order of `known` decides the spelling: "fomo" with "FOMO"
      // known is added as "FOMO".
      auto spelled = std::find_if(known.begin(), known.end(), [&](const std::string& tag) { return tagForm(tag) == key; });
      tags.push_back(spelled != known.end() ? *spelled : std::string(piece));
    }
    start = comma + 1;
  }
  return TripNote::make(tags, note.note);
}

TripNote removingTag(const TripNote& note, std::string_view tag) {
  const std::string gone = tagForm(tag);
  std::vector<std::string> tags;
  for (const auto& own : note.tags)
    if (tagForm(own) != gone) tags.push_back(own);
  return TripNote::make(tags, note.note);
}

TripNote withText(const TripNote& note, std::string_view text) { return TripNote::make(note.tags, text); }

namespace {

template <class Notes, class Each>
std::vector<TagUse> countTagUses(const Notes& notes, Each&& noteOf) {
  struct Group {
    std::string key{};
    std::vector<std::pair<std::string, std::int64_t>> spellings{};  // in first-seen order
    std::int64_t total{};
  };
  std::vector<Group> groups;
  // Maps a folded tag to its index in `groups`; an index stays good when push_back moves the
  // vector's elements, a pointer would not.
  std::map<std::string, std::size_t> byKey;
  for (const auto& entry : notes) {
    for (const auto& tag : noteOf(entry).tags) {
      std::string key = tagForm(tag);
      // The key is copied here because it is moved into the new group below. The size before the
      // push is the new group's index.
      auto [at, added] = byKey.emplace(key, groups.size());
      if (added) groups.push_back(Group{std::move(key), {}, 0});
      Group& group = groups[at->second];
      ++group.total;
      // Spellings are compared exactly, unlike keys: "FOMO", "fomo", "fomo" form one group with
      // counts 1 and 2 and a total of 3, shown as "fomo".
      auto spelling = std::find_if(group.spellings.begin(), group.spellings.end(),
                                   [&](const auto& known) { return known.first == tag; });
      if (spelling == group.spellings.end()) group.spellings.emplace_back(tag, 1);
      else ++spelling->second;
    }
  }
  std::vector<std::pair<std::string, TagUse>> uses;
  for (const auto& group : groups) {
    // UTF-8 bytes compare in code-point order.
    const auto* best = &group.spellings.front();
    for (const auto& spelling : group.spellings)
      if (spelling.second > best->second || (spelling.second == best->second && nfc(spelling.first) < nfc(best->first)))
        best = &spelling;
    uses.push_back({group.key, TagUse{best->first, group.total}});
  }
  std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) {
    if (a.second.trades != b.second.trades) return a.second.trades > b.second.trades;
    return a.first < b.first;
  });
  std::vector<TagUse> out;
  out.reserve(uses.size());
  for (auto& use : uses) out.push_back(std::move(use.second));
  return out;
}

}  // namespace

std::vector<TagUse> tagsInUse(const std::vector<TripNote>& notes) {
  // The reference return type is needed: countTagUses loops over `noteOf(entry).tags`, and before
  // C++23 a note returned by value would be destroyed before the loop body ran.
  return countTagUses(notes, [](const TripNote& note) -> const TripNote& { return note; });
}

std::vector<TagUse> tagsInUse(const TripNotes& notes) {
  return countTagUses(notes, [](const auto& entry) -> const TripNote& { return entry.second; });
}

TripNote noteOf(const TripNotes& notes, const std::string& tripID) {
  const auto found = notes.find(tripID);
  return found == notes.end() ? TripNote{} : found->second;
}

void setNote(TripNotes& notes, const TripNote& note, const std::string& tripID) {
  // noteOf gives an empty note for a missing id, so erasing reads back the same as storing an
  // empty note.
  if (note.isEmpty()) notes.erase(tripID);
  else notes.insert_or_assign(tripID, note);
}

std::string TagRecord::id() const { return lowercased(tag); }

std::vector<TagRecord> TagRecord::of(const std::vector<RoundTrip>& trips, const TripNotes& notes) {
  // The scored trips that have a note, each with its note.
  std::vector<std::pair<const RoundTrip*, const TripNote*>> noted;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    if (auto it = notes.find(trip.id()); it != notes.end()) noted.emplace_back(&trip, &it->second);
  }
  // Counting only the noted trips means each tag listed below has at least one trip.
  std::vector<TripNote> carried;
  carried.reserve(noted.size());
  for (const auto& entry : noted) carried.push_back(*entry.second);

  std::vector<TagRecord> records;
  for (const auto& use : tagsInUse(carried)) {
    TagRecord record{use.tag, {}, 0, 0};
    // A trip with two tags adds its whole result to both records, so the records' sums can't be
    // added up to a total.
    for (const auto& [trip, note] : noted) {
      if (!hasTag(*note, use.tag)) continue;
      record.trips.push_back(trip->id());
      const double result = trip->realizedPnL();
      if (result > 0) ++record.wins;
      record.pnl += result;
    }
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), [](const TagRecord& a, const TagRecord& b) {
    if (a.pnl != b.pnl) return a.pnl < b.pnl;
    return a.id() < b.id();
  });
  return records;
}

}  // namespace qx
