#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/BookHarness.h"
#include "Harness/SampleSeeding.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace sample_seeding_tests {


/// A scored trip closed at `closed` (none: still open), opened an hour before.
RoundTrip tripClosedAt(std::string symbol, std::optional<Date> closed) {
  RoundTrip trip;
  trip.asset = AssetID{Network::ethereum(), "0x" + symbol};
  trip.symbol = std::move(symbol);
  trip.openedAt = closed.value_or(kNow) - 3'600;
  trip.closedAt = closed;
  trip.costOfSold = 100;
  trip.proceeds = 120;
  trip.peak = 10;
  return trip;
}

std::vector<RoundTrip> closedTrips(int count) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(tripClosedAt("T" + std::to_string(i), kNow - 86'400 * (10 - i)));
  return trips;
}

class SeedingHarness : public BookHarness {
 protected:
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(SeedingHarness, SeedTagsTagsTheFirstFiveClosedTripsAndItsResultPutsEveryNoteBack) {
  const auto trips = closedTrips(6);
  AppModel& m = withBook(trips, {});
  undoOf(m).undoManager = undo;
  const auto id = [&](int i) { return book->closed[i].id(); };
  // One trip with a note of its own, one already tagged in another spelling, the rest bare.
  const TripNote own = TripNote::make({"Late"}, "held too long");
  const TripNote fomo = TripNote::make({"fomo"}, "");
  notesOf(m).changeNotes({{id(0), own}, {id(1), fomo}}, "");
  const auto before = *notesOf(m).notes;
  const auto steps = undo->undoCount();

  const auto earlier = SampleSeeding::seedTags(m, *book);

  ASSERT_EQ(earlier.size(), 5u);
  EXPECT_EQ(earlier.at(id(0)), own);
  EXPECT_EQ(earlier.at(id(1)), fomo);
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(earlier.at(id(i)).isEmpty()) << i;
  EXPECT_FALSE(earlier.contains(id(5)));

  EXPECT_EQ(notesOf(m).note(id(0)).tags, (std::vector<std::string>{"Late", "FOMO"}));
  EXPECT_EQ(notesOf(m).note(id(0)).note, "held too long");
  EXPECT_EQ(notesOf(m).note(id(1)), fomo);  // already carries the tag, whatever its spelling
  EXPECT_EQ(notesOf(m).note(id(2)).tags, std::vector<std::string>{"FOMO"});
  EXPECT_EQ(notesOf(m).note(id(3)).tags, std::vector<std::string>{"Late"});
  EXPECT_EQ(notesOf(m).note(id(4)).tags, std::vector<std::string>{"Late"});
  EXPECT_TRUE(notesOf(m).note(id(5)).isEmpty());
  EXPECT_EQ(undo->undoCount(), steps + 1);  // one bulk change

  notesOf(m).changeNotes(earlier, "");
  EXPECT_EQ(*notesOf(m).notes, before);  // trips that had no note hold none again
}

TEST_F(SeedingHarness, SeedTagsOnAShortBookTagsWhatThereIs) {
  AppModel& m = withBook(closedTrips(3), {});
  const auto earlier = SampleSeeding::seedTags(m, *book);
  EXPECT_EQ(earlier.size(), 3u);
  for (const auto& trip : book->closed) EXPECT_EQ(notesOf(m).note(trip.id()).tags, std::vector<std::string>{"FOMO"});

  AppModel& empty = withBook({tripClosedAt("OPEN", std::nullopt)}, {});
  EXPECT_TRUE(SampleSeeding::seedTags(empty, *book).empty());
}

TEST_F(SeedingHarness, GrownKeepsTheTripsOfTheLastSevenDaysTheCutOffIncluded) {
  ::qx::test::FakeClock at(kNow);
  const std::vector<RoundTrip> trips{tripClosedAt("OLD", kNow - SampleSeeding::firstReadReach - 1),
                                     tripClosedAt("EDGE", kNow - SampleSeeding::firstReadReach),
                                     tripClosedAt("NEW", kNow - 60), tripClosedAt("OPEN", std::nullopt)};
  withBook(trips, {});
  // Only the trip closed a second before the cut-off is one the longer read added.
  const auto growth = SampleSeeding::grown(*review, *book, at, Calendar::utc());
  EXPECT_EQ(growth.trades, 1);
  EXPECT_EQ(growth.costliest, std::nullopt);  // no habit in this review

  // Everything closed before the cut-off: the shorter read held only the open trip.
  withBook({trips[0], tripClosedAt("OLDER", kNow - 30 * 86'400), trips[3]}, {});
  EXPECT_EQ(SampleSeeding::grown(*review, *book, at, Calendar::utc()).trades, 2);
}

}  // namespace sample_seeding_tests
}  // namespace
}  // namespace qx::app
