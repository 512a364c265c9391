#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Records/TripNote.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// Notes and tags: the trips' notes, the tags' number keys and the undoable note changes. Part of
/// the application's model: `AppModel` owns it and wires what it tells the others.
class NotesModel : public virtual ModelGround {
 public:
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

 private:
  void arrangeTagKeys();

 protected:
  NotesModel();
  ~NotesModel();
  /// Records an undoable change of the notes by its name and what reverts it; wired by the
  /// model that owns this capability.
  std::function<void(const std::string& name, std::function<void()> revert)> notesUndoable_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
NotesModel& notesOf(AppModel& model);
const NotesModel& notesOf(const AppModel& model);

}  // namespace qx::app
