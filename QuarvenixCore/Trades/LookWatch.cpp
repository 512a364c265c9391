/*
 * A look runs from the first `front(true)` to the next `front(false)`; one shorter than `glance`
 * leaves the marks remembered earlier in place.
 */
#include "Trades/LookWatch.h"

namespace qx {

void LookWatch::front(bool inFront, const std::function<Marks()>& marks, Date at) {
  if (inFront) {
    if (!since_) since_ = at;
    return;
  }
  if (since_ && at - *since_ >= glance) saw_ = Saw{marks(), at};
  since_.reset();
}

std::optional<LookWatch::Marks> LookWatch::back(Date at) {
  if (since_ || !saw_) return std::nullopt;
  if (at - saw_->at < away) return std::nullopt;
  Marks handed = std::move(saw_->marks);
  saw_.reset();
  return handed;
}

}  // namespace qx
