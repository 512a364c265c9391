// The lens slices of a review, which read the seals, the plans and the notes.
#include "Model/Lenses/LensesModel.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "Model/AppSetup.h"

namespace qx::app {

LensesModel::LensesModel(const Observed<std::vector<Wallet>>& wallets,
                         const Observed<std::shared_ptr<const Review>>& review, const AppSetup& setup,
                         LensesReads reads, const TradePlans& plans)
    : wallets_(wallets), review_(review), setup_(setup), reads_(reads), plans_(plans) {}

LensesModel::~LensesModel() = default;

std::string LensesModel::slicesExtras() const {
  std::string rules;
  for (const auto& rule : *reads_.adopted) {
    if (!rules.empty()) rules += ",";
    rules += rule.id + rule.spec.setting();
  }
  return std::to_string(reads_.seals->size()) + "." + std::to_string(reads_.plans->size()) + "." + rules;
}

const Slices& LensesModel::slices(const Review& review, const RuleBook& book) const {
  auto extras = slicesExtras();
  const auto trips = static_cast<std::int64_t>(review.trips.size());
  const auto rules = static_cast<std::int64_t>(book.rules.size());
  const bool kept = slicesMemo_ && slicesMemo_->reviewTime == review.generatedAt && slicesMemo_->trips == trips &&
                    slicesMemo_->rules == rules && slicesSeals_ == extras;
  if (kept && slicesMemo_->notes != *reads_.notes) {
    // Of the slices only the tags read the notes: a note retags, it does not cut the
    // history again.
    slicesMemo_->result.tags = TagRecord::of(slicesMemo_->result.scored, *reads_.notes);
    slicesMemo_->notes = *reads_.notes;
  }
  if (!kept) {
    Slices built(review, book, *reads_.notes, setup_.calendar);
    built.sealed = plans_.sealReport(review);
    slicesMemo_.emplace(SlicesMemo{review.generatedAt, trips, rules, *reads_.notes, std::move(built)});
    slicesSeals_ = std::move(extras);
  }
  // The study compares every trip with the field: kept apart from the slices, which a note
  // rebuilds, and read again when the study file changes.
  std::vector<std::string> addresses;
  addresses.reserve(wallets_->size());
  for (const auto& wallet : *wallets_) addresses.push_back(wallet.address);
  std::string file = "none";
  if (setup_.fieldFile) {
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(*setup_.fieldFile, failed);
    const auto size = failed ? 0 : std::filesystem::file_size(*setup_.fieldFile, failed);
    if (!failed) {
      file = setup_.fieldFile->string() + "|" + std::to_string(time.time_since_epoch().count()) + "|" +
             std::to_string(size);
    }
  }
  const bool fieldKept = fieldMemo_ && fieldMemo_->reviewTime == review.generatedAt && fieldMemo_->trips == trips &&
                         fieldMemo_->adopted == *reads_.adopted && fieldMemo_->wallets == addresses &&
                         fieldMemo_->file == file;
  if (!fieldKept) {
    fieldMemo_.emplace(
        FieldMemo{review.generatedAt, trips, *reads_.adopted, std::move(addresses), std::move(file), field(review)});
  }
  if (!kept || !fieldKept) slicesMemo_->result.field = fieldMemo_->result;
  return slicesMemo_->result;
}


}  // namespace qx::app
