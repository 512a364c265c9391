// The field study's results for a review's trade types, and the sample trader's made-up study.
#include "Model/Lenses/LensesModel.h"

#include <utility>

#include "Model/AppSetup.h"
#include "Regimes/FieldAsks.h"
#include "Regimes/FieldResults.h"
#include "Regimes/FieldStudyFile.h"
#include "Sample/Sample.h"

namespace qx::app {

const Field::File& LensesModel::MadeUpStudy::file() {
  if (make) made = std::exchange(make, nullptr)();
  return made;
}

Slices::FieldResults LensesModel::field(const Review& review) const {
  // A review that found no trade types carries no list of them at all.
  if (!review.byType || review.byType->empty()) return {};
  const Date now = setup_.clock->now();
  const Calendar calendar = setup_.calendar;
  const std::vector<AdoptedRule> adopted = *reads_.adopted;
  // The model's own review is shared with the results, which are worked out when first read;
  // any other review (a copy, a test's) is compared at once, as the caller may not keep it.
  const std::shared_ptr<const Review> shared = review_->get() == &review ? *review_ : nullptr;
  if (Sample::isSample(*wallets_)) {
    // The sample trader has no study to pull; it makes one up for its own types, once per
    // review: asking and answering every type is most of what these results cost.
    const auto trips = static_cast<std::int64_t>(review.trips.size());
    if (!madeUpMemo_ || madeUpMemo_->reviewTime != review.generatedAt || madeUpMemo_->trips != trips) {
      auto study = std::make_shared<MadeUpStudy>();
      const auto ask = [now, calendar](const Review& of) {
        return Sample(now, calendar).field(Field::asks(of.trips, *of.byType, calendar));
      };
      if (shared) study->make = [ask, shared] { return ask(*shared); };
      else study->made = ask(review);
      madeUpMemo_.emplace(MadeUpMemo{review.generatedAt, trips, std::move(study)});
    }
    if (!shared) return {Field::results(madeUpMemo_->study->file(), review.trips, *review.byType, adopted, calendar, now), true};
    return Slices::FieldResults::later(
        [study = madeUpMemo_->study, shared, adopted, calendar, now] {
          return Field::results(study->file(), shared->trips, *shared->byType, adopted, calendar, now);
        },
        true);
  }
  std::vector<std::string> addresses;
  addresses.reserve(wallets_->size());
  for (const auto& wallet : *wallets_) addresses.push_back(wallet.address);
  auto study = FieldStudyFile::load(addresses, setup_.fieldFile);
  if (!study) return {};
  if (!shared) return {Field::results(*study, review.trips, *review.byType, adopted, calendar, now), true};
  return Slices::FieldResults::later(
      [study = std::make_shared<const Field::File>(std::move(*study)), shared, adopted, calendar, now] {
        return Field::results(*study, shared->trips, *shared->byType, adopted, calendar, now);
      },
      true);
}

}  // namespace qx::app
