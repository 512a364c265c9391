#pragma once

#include <optional>
#include <vector>

#include "Records/Review.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/TradePlan.h"

namespace qx::app {

/// The trade plans as the capabilities that make or show them reach them: a plan kept and sealed,
/// a new list of the plans, a kept plan's seal, and how trades under sealed plans fared. The
/// seals' capability implements it; positions, the vaults and the lenses are given it when made.
class TradePlans {
 public:
  virtual void keepPlan(const TradePlan& plan) = 0;
  virtual void setPlans(std::vector<TradePlan> next) = 0;
  virtual std::optional<Seal> seal(const TradePlan& plan) const = 0;
  virtual std::optional<SealReport> sealReport(const Review& review) const = 0;

 protected:
  ~TradePlans() = default;
};

}  // namespace qx::app
