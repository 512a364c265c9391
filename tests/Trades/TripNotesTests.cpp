/*
 * Pins how a trip's note takes tags and text, how notes are kept in a map under a trip id, and how
 * tags are counted and scored. Tags match without regard to case throughout, so a large part of
 * the checks is about which spelling survives. The later tests join several notes: one counts uses
 * across notes, the other looks notes up by trip id and sums the trips' results per tag.
 */
#include <gtest/gtest.h>

#include "Trades/TripNotes.h"
#include "TripSupport.h"

namespace qx {
namespace {

using testing_trips::trip;
using Tags = std::vector<std::string>;

TEST(TripNotes, AddingTakesKnownSpellingsAndSkipsRepeats) {
  auto note = TripNote::make({"late"}, "");
  // The piece "fomo" takes the known spelling "Fomo", "FOMO" then repeats it, and "late" is
  // already on the note, so three pieces add one tag, after the existing one.
  auto added = addingTags(note, "fomo, FOMO , late", {"Fomo"});
  EXPECT_EQ(added.tags, (Tags{"late", "Fomo"}));
  // Pieces that are blank after trimming are dropped, so the note comes back equal.
  EXPECT_EQ(addingTags(note, " , ,, ", {"Fomo"}), note);
  EXPECT_EQ(addingTags(note, "", {}), note);
  // The note's own spelling stays when a piece repeats one of its tags in another case.
  EXPECT_EQ(addingTags(TripNote::make({"Late"}, "x"), "LATE,new", {}).tags, (Tags{"Late", "new"}));
}

TEST(TripNotes, HasAndRemovingIgnoreCaseButNotBlanks) {
  auto note = TripNote::make({"fomo", "late"}, "kept text");
  EXPECT_TRUE(hasTag(note, "Fomo"));
  // The lookup does not trim: a leading blank makes it a different tag.
  EXPECT_FALSE(hasTag(note, " fomo"));
  auto removed = removingTag(note, "FOMO");
  EXPECT_EQ(removed.tags, Tags{"late"});
  EXPECT_EQ(removed.note, "kept text");
  // A run of line breaks becomes one space and trailing blanks go, which keeps the text on a
  // single line.
  EXPECT_EQ(withText(note, "a\n\nb  ").note, "a b");
}

TEST(TripNotes, SetKeepsOnlyNotesWithSomething) {
  TripNotes notes;
  setNote(notes, TripNote::make({"a"}, ""), "t1");
  setNote(notes, TripNote::make({}, "text"), "t2");
  ASSERT_EQ(notes.size(), 2u);
  // Text of only blanks and line breaks counts as nothing, so this erases the stored "t1" and
  // leaves one note. Setting an empty note under a new id adds no entry.
  setNote(notes, TripNote::make({}, "  \n \r\n "), "t1");
  setNote(notes, TripNote{}, "never");
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes.contains("t2"));
}

TEST(TripNotes, TagsInUsePickTheCommonSpellingAndOrderByUse) {
  std::vector<TripNote> notes{TripNote::make({"Fomo"}, ""), TripNote::make({"fomo"}, ""),
                              TripNote::make({"FOMO", "late"}, ""), TripNote::make({"late"}, "")};
  // Each spelling of the first tag is used once; of the tied three, the expected "FOMO" comes
  // first in byte order. Its count still joins all three.
  EXPECT_EQ(tagsInUse(notes), (std::vector<TagUse>{{"FOMO", 3}, {"late", 2}}));
  EXPECT_TRUE(tagsInUse(std::vector<TripNote>{}).empty());
  EXPECT_TRUE(tagsInUse(std::vector<TripNote>{TripNote::make({}, "text")}).empty());

  // Equal counts: ordered by the lower-case tag; the most used spelling wins within a tag.
  std::vector<TripNote> even{TripNote::make({"zeta"}, ""), TripNote::make({"Alpha"}, ""), TripNote::make({"late"}, ""),
                             TripNote::make({"Late"}, ""), TripNote::make({"late"}, "")};
  EXPECT_EQ(tagsInUse(even), (std::vector<TagUse>{{"late", 3}, {"Alpha", 1}, {"zeta", 1}}));
}

TEST(TagRecords, ScoredTripsOnlyMostCostlyFirst) {
  std::vector<RoundTrip> trips{
      trip("A", 1, 10, -30), trip("B", 2, 20, 50), trip("C", 3, 30, 0),
      trip("OPEN", 4, std::nullopt, -5),  // open: not read
  };
  RoundTrip transferred = trip("D", 5, 40, -100);
  transferred.endedByTransfer = true;  // unscored: not read
  trips.push_back(transferred);

  // The last three notes belong to an open trip, a transferred one and no trip at all, so their
  // tags must give no record.
  TripNotes notes{{trips[0].id(), TripNote::make({"Fomo"}, "")}, {trips[1].id(), TripNote::make({"fomo", "plan"}, "")},
                  {trips[2].id(), TripNote::make({"zero"}, "")},  {trips[3].id(), TripNote::make({"openonly"}, "")},
                  {trips[4].id(), TripNote::make({"gone"}, "")},  {"not-a-trip", TripNote::make({"ghost"}, "")}};
  auto records = TagRecord::of(trips, notes);
  ASSERT_EQ(records.size(), 3u);
  // zero (0) and the fomo pair (+20) and plan (+50): most costly first.
  EXPECT_EQ(records[0].tag, "zero");
  // A result of exactly 0 is not a win: it counts as a loss, and the win rate is 0.
  EXPECT_EQ(records[0].wins, 0);
  EXPECT_EQ(records[0].losses(), 1);
  EXPECT_EQ(records[0].winRate(), 0);
  EXPECT_EQ(records[1].tag, "Fomo");
  EXPECT_EQ(records[1].id(), "fomo");
  // Both spellings feed one record, whose id is the lower-case tag: -30 + 50 gives 20.
  EXPECT_EQ(records[1].trips, (Tags{trips[0].id(), trips[1].id()}));
  EXPECT_EQ(records[1].pnl, 20);
  EXPECT_EQ(records[2].tag, "plan");

  // Equal results are ordered by the lower-case tag.
  TripNotes tied{{trips[0].id(), TripNote::make({"beta", "Alpha"}, "")}};
  // Both tags sit on the same trip, so each record has its -30 and only the tag can decide the
  // order.
  auto pair = TagRecord::of(trips, tied);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].tag, "Alpha");
  EXPECT_EQ(pair[1].tag, "beta");
}

}  // namespace
}  // namespace qx
