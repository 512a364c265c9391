#include "Model/AppModel.h"

#include "Regimes/FieldAsks.h"
#include "Regimes/FieldResults.h"
#include "Regimes/FieldStudyFile.h"
#include "Sample/Sample.h"

namespace qx::app {

Slices::FieldResults LensesModel::field(const Review& review) const {
  // A review that found no trade types carries no list of them at all.
  if (!review.byType || review.byType->empty()) return {};
  const auto& types = *review.byType;
  const Date now = setup_.clock->now();
  if (Sample::isSample(*wallets)) {
    // The sample trader has no study to pull; it makes one up for its own types, once per
    // review: asking and answering every type is most of what these results cost.
    const auto trips = static_cast<std::int64_t>(review.trips.size());
    if (!madeUpMemo_ || madeUpMemo_->reviewTime != review.generatedAt || madeUpMemo_->trips != trips) {
      auto made = Sample(now, setup_.calendar).field(Field::asks(review.trips, types, setup_.calendar));
      madeUpMemo_.emplace(MadeUpMemo{review.generatedAt, trips, std::make_shared<const Field::File>(std::move(made))});
    }
    return {Field::results(*madeUpMemo_->study, review.trips, types, *owner().adopted, setup_.calendar, now), true};
  }
  std::vector<std::string> addresses;
  addresses.reserve(wallets->size());
  for (const auto& wallet : *wallets) addresses.push_back(wallet.address);
  const auto study = FieldStudyFile::load(addresses, setup_.fieldFile);
  if (!study) return {};
  return {Field::results(*study, review.trips, types, *owner().adopted, setup_.calendar, now), true};
}

}  // namespace qx::app
