#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Records/RoundTrip.h"
#include "Records/TripNote.h"

namespace qx {

/// The trader's notes, by trip id.
using TripNotes = std::map<std::string, TripNote>;

/// Two tags are one tag when their lower-case forms are equal (the same in every locale,
/// canonically equivalent spellings counting as equal). The argument is not trimmed.
bool hasTag(const TripNote& note, std::string_view tag);

/// The note with the tags of `text` added: the text is cut at commas, each piece trimmed,
/// and a piece that matches a tag of `known` (the tags in use, most preferred first)
/// ignoring case takes that tag's spelling. Pieces the note already carries add nothing.
TripNote addingTags(const TripNote& note, std::string_view text, const std::vector<std::string>& known);

/// The note without every tag equal to `tag` ignoring case; the text stays.
TripNote removingTag(const TripNote& note, std::string_view tag);

/// The same tags with a new text, cleaned to one line.
TripNote withText(const TripNote& note, std::string_view text);

/// One tag in use: the spelling used most often and how many notes carry it.
struct TagUse {
  std::string tag{};
  std::int64_t trades{};
  bool operator==(const TagUse&) const = default;
};

/// One entry per tag ignoring case, most used first (equal counts by the lower-case tag).
/// The spelling shown is the most used one; between equally used spellings the first in
/// code-point order of their composed forms, so "FOMO" before "Fomo" before "fomo".
std::vector<TagUse> tagsInUse(const std::vector<TripNote>& notes);
std::vector<TagUse> tagsInUse(const TripNotes& notes);

/// The note of the trip id; an empty note when the trip has none.
TripNote noteOf(const TripNotes& notes, const std::string& tripID);
/// Stores the note under the trip id, or removes the trip's entry when the note is empty.
void setNote(TripNotes& notes, const TripNote& note, const std::string& tripID);

/// The results of the scored trades that carry one tag.
struct TagRecord {
  std::string tag{};
  /// Ids of the scored trips whose note carries the tag, in the given trips' order.
  std::vector<std::string> trips{};
  std::int64_t wins{};
  double pnl{};

  /// The tag in lower case.
  std::string id() const;
  /// A trade that ended at exactly zero counts as a loss.
  std::int64_t losses() const { return static_cast<std::int64_t>(trips.size()) - wins; }
  double winRate() const { return trips.empty() ? 0 : static_cast<double>(wins) / static_cast<double>(trips.size()); }

  /// One record per tag on the scored trips' notes, most costly first (equal results by
  /// the lower-case tag). Notes of trips not given, and of open or unscored trips, are not
  /// read.
  static std::vector<TagRecord> of(const std::vector<RoundTrip>& trips, const TripNotes& notes);

  bool operator==(const TagRecord&) const = default;
};

}  // namespace qx
