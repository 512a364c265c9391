// Trip notes and the number keys, the attention items, the read notice's permission and
// what changed since the last review.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "Foundation/TagKeys.h"
#include "Model/AppModel.h"
#include "Model/Notifier.h"
#include "Theme/Display.h"

namespace qx::app {

namespace {

std::vector<std::string> tagNames(const TripNotes& notes) {
  std::vector<std::string> names;
  for (const auto& use : tagsInUse(notes)) names.push_back(use.tag);
  return names;
}

/// "0x12…cdef": the first and last four characters of an address.
std::string shortAddress(const std::string& address) {
  if (address.size() <= 8) return address;
  return address.substr(0, 4) + "\u2026" + address.substr(address.size() - 4);
}

}  // namespace

// ---- Notes --------------------------------------------------------------------------------------

TripNote NotesModel::note(const std::string& tripID) const {
  const auto found = notes->find(tripID);
  return found == notes->end() ? TripNote{} : found->second;
}

void NotesModel::setNote(const TripNote& value, const std::string& tripID) {
  auto copy = *notes;
  qx::setNote(copy, value, tripID);
  notes = std::move(copy);
}

void NotesModel::changeNote(const TripNote& value, const std::string& tripID, const std::string& text) {
  auto current = note(tripID);
  if (current == value) return;
  setNote(value, tripID);
  owner().registerUndo(
      text, std::nullopt, std::nullopt, std::nullopt,
      [current = std::move(current), tripID, text](AppModel& model) { model.changeNote(current, tripID, text); });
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
  owner().registerUndo(text, std::nullopt, std::nullopt, std::nullopt,
                       [previous = std::move(previous), text](AppModel& model) { model.changeNotes(previous, text); });
}

void NotesModel::arrangeTagKeys() {
  const bool sample = showsSample();
  const auto stored = owner().saved->tagKeys();
  const auto base = !sample && stored ? *stored : *tagSlots;
  auto arranged = TagKeys::arrange(base, tagNames(*notes));
  if (arranged != *tagSlots) tagSlots = arranged;
  if (!sample && stored != arranged) owner().saved->setTagKeys(arranged);
}

bool NotesModel::tagKey(int key, const std::vector<std::string>& rows) {
  const auto keyed = keyedTags();
  // A first glance of a long history is replaced soon: no tagging on it.
  if (*review && (*review)->firstLook) return false;
  if (key < 1 || key > TagKeys::count || static_cast<std::size_t>(key) > keyed.size()) return false;
  const auto& tag = keyed[static_cast<std::size_t>(key - 1)];
  if (!tag) return false;

  std::vector<std::string> targets;
  if (workspace.selection->size() < 2) {
    if (auto cursor = workspace.cursor()) targets.push_back(std::move(*cursor));
  } else {
    for (const auto& row : rows) {
      if (workspace.selection->contains(row)) targets.push_back(row);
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
  if (!showsSample()) owner().saved->setTagKeys(*tagSlots);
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

const std::vector<PositionCall>& PositionsModel::positionCalls() const {
  static const std::vector<PositionCall> none;
  const auto& current = *review;
  if (!current) return none;
  const Date now = setup_.clock->now();
  // Whole minutes since 1970, truncated toward zero: a new minute recomputes the calls.
  const auto minute = static_cast<std::int64_t>(now / 60);
  // Owner equality: a review that ended keeps its control block while the memo names it, so
  // a later review never passes for it.
  const auto same = [&](const std::weak_ptr<const Review>& kept) {
    return !kept.owner_before(current) && !current.owner_before(kept);
  };
  if (callsMemo_ && same(callsMemo_->review) && callsMemo_->minute == minute && callsMemo_->adopted == *owner().adopted)
    return callsMemo_->result;
  static const std::map<std::string, TokenFacts> noFacts;
  const auto& facts = current->openFacts ? *current->openFacts : noFacts;
  auto result = PositionCalls::make(current->trips, *owner().adopted, book->get(), now, facts, setup_.calendar);
  callsMemo_ = CallsMemo{current, minute, *owner().adopted, std::move(result)};
  return callsMemo_->result;
}

std::vector<PositionCall> PositionsModel::undecided() const { return undecided(positionCalls(), *owner().notes); }

std::vector<PositionCall> PositionsModel::undecided(const std::vector<PositionCall>& calls, const TripNotes& notes) {
  std::vector<PositionCall> waiting;
  for (const auto& call : calls) {
    const auto found = notes.find(call.id());
    if (call.needsDecision() && (found == notes.end() || found->second.note.empty())) waiting.push_back(call);
  }
  return waiting;
}

// ---- Attention items ---------------------------------------------------------------------------

std::vector<WalletSuggestion> WalletsModel::suggestions() const {
  std::vector<WalletSuggestion> list;
  if (!*review || !(*review)->suggestedWallets) return list;
  for (const auto& suggestion : *(*review)->suggestedWallets) {
    if (!notMine->contains(suggestion.address)) list.push_back(suggestion);
  }
  return list;
}

void WalletsModel::setNotMine(const std::string& address, bool mine) {
  if (notMine->contains(address) == mine) return;
  auto set = *notMine;
  if (mine) {
    set.insert(address);
  } else {
    set.erase(address);
  }
  notMine = std::move(set);
  // A short wallet address
  const auto text = mine ? L10n("%@ is not your wallet", {shortAddress(address)})
                         : L10n("%@ can show again", {shortAddress(address)});
  owner().registerUndo(text, std::nullopt, std::nullopt, std::nullopt,
                       [address, mine](AppModel& model) { model.setNotMine(address, !mine); });
}

void SettingsModel::setStartHere(bool closed) {
  if (*startHereClosed == closed) return;
  startHereClosed = closed;
  owner().registerUndo(L10n("First steps closed"), std::nullopt, std::nullopt, std::nullopt,
                       [closed](AppModel& model) { model.setStartHere(!closed); });
}

void ReviewModel::closeGrowth() {
  if (!*growth) return;
  auto kept = *growth;
  growth = std::nullopt;
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  owner().registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [kept = std::move(kept), name](AppModel& model) {
    model.growth = kept;
    model.registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [](AppModel& again) { again.closeGrowth(); });
  });
}

void RulesModel::noteReady(const std::string& ruleID) {
  if (readyNoted->contains(ruleID)) return;
  auto set = *readyNoted;
  set.insert(ruleID);
  readyNoted = std::move(set);
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  owner().registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [ruleID, name](AppModel& model) {
    auto back = *model.readyNoted;
    back.erase(ruleID);
    model.readyNoted = std::move(back);
    model.registerUndo(name, std::nullopt, std::nullopt, std::nullopt,
                       [ruleID](AppModel& again) { again.noteReady(ruleID); });
  });
}

void ReviewModel::askToNotifyRead(std::function<void()> done) {
  auto& notifier = Notifier::shared();
  Task<Notifier::Permission>::start(
      [&notifier](std::stop_token) { return notifier.requestAuthorization(); },
      whileAlive([this, done = std::move(done)](Task<Notifier::Permission>::Outcome outcome) {
        const auto* answer = std::get_if<0>(&outcome);
        if (answer && *answer == Notifier::Permission::granted) {
          notifyRead = true;
        } else {
          notifyRefused = true;
        }
        if (done) done();
      }));
}

// ---- Since the last review ----------------------------------------------------------------------

std::string ReviewModel::currentKey() const { return ReviewKey::of(normalised(*reviewedWallets), (*review)->policy); }

std::optional<SinceLast> ReviewModel::sinceLast() const {
  if (!*review) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  auto since = SinceLast::build((*review)->trips,
                                found == previousMarks->end() ? std::nullopt : std::optional(found->second),
                                setup_.clock->now());
  if (!since) return std::nullopt;
  since->brokeRules = *book ? since->countBroken(**book, owner().rulesOn()) : 0;
  return since;
}

std::optional<ReviewMark> ReviewModel::rereadMark() const {
  if (!*readBase || !*review) return std::nullopt;
  if ((*readBase)->key != currentKey()) return std::nullopt;
  return (*readBase)->mark;
}

std::optional<ReviewMark> ReviewModel::changeBase() const {
  if (!*review) return std::nullopt;
  if (auto mark = rereadMark()) return mark;
  if ((*review)->firstLook) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  if (found == previousMarks->end()) return std::nullopt;
  return found->second;
}

bool ReviewModel::comparesWithFirstLook() const { return rereadMark().has_value(); }

std::optional<AppModel::RuleChanges> RulesModel::ruleChanges() const {
  if (!*review || !(*review)->unread.empty() || !*book) return std::nullopt;
  const auto base = owner().changeBase();
  if (!base) return std::nullopt;
  auto changes = RuleChange::build(**book, base->rules);
  if (changes.empty()) return std::nullopt;
  return RuleChanges{base->date, std::move(changes)};
}

std::optional<FigureMove> ReviewModel::figureMove() const {
  if (!*review || !(*review)->unread.empty() || !*book) return std::nullopt;
  const auto base = changeBase();
  if (!base || !base->keeps) return std::nullopt;
  return FigureMove::make(*base->keeps, base->date, **book, owner().rulesOn(), comparesWithFirstLook());
}

}  // namespace qx::app
