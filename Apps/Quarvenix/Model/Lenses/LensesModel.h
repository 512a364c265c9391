#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/ModelGround.h"
#include "Model/Slices.h"
#include "Records/AdoptedRule.h"
#include "Records/Field.h"
#include "Records/Review.h"
#include "Records/SealReport.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// The lens slices of a review and its rule book, with the seal report and the field study they
/// show. Part of the application's model: `AppModel` owns it and wires what it tells the others.
class LensesModel : public virtual ModelGround {
 public:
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

 protected:
  LensesModel();
  ~LensesModel();
  /// What the slices read of the other capabilities: the adopted rules, the counts of seals and
  /// of plans, the trip notes and the seal report of a review. Wired by the model that owns this
  /// capability.
  struct LensesReads {
    std::function<const std::vector<AdoptedRule>&()> adopted;
    std::function<std::size_t()> seals;
    std::function<std::size_t()> plans;
    std::function<const TripNotes&()> notes;
    std::function<std::optional<SealReport>(const Review& review)> sealReport;
  };
  LensesReads lensesReads_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
LensesModel& lensesOf(AppModel& model);
const LensesModel& lensesOf(const AppModel& model);

}  // namespace qx::app
