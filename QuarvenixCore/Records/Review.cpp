/*
 * Forms a review's ids, its warning sentences and its market readings from values already in the
 * review.
 */
#include "Records/Review.h"

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Records/BookReport.h"

namespace qx {

std::string Review::Unread::id() const { return network.id() + "|" + address; }

std::string Review::firstLookWarning(std::int64_t days) {
  return Inflection::inflected(
      "This initial scan only covers your last ^[%lld day](inflect: true). Earlier trades won't show up until Vornacle finishes "
      "reading the rest of your history.",
      {days});
}

std::string Review::skippedWarning(std::int64_t count) {
  // The second marked phrase holds no number, so it agrees with argument 1, the count.
  return Inflection::inflected(
      "^[%lld multi-asset transaction](inflect: true) (LP moves, batched swaps) ^[aren't](agreeWithArgument: 1) included.",
      {count});
}

std::optional<FactReadings> Review::readings() const {
  std::optional<FactReadings> regimeReadings;
  if (!regimes.empty()) regimeReadings = FactReadings::at(generatedAt, {}, regimes);
  // With a book but no regimes, the book's readings are merged with an empty optional.
  if (book) return book->readings().merging(regimeReadings);
  return regimeReadings;
}

}  // namespace qx
