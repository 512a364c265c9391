/*
 * Scales, adds and hashes bills part by part, keeping a missing impact distinct from an impact of
 * 0.
 */
#include "Records/Bill.h"

#include <functional>

namespace qx {

Bill Bill::scaled(double share) const {
  Bill bill = *this;
  bill.network *= share;
  bill.priority *= share;
  bill.tips *= share;
  bill.apps *= share;
  bill.rent *= share;
  bill.deposit *= share;
  bill.refunded *= share;
  if (bill.impact) *bill.impact *= share;
  return bill;
}

Bill& Bill::operator+=(const Bill& other) {
  network += other.network;
  priority += other.priority;
  tips += other.tips;
  apps += other.apps;
  rent += other.rent;
  deposit += other.deposit;
  refunded += other.refunded;
  // Only a present impact on the right changes the left one: none plus 3 gives 3, 3 plus none
  // stays 3, and none plus none stays none.
  if (other.impact) impact = impact.value_or(0) + *other.impact;
  return *this;
}

}  // namespace qx

std::size_t std::hash<qx::Bill>::operator()(const qx::Bill& bill) const noexcept {
  std::size_t seed = 0;
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  for (double part : {bill.network, bill.priority, bill.tips, bill.apps, bill.rent, bill.deposit, bill.refunded}) {
    mix(std::hash<double>{}(part));
  }
  // The presence flag is mixed in first, as equality also tells an impact of 0 from none.
  mix(std::hash<bool>{}(bill.impact.has_value()));
  if (bill.impact) mix(std::hash<double>{}(*bill.impact));
  return seed;
}
