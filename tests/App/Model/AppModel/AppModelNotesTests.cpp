// Trip notes, tags on the number keys, the attention items and the read notice's permission in
// the central model.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Records/WalletSuggestion.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

class NotesHarness : public ModelHarness {
 protected:
  AppModel& withWindow() {
    AppModel& m = model ? *model : build();
    undoOf(m).undoManager = undo;
    return m;
  }
  /// The notes as stored in the settings.
  TripNotes stored() const { return SavedState(*defaults).tripNotes(); }
  std::vector<std::string> storedKeys() const { return SavedState(*defaults).tagKeys().value_or(std::vector<std::string>{}); }
  static TripNote tagged(std::vector<std::string> tags, std::string text = {}) { return TripNote::make(tags, text); }

  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(NotesHarness, ANoteChangeIsOneUndoableStepAndAnEmptyNoteRemovesTheEntry) {
  AppModel& m = withWindow();
  notesOf(m).changeNote(tagged({"Late"}, "sold too late"), "t1", "Note changed");
  EXPECT_EQ(notesOf(m).note("t1").note, "sold too late");
  EXPECT_EQ(stored().at("t1").tags, std::vector<std::string>{"Late"});
  EXPECT_EQ((*undoOf(m).toast)->text, "Note changed");
  EXPECT_EQ(undo->undoCount(), 1U);

  notesOf(m).changeNote(notesOf(m).note("t1"), "t1", "Note changed");  // the same note: nothing
  EXPECT_EQ(undo->undoCount(), 1U);

  undo->undo();
  EXPECT_TRUE(notesOf(m).notes->empty());  // the empty note removed the entry
  EXPECT_TRUE(notesOf(m).note("t1").isEmpty());
  EXPECT_TRUE(stored().empty());
  undo->redo();
  EXPECT_EQ(notesOf(m).note("t1").note, "sold too late");

  // Several notes at once: one write, one step; unchanged entries drop out.
  const auto writes = notesOf(m).notes.notifications();
  notesOf(m).changeNotes({{"t1", notesOf(m).note("t1")}, {"t2", tagged({"Fomo"})}, {"t3", tagged({"Fomo"})}}, "Tags added");
  EXPECT_EQ(notesOf(m).notes.notifications(), writes + 1);
  EXPECT_EQ(undo->undoCount(), 2U);
  notesOf(m).changeNotes({{"t2", tagged({"Fomo"})}}, "Tags added");
  EXPECT_EQ(undo->undoCount(), 2U);
  undo->undo();
  EXPECT_EQ(notesOf(m).notes->size(), 1U);
  EXPECT_EQ(notesOf(m).note("t1").note, "sold too late");  // the one left out of the change stays
}

TEST_F(NotesHarness, ANumberKeyTagsTheSelectedRowsOrTheCursorRow) {
  SavedState(*defaults).setTripNotes({{"a", tagged({"Late"})}, {"b", tagged({"Late"})}, {"c", tagged({"Late"})}});
  AppModel& m = withWindow();
  ASSERT_EQ(notesOf(m).keyedTags()[0], std::optional<std::string>("Late"));
  const std::vector<std::string> rows = {"a", "b", "c", "d"};

  // Three selected rows that all carry the tag lose it.
  workspaceOf(m).selection = std::set<std::string>{"a", "b", "c"};
  ASSERT_TRUE(notesOf(m).tagKey(1, rows));
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag Late removed from 3 rows");
  EXPECT_TRUE(notesOf(m).notes->empty());
  // The tag is in use no more: the key has nothing to give.
  EXPECT_FALSE(notesOf(m).tagKey(1, rows));
  undo->undo();
  ASSERT_EQ(notesOf(m).notes->size(), 3U);

  // One of them lacks it: all get it, in the spelling the notes use.
  workspaceOf(m).selection = std::set<std::string>{"a", "b", "d"};
  ASSERT_TRUE(notesOf(m).tagKey(1, rows));
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag Late added to 3 rows");
  EXPECT_EQ(notesOf(m).note("d").tags, std::vector<std::string>{"Late"});

  // With one selected row the key acts on the cursor row, which must be visible.
  workspaceOf(m).selection = std::set<std::string>{"a"};
  workspaceOf(m).anchor = std::nullopt;
  workspaceOf(m).lead = std::nullopt;
  EXPECT_FALSE(notesOf(m).tagKey(1, rows));
  workspaceOf(m).anchor = std::string("hidden");
  EXPECT_FALSE(notesOf(m).tagKey(1, rows));
  workspaceOf(m).anchor = std::string("c");
  ASSERT_TRUE(notesOf(m).tagKey(1, rows));
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag Late removed from 1 row");

  // Keys without a tag, and keys out of range, do nothing.
  EXPECT_FALSE(notesOf(m).tagKey(2, rows));
  EXPECT_FALSE(notesOf(m).tagKey(0, rows));
  EXPECT_FALSE(notesOf(m).tagKey(10, rows));

  // During a first glance of a long history the keys do nothing.
  Review glance = firstLook(kNow - 86'400);
  publishedOf(m).review = std::make_shared<const Review>(glance);
  workspaceOf(m).anchor = std::string("a");
  EXPECT_FALSE(notesOf(m).tagKey(1, rows));
}

TEST_F(NotesHarness, KeysFollowTheTagsInUse) {
  // Nine tags in use fill the nine keys, most used first; a tenth gets none.
  TripNotes notes;
  for (int tag = 0; tag < 10; ++tag) {
    for (int use = 0; use <= 10 - tag; ++use) {
      auto& note = notes["trip" + std::to_string(tag) + "-" + std::to_string(use)];
      note = tagged({"tag" + std::to_string(tag)});
    }
  }
  SavedState(*defaults).setTripNotes(notes);
  AppModel& m = withWindow();
  ASSERT_EQ(notesOf(m).tagSlots->size(), 9U);
  EXPECT_EQ((*notesOf(m).tagSlots)[0], "tag0");
  EXPECT_EQ(std::count(notesOf(m).tagSlots->begin(), notesOf(m).tagSlots->end(), "tag9"), 0);

  // Once tag0 is used on no note, the next arrangement gives its key to tag9.
  TripNotes cleared;
  for (const auto& [id, note] : *notesOf(m).notes) {
    if (note.tags[0] == "tag0") cleared[id] = TripNote{};
  }
  notesOf(m).changeNotes(cleared, "Tags removed");
  EXPECT_EQ((*notesOf(m).tagSlots)[0], "tag9");
  EXPECT_EQ(storedKeys(), *notesOf(m).tagSlots);

  // Moving a keyed tag onto another key swaps the two; an unkeyed tag takes the key alone.
  notesOf(m).moveTag("tag5", 3);
  EXPECT_EQ((*notesOf(m).tagSlots)[2], "tag5");
  EXPECT_EQ((*notesOf(m).tagSlots)[5], "tag2");
  EXPECT_EQ(storedKeys(), *notesOf(m).tagSlots);
}

TEST_F(NotesHarness, KeyedTagsTakeTheNotesSpellingAndTopTagsSkipFreeKeys) {
  SavedState(*defaults).setTagKeys(std::vector<std::string>{"late", "", "fomo", "gone", "", "", "", "", ""});
  SavedState(*defaults).setTripNotes({{"a", tagged({"LATE"})}, {"b", tagged({"Fomo"})}});
  AppModel& m = withWindow();
  const auto keyed = notesOf(m).keyedTags();
  EXPECT_EQ(keyed[0], std::optional<std::string>("LATE"));
  EXPECT_EQ(keyed[2], std::optional<std::string>("Fomo"));
  EXPECT_FALSE(keyed[3].has_value());  // no note uses it
  EXPECT_EQ(notesOf(m).topTags(), (std::vector<std::string>{"LATE", "Fomo"}));
}

TEST_F(NotesHarness, TheSampleTagsInMemoryAndTheBadgeShowsNothing) {
  storeWallets(Sample::wallets());
  AppModel& m = withWindow();
  Badge::shared().show(7);
  notesOf(m).changeNote(tagged({"Late"}), "t1", "Note changed");
  notesOf(m).moveTag("Late", 4);
  EXPECT_EQ(notesOf(m).note("t1").tags, std::vector<std::string>{"Late"});
  EXPECT_EQ((*notesOf(m).tagSlots)[3], "Late");
  EXPECT_FALSE(defaults->contains("tripNotes"));
  EXPECT_EQ(storedKeys(), std::vector<std::string>(9, ""));  // as written at the start
  EXPECT_EQ(Badge::shared().count(), 0);
}

TEST_F(NotesHarness, UndecidedCallsWaitForADecisionAndCarryNoNoteText) {
  PositionCall broke;
  broke.trip = testing_trips::trip("A", kNow - 3600, std::nullopt, 0);
  broke.breaks.push_back({AdoptedRule{}});
  PositionCall quiet;
  quiet.trip = testing_trips::trip("B", kNow - 3600, std::nullopt, 0);
  PositionCall noted = broke;
  noted.trip = testing_trips::trip("C", kNow - 3600, std::nullopt, 0);
  const TripNotes notes = {{noted.id(), tagged({"Hold"}, "waiting for the unlock")},
                           {broke.id(), tagged({"Hold"})}};  // tags alone decide nothing
  const auto waiting = PositionsModel::undecided({broke, quiet, noted}, notes);
  ASSERT_EQ(waiting.size(), 1U);
  EXPECT_EQ(waiting[0].id(), broke.id());
}

// ---- Attention items ------------------------------------------------------------------------------

TEST_F(NotesHarness, AWalletMarkedNotMineLeavesTheSuggestionsUntilUndone) {
  AppModel& m = withWindow();
  Review review = complete();
  std::vector<WalletSuggestion> suggested(2);
  suggested[0].address = kAddress;
  suggested[1].address = kOther;
  review.suggestedWallets = suggested;
  publishedOf(m).review = std::make_shared<const Review>(review);
  ASSERT_EQ(walletsOf(m).suggestions().size(), 2U);

  walletsOf(m).setNotMine(kAddress, true);
  EXPECT_EQ((*undoOf(m).toast)->text, "0x11\u20261111 is not your wallet");
  ASSERT_EQ(walletsOf(m).suggestions().size(), 1U);
  EXPECT_EQ(walletsOf(m).suggestions()[0].address, kOther);
  EXPECT_EQ(SavedState(*defaults).notMine(), std::set<std::string>{kAddress});
  walletsOf(m).setNotMine(kAddress, true);  // already marked
  EXPECT_EQ(undo->undoCount(), 1U);

  undo->undo();
  EXPECT_EQ(walletsOf(m).suggestions().size(), 2U);
  EXPECT_TRUE(SavedState(*defaults).notMine().empty());
  EXPECT_EQ(undo->redoActionName(), "0x11\u20261111 can show again");
}

TEST_F(NotesHarness, ClosedItemsComeBackWithUndo) {
  AppModel& m = withWindow();
  settingsOf(m).setStartHere(true);
  EXPECT_EQ((*undoOf(m).toast)->text, "First steps closed");
  EXPECT_EQ(defaults->boolean("startHereClosed"), true);
  undo->undo();
  EXPECT_FALSE(*settingsOf(m).startHereClosed);
  EXPECT_EQ(defaults->boolean("startHereClosed"), false);
  undo->redo();
  EXPECT_TRUE(*settingsOf(m).startHereClosed);
  EXPECT_EQ(defaults->boolean("startHereClosed"), true);
  settingsOf(m).setStartHere(true);
  EXPECT_EQ(undo->undoCount(), 1U);

  rulesOf(m).noteReady("rule");
  rulesOf(m).noteReady("rule");
  EXPECT_EQ(undo->undoCount(), 2U);
  EXPECT_EQ((*undoOf(m).toast)->text, "Item closed");
  undo->undo();
  EXPECT_TRUE(rulesOf(m).readyNoted->empty());
  EXPECT_TRUE(SavedState(*defaults).readyNoted().empty());
  undo->redo();
  EXPECT_EQ(*rulesOf(m).readyNoted, std::set<std::string>{"rule"});
}

TEST_F(NotesHarness, AskingToNotifySetsOneOfTheTwoFlags) {
  AppModel& m = build();
  const auto ask = [&](Notifier::Asker asker) {
    Notifier::shared().setAsker(std::move(asker));
    bool done = false;
    reviewOf(m).askToNotifyRead([&] { done = true; });
    until([&] { return done; });
  };
  ask([] { return Notifier::Permission::denied; });
  ask([] { return Notifier::Permission::denied; });
  EXPECT_TRUE(*reviewOf(m).notifyRefused);
  EXPECT_FALSE(*reviewOf(m).notifyRead);

  ask([] { return Notifier::Permission::granted; });
  EXPECT_TRUE(*reviewOf(m).notifyRead);
  EXPECT_TRUE(*reviewOf(m).notifyRefused);  // never set back

  // No notification service to ask counts as a refusal; changing the wallets turns the
  // notice off again.
  reviewOf(m).notifyRefused = false;
  ask([]() -> Notifier::Permission { throw std::runtime_error("no service"); });
  EXPECT_TRUE(*reviewOf(m).notifyRefused);
  publishedOf(m).wallets = {wallet(kAddress)};
  EXPECT_FALSE(*reviewOf(m).notifyRead);
  Notifier::shared().setAsker({});
}

}  // namespace
}  // namespace qx::app
