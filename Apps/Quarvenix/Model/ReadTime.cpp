// When a review's trades were read.
#include "Model/ReadTime.h"

namespace qx::app {

Date readAsOf(const Review& review, const std::optional<Date>& checked) {
  const Date read = review.readAt.value_or(review.generatedAt);
  return checked && *checked > read ? *checked : read;
}

}  // namespace qx::app
