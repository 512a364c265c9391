// The notes made alone: over a ground of its own, an undo history that keeps the reverts it is
// handed and a watcher that counts the writes it hears of.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Model/Notes/NotesModel.h"
#include "Records/TripNote.h"
#include "Sample/Sample.h"
#include "Trades/TripNotes.h"

namespace qx::app {
namespace {
namespace notes_alone_tests {

class CountingWatcher final : public NotesWatcher {
 public:
  void notesWritten() override { ++writes; }
  int writes = 0;
};

constexpr Date kAt = 1'780'000'000;

struct NotesAlone {
  CapabilityGround ground{kAt};
  KeptUndo undo;
  CountingWatcher watcher;
  NotesModel make() { return NotesModel(ground.store(), ground.wallets, ground.review, ground.workspace, undo, watcher); }
};

TEST(NotesModelAlone, ReadsItsNotesAndKeysFromTheStoreAndSavesEachUndoableChange) {
  NotesAlone alone;
  alone.ground.store().setTripNotes({{"trip-a", TripNote::make({"fomo"}, "chased it")}});
  NotesModel notes = alone.make();
  EXPECT_EQ(notes.note("trip-a").note, "chased it");
  EXPECT_TRUE(notes.note("trip-b").isEmpty());
  // The stored keys are arranged with the tags in use and written back at once.
  ASSERT_TRUE(alone.ground.store().tagKeys().has_value());
  EXPECT_EQ(*alone.ground.store().tagKeys(), *notes.tagSlots);
  EXPECT_EQ(notes.topTags(), std::vector<std::string>{"fomo"});

  notes.changeNote(TripNote::make({"fomo", "late"}, "chased it"), "trip-a", "Tags changed");
  EXPECT_EQ(alone.ground.store().tripNotes().at("trip-a").tags, (std::vector<std::string>{"fomo", "late"}));
  EXPECT_EQ(alone.undo.names, std::vector<std::string>{"Tags changed"});
  EXPECT_EQ(alone.watcher.writes, 1);
  EXPECT_EQ(*alone.ground.store().tagKeys(), *notes.tagSlots) << "a new tag takes a key and the keys are saved";

  // The same note again changes nothing and records no step.
  notes.changeNote(TripNote::make({"fomo", "late"}, "chased it"), "trip-a", "Tags changed");
  EXPECT_EQ(alone.undo.names.size(), 1U);

  alone.undo.undoLast();
  EXPECT_EQ(alone.ground.store().tripNotes().at("trip-a"), TripNote::make({"fomo"}, "chased it"));
  EXPECT_EQ(notes.note("trip-a"), TripNote::make({"fomo"}, "chased it"));
}

TEST(NotesModelAlone, TheSampleTradersNotesAreNeverSavedAndReadBackEmpty) {
  NotesAlone alone;
  alone.ground.store().setTripNotes({{"trip-a", TripNote::make({}, "mine")}});
  NotesModel notes = alone.make();
  alone.ground.wallets.initialise(Sample::wallets());
  notes.readBack(true);
  EXPECT_TRUE(notes.notes->empty());
  notes.setNote(TripNote::make({"sample"}, ""), "sample-trip");
  EXPECT_EQ(alone.watcher.writes, 2);
  // The trader's own notes stay as they were stored.
  EXPECT_EQ(alone.ground.store().tripNotes(), (TripNotes{{"trip-a", TripNote::make({}, "mine")}}));

  alone.ground.wallets.initialise({});
  notes.readBack(false);
  EXPECT_EQ(notes.note("trip-a").note, "mine");
}

}  // namespace notes_alone_tests
}  // namespace
}  // namespace qx::app
