/*
 * Tags a few closed trips through the model, and sets a review cut down to its recent trips
 * against the full one to get the read growth between them.
 */
#include "Harness/SampleSeeding.h"

#include <algorithm>

#include "Model/Costliest.h"
#include "Model/Notes/NotesModel.h"

namespace qx::app::SampleSeeding {

TripNotes seedTags(AppModel& model, const RuleBook& book) {
  // With fewer than five closed trips only those are tagged; with none, both maps stay empty.
  const std::size_t count = std::min<std::size_t>(5, book.closed.size());
  TripNotes earlier, seeded;
  for (std::size_t i = 0; i < count; ++i) {
    const auto id = book.closed[i].id();
    const auto before = notesOf(model).note(id);
    earlier[id] = before;
    seeded[id] = addingTags(before, i < 3 ? "FOMO" : "Late", {});
  }
  notesOf(model).changeNotes(seeded, "");
  return earlier;
}

ReadGrowth grown(const Review& review, const RuleBook& book, const Clock& clock, const Calendar& calendar) {
  const Date now = clock.now();
  const Date cutOff = now - firstReadReach;
  Review shorter = review;
  shorter.trips.clear();
  // A trip closed exactly at the cut-off stays, as does a closed one without a close time.
  for (const auto& trip : review.trips)
    if (!trip.isClosed() || trip.closedAt.value_or(now) >= cutOff) shorter.trips.push_back(trip);
  shorter.firstLook = Review::FirstLook{cutOff, 290};
  const RuleBook shorterBook(shorter, calendar);
  ReadGrowth::Costliest costliest;
  if (auto habit = OverviewPage::costliest(review, book)) costliest.now = habit->rule;
  return ReadGrowth(shorter, shorterBook, RuleBook::RuleIDs{}, review, book, std::move(costliest), calendar);
}

}  // namespace qx::app::SampleSeeding
