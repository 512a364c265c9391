// The weekly budget of gate overrides: lowering takes effect at once, raising waits for the
// next week, so a week's budget never grows while it is being spent.
#include <algorithm>

#include "Model/AppModel.h"

namespace qx::app {

BudgetInForce GateModel::budgetInForce() const {
  return BudgetRaise::apply(owner().saved->overrideBudget(), owner().saved->budgetRaise(), std::nullopt, *clock,
                            setup_.calendar);
}

void GateModel::setOverrideBudget(std::int64_t wanted) {
  const std::int64_t clamped = std::clamp<std::int64_t>(wanted, 0, maxOverrideBudget);
  const auto next = BudgetRaise::apply(owner().saved->overrideBudget(), owner().saved->budgetRaise(), clamped, *clock,
                                       setup_.calendar);
  owner().saved->setOverrideBudget(next.budget);
  owner().saved->setBudgetRaise(next.raise);
  budgetTick = *budgetTick + 1;
  owner().publishSnapshot();
}

void PositionsModel::deleteLooks(std::function<void()> done) {
  Task<bool>::start(
      [book = lookBook](std::stop_token) {
        if (book) book->deleteAll();
        return true;
      },
      whileAlive([this, done = std::move(done)](Task<bool>::Outcome) {
        // Without a review the listing keeps its list; the book is empty either way.
        if (!showsSample()) lookList = std::vector<Look>{};
        refreshLooks();
        if (done) done();
      }));
}

}  // namespace qx::app
