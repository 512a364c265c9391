#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Slices.h"
#include "Model/TradePlans.h"
#include "Records/AdoptedRule.h"
#include "Records/Field.h"
#include "Records/Review.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/TradePlan.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;
struct AppSetup;

/// What the slices read of the other capabilities, handed in read-only when they are made: the
/// adopted rules, the seals and the plans (counted), and the trip notes.
struct LensesReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::vector<Seal>>& seals;
  const Observed<std::vector<TradePlan>>& plans;
  const Observed<TripNotes>& notes;
};

/// The lens slices of a review and its rule book, with the seal report and the field study they
/// show. The model owns one, over the ground's wallets and review, the setup's calendar, clock and
/// field study file, what the slices read of the others and the trade plans, whose seal report
/// they show.
class LensesModel {
 public:
  LensesModel(const Observed<std::vector<Wallet>>& wallets, const Observed<std::shared_ptr<const Review>>& review,
              const AppSetup& setup, LensesReads reads, const TradePlans& plans);
  ~LensesModel();
  LensesModel(const LensesModel&) = delete;
  LensesModel& operator=(const LensesModel&) = delete;

  /// The lens slices of a review and its rule book, with the seal report of `sealReport`.
  /// Kept while the review (its time and trip count), the book's rule count and
  /// `slicesExtras` stay the same, a change of the notes only retagging them; the reference
  /// holds until a call with other inputs.
  const Slices& slices(const Review& review, const RuleBook& book) const;
  /// What else the slices are built from: the seal count, ".", the plan count, ".", then each
  /// adopted rule's id followed by its setting text, joined by ",".
  std::string slicesExtras() const;
  /// The field study of a review's trade types: its results and whether a study exists for
  /// these wallets (the sample's own made-up one for the sample); empty and not pulled
  /// without trade types or without a study.
  Slices::FieldResults field(const Review& review) const;

 private:
  /// The slices of one review, rule count and note state; `slicesSeals_` the extras they
  /// were built with.
  struct SlicesMemo {
    Date reviewTime{};
    std::int64_t trips{};
    std::int64_t rules{};
    TripNotes notes{};
    Slices result;
  };
  mutable std::optional<SlicesMemo> slicesMemo_{};
  mutable std::string slicesSeals_{};
  /// The field study's results of one review (time and trip count, as the slices), list of
  /// adopted rules, wallets and state of the study file: a note leaves them as they are, and
  /// a study pulled anew or removed is read again.
  struct FieldMemo {
    Date reviewTime{};
    std::int64_t trips{};
    std::vector<AdoptedRule> adopted{};
    std::vector<std::string> wallets{};
    std::string file{};
    Slices::FieldResults result{};
  };
  mutable std::optional<FieldMemo> fieldMemo_{};
  /// The sample trader's made-up study of one review (time and trip count): it is made from
  /// the review's trade types alone, so a change of the adopted rules, which the results
  /// compare with it, leaves it as it is.
  struct MadeUpStudy {
    /// Makes the study on the first read; none once it is made.
    std::function<Field::File()> make{};
    Field::File made{};
    const Field::File& file();
  };
  struct MadeUpMemo {
    Date reviewTime{};
    std::int64_t trips{};
    /// Made when results that compare with it are first read.
    std::shared_ptr<MadeUpStudy> study{};
  };
  mutable std::optional<MadeUpMemo> madeUpMemo_{};
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const AppSetup& setup_;
  LensesReads reads_;
  const TradePlans& plans_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
LensesModel& lensesOf(AppModel& model);
const LensesModel& lensesOf(const AppModel& model);

}  // namespace qx::app
