// Trip notes and the number keys that tag the selected rows.
#include "Model/Notes/NotesModel.h"

#include <algorithm>
#include <utility>

#include "Foundation/TagKeys.h"
#include "Model/SampleWallets.h"
#include "Model/Undoable.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "SavedState/SavedState.h"
#include "Theme/Display.h"

namespace qx::app {

namespace {

std::vector<std::string> tagNames(const TripNotes& notes) {
  std::vector<std::string> names;
  for (const auto& use : tagsInUse(notes)) names.push_back(use.tag);
  return names;
}

}  // namespace

NotesModel::NotesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                       const Observed<std::shared_ptr<const Review>>& review, const Workspace& workspace,
                       Undoable& undo, NotesWatcher& watcher)
    : saved_(saved), wallets_(wallets), review_(review), workspace_(workspace), undo_(undo), watcher_(watcher) {
  askTags.initialise(saved_.askTags());
  notes.initialise(saved_.tripNotes());
  // The tag keys: the stored order arranged with the tags in use, written back at once.
  tagSlots.initialise(TagKeys::arrange(saved_.tagKeys(), tagNames(*notes)));
  saved_.setTagKeys(*tagSlots);

  askTags.didSet([this](const bool&) { saved_.setAskTags(*askTags); });
  notes.didSet([this](const TripNotes&) {
    if (!showsSample()) saved_.setTripNotes(*notes);
    arrangeTagKeys();
    watcher_.notesWritten();
  });
}

NotesModel::~NotesModel() = default;

bool NotesModel::showsSample() const { return areSampleWallets(*wallets_); }

void NotesModel::readBack(bool sample) {
  if (sample) {
    notes.set({});
  } else {
    notes = saved_.tripNotes();
  }
}

TripNote NotesModel::note(const std::string& tripID) const { return noteOf(*notes, tripID); }

void NotesModel::setNote(const TripNote& value, const std::string& tripID) {
  auto copy = *notes;
  qx::setNote(copy, value, tripID);
  notes = std::move(copy);
}

void NotesModel::changeNote(const TripNote& value, const std::string& tripID, const std::string& text) {
  auto current = note(tripID);
  if (current == value) return;
  setNote(value, tripID);
  undo_.undoable(text, [this, current = std::move(current), tripID, text] { changeNote(current, tripID, text); });
}

void NotesModel::changeNotes(const TripNotes& changes, const std::string& text) {
  TripNotes previous;
  auto copy = *notes;
  for (const auto& [tripID, value] : changes) {
    auto current = note(tripID);
    if (current == value) continue;
    previous.emplace(tripID, std::move(current));
    qx::setNote(copy, value, tripID);
  }
  if (previous.empty()) return;
  notes = std::move(copy);
  undo_.undoable(text, [this, previous = std::move(previous), text] { changeNotes(previous, text); });
}

void NotesModel::arrangeTagKeys() {
  const bool sample = showsSample();
  const auto stored = saved_.tagKeys();
  const auto base = !sample && stored ? *stored : *tagSlots;
  auto arranged = TagKeys::arrange(base, tagNames(*notes));
  if (arranged != *tagSlots) tagSlots = arranged;
  if (!sample && stored != arranged) saved_.setTagKeys(arranged);
}

bool NotesModel::tagKey(int key, const std::vector<std::string>& rows) {
  const auto keyed = keyedTags();
  // A first glance of a long history is replaced soon: no tagging on it.
  if (*review_ && (*review_)->firstLook) return false;
  if (key < 1 || key > TagKeys::count || static_cast<std::size_t>(key) > keyed.size()) return false;
  const auto& tag = keyed[static_cast<std::size_t>(key - 1)];
  if (!tag) return false;

  std::vector<std::string> targets;
  if (workspace_.selection->size() < 2) {
    if (auto cursor = workspace_.cursor()) targets.push_back(std::move(*cursor));
  } else {
    for (const auto& row : rows) {
      if (workspace_.selection->contains(row)) targets.push_back(row);
    }
  }
  if (targets.empty()) return false;
  for (const auto& target : targets) {
    if (std::find(rows.begin(), rows.end(), target) == rows.end()) return false;
  }

  const bool everyOneHasIt =
      std::all_of(targets.begin(), targets.end(), [&](const std::string& id) { return hasTag(note(id), *tag); });
  const auto known = tagNames(*notes);
  TripNotes changes;
  for (const auto& id : targets) {
    changes[id] = everyOneHasIt ? removingTag(note(id), *tag) : addingTags(note(id), *tag, known);
  }
  const auto count = static_cast<long long>(targets.size());
  const auto text = everyOneHasIt ? Display::inflected("Tag %@ removed from ^[%lld row](inflect: true)", {*tag, count})
                                  : Display::inflected("Tag %@ added to ^[%lld row](inflect: true)", {*tag, count});
  changeNotes(changes, text);
  return true;
}

void NotesModel::moveTag(const std::string& tag, int key) {
  tagSlots = TagKeys::move(tag, key, *tagSlots);
  if (!showsSample()) saved_.setTagKeys(*tagSlots);
}

std::vector<std::optional<std::string>> NotesModel::keyedTags() const {
  return TagKeys::shown(*tagSlots, tagNames(*notes));
}

std::vector<std::string> NotesModel::topTags() const {
  std::vector<std::string> top;
  const auto keyed = keyedTags();
  for (std::size_t key = 0; key < std::min<std::size_t>(3, keyed.size()); ++key) {
    if (keyed[key]) top.push_back(*keyed[key]);
  }
  return top;
}


}  // namespace qx::app
