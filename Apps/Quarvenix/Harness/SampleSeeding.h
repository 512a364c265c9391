#pragma once

// State a fresh sample trader lacks but several of the harness's screens and checks need:
// trips that carry tags, and the summary of a longer read replacing a first, recent one.

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Records/Review.h"
#include "Review/ReadGrowth.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

namespace SampleSeeding {

/// How far back the first, recent read reached: seven days.
inline constexpr Date firstReadReach = 604'800;

/// Tags the first five closed trips of `book` through the model's bulk note change (one undo
/// step): "FOMO" on the first three, "Late" on the fourth and fifth. Gives the notes those
/// trips had before (an empty note where they had none), so passing it back to
/// `changeNotes` puts every one of them back as it was.
TripNotes seedTags(AppModel& model, const RuleBook& book);

/// The read growth of `review` replacing a first read that covered only the seven days before
/// now: the shorter review keeps the open trips and those closed since then, and says its
/// first look reached that far with 290 older transactions unread. The costliest pair names
/// no earlier habit and the full review's costliest rule. Changes nothing.
ReadGrowth grown(const Review& review, const RuleBook& book, const Clock& clock = Clock::system(),
                 const Calendar& calendar = Calendar::current());

}  // namespace SampleSeeding

}  // namespace qx::app
