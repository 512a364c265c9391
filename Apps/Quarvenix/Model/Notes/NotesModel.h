#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Records/TripNote.h"
#include "Trades/TripNotes.h"

namespace qx {
class SavedState;
struct Review;
}  // namespace qx

namespace qx::app {

class AppModel;
class Undoable;
class Workspace;

/// What the notes tell the model that owns them: the notes were written (and saved, unless the
/// sample is shown).
class NotesWatcher {
 public:
  virtual void notesWritten() = 0;

 protected:
  ~NotesWatcher() = default;
};

/// Notes and tags: the trips' notes, the tags' number keys and the undoable note changes, read
/// from the settings store when made and saved there on every write (the notes only while the
/// trader's own wallets are shown). The model owns one, over the ground's settings store, wallets,
/// review and navigation model, the undo history and what watches the notes.
class NotesModel {
 public:
  NotesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
             const Observed<std::shared_ptr<const Review>>& review, const Workspace& workspace, Undoable& undo,
             NotesWatcher& watcher);
  ~NotesModel();
  NotesModel(const NotesModel&) = delete;
  NotesModel& operator=(const NotesModel&) = delete;

  Observed<bool> askTags;
  Observed<TripNotes> notes;
  Observed<std::vector<std::string>> tagSlots;
  /// The trip's note; the empty note when it has none.
  TripNote note(const std::string& tripID) const;
  /// Stores a note (an empty one removes the trip's entry).
  void setNote(const TripNote& note, const std::string& tripID);
  /// Stores a note as one undoable change named `text`.
  void changeNote(const TripNote& note, const std::string& tripID, const std::string& text);
  /// Stores several notes as one undoable change named `text`.
  void changeNotes(const TripNotes& changes, const std::string& text);
  /// Number key `key` (1 to 9) tags or untags the selected rows among `rows` (the visible
  /// rows, in order), or the cursor row; true when something changed.
  bool tagKey(int key, const std::vector<std::string>& rows);
  /// Binds a tag to a number key.
  void moveTag(const std::string& tag, int key);
  /// Per number key, its tag when some note uses it, in the spelling the notes use.
  std::vector<std::optional<std::string>> keyedTags() const;
  /// The tags of the first three keys, free keys skipped.
  std::vector<std::string> topTags() const;
  /// Takes the notes back from the settings store (after the phone's merge or a switch of
  /// wallets); the sample trader's are empty.
  void readBack(bool sample);

 private:
  void arrangeTagKeys();
  bool showsSample() const;
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Workspace& workspace_;
  Undoable& undo_;
  NotesWatcher& watcher_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
NotesModel& notesOf(AppModel& model);
const NotesModel& notesOf(const AppModel& model);

}  // namespace qx::app
