/*
 * Compares two reviews of the same trader, the replaced one and the one from a longer read, and
 * turns the difference into short texts. The constructor does all the comparing and stores the
 * results; the title and the line are then worded from those stored values alone. The two alert
 * builders stand apart: they take plain counts from their caller and read nothing from a
 * ReadGrowth.
 */
#include "Review/ReadGrowth.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {

namespace {

std::int64_t scoredTrips(const Review& review) {
  return std::count_if(review.trips.begin(), review.trips.end(), [](const RoundTrip& trip) { return trip.isScored(); });
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything.
std::int64_t countOf(const std::vector<RuleChange>& changes, bool (*counts)(const RuleChange&)) {
  return std::count_if(changes.begin(), changes.end(), counts);
}

}  // namespace

// The mark must be made before the body runs, because the rule comparison below reads base.rules.
ReadGrowth::ReadGrowth(const Review& replaced, const RuleBook& replacedBook,
                       const std::optional<RuleBook::RuleIDs>& on, const Review& with, const RuleBook& book,
                       Costliest costliest, const Calendar& calendar)
    : reach(Reach::all()), base(reviewMark(replaced, replacedBook, on)), at(with.generatedAt) {
  if (with.firstLook) {
    // Both ends are cut to the start of their day, so hours don't matter: from 23:00 on the 1st to
    // 01:00 on the 3rd is 2 days.
    const auto days = calendar.daysBetween(calendar.startOfDay(with.firstLook->since), calendar.startOfDay(with.generatedAt));
    reach = Reach::days(days.value_or(0));
  }
  // The counts are signed, so 37 scored trips after 40 give -3, which is raised to 0.
  trades = std::max<std::int64_t>(scoredTrips(with) - scoredTrips(replaced), 0);
  changes = RuleChange::build(book, base.rules);
  // Habits are compared by id, not by name. With no earlier habit, a new one counts as changed;
  // with no new one, the field stays empty.
  if (costliest.now && (!costliest.was || *costliest.was != costliest.now->id()))
    this->costliest = costliest.now->fullName();
}

std::string ReadGrowth::title() const {
  // Returning here for a full history is what lets the next return dereference the day count.
  if (reach.isAll()) return L10n("Vornacle read your full history");
  // Translator: After a longer read replaces the first report
  return Inflection::inflected("Vornacle read your last ^[%lld day](inflect: true)", {*reach.dayCount()});
}

std::optional<std::string> ReadGrowth::line() const {
  const std::int64_t fresh = countOf(changes, [](const RuleChange& c) { return c.kind == RuleChange::Kind::fresh; });
  // Rules that weakened to a grade other than luck get no mention in the line, though they stay in
  // the changes.
  const std::int64_t luck = countOf(changes, [](const RuleChange& c) {
    return c.kind == RuleChange::Kind::weaker && c.grade == Trust::Grade::luck;
  });
  const std::int64_t stronger = countOf(changes, [](const RuleChange& c) { return c.kind == RuleChange::Kind::stronger; });
  std::vector<std::string> parts;
  if (trades >= 1) parts.push_back(Inflection::inflected("^[%lld more trade](inflect: true)", {trades}));
  if (fresh > 0) parts.push_back(Inflection::inflected("^[%lld new rule](inflect: true)", {fresh}));
  if (luck > 0)
    parts.push_back(Inflection::inflected("^[%lld rule](inflect: true) ^[are](agreeWithArgument: 1) now Luck", {luck}));
  if (stronger > 0)
    parts.push_back(
        Inflection::inflected("^[%lld rule](inflect: true) ^[are](agreeWithArgument: 1) stronger", {stronger}));
  // The join below takes the first part unconditionally, so an empty list has to leave here.
  if (parts.empty()) return std::nullopt;
  std::string line = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) line.append(" · ").append(parts[i]);
  return line;
}

namespace Alerts {

Alert reportReady(std::int64_t trades, std::optional<std::int64_t> days) {
  std::string body;
  // Tests whether a count was given, not its size: 0 days still uses this wording.
  if (days) {
    // Translator: A notification: the first report opened
    body = Inflection::inflected(
        "^[%lld trade](inflect: true) in the last ^[%lld day](inflect: true). Vornacle is still reading your history.",
        {trades, *days});
  } else {
    // Translator: A notification: the first report opened and holds all the history
    body = Inflection::inflected("^[%lld trade](inflect: true) across your entire history.", {trades});
  }
  return Alert("read|first", Alert::Kind::read, L10n("Your report is ready"), std::move(body));
}

// Expects the report's total, not the difference held in ReadGrowth::trades.
Alert historyRead(std::int64_t trades) {
  // Translator: A notification: the read of all the history ended
  std::string body = Inflection::inflected("Your report has ^[%lld trade](inflect: true).", {trades});
  return Alert("read|all", Alert::Kind::read, L10n("Vornacle read your full history"), std::move(body));
}

}  // namespace Alerts

}  // namespace qx
