#include "Ledger/FeeBill.h"

#include "Records/TxActivity.h"
#include "Solana/FeeAccounts.h"

namespace qx {

Bill FeeBill::of(const TxActivity& activity, double feePrice) {
  Bill bill;
  if (!activity.costs) {
    bill.network = feePrice * activity.fee;
    return bill;
  }
  const Costs& costs = *activity.costs;
  bill.network = feePrice * (costs.base + costs.l1);
  bill.priority = feePrice * costs.priority;
  for (const auto& [address, amount] : costs.paidTo) {
    // Unknown recipients count with the platform fees: they were paid as costs all the same.
    if (FeeAccounts::kind(address) == FeeAccounts::Kind::tip) {
      bill.tips += feePrice * amount;
    } else {
      bill.apps += feePrice * amount;
    }
  }
  bill.rent = feePrice * costs.rentOther;
  bill.deposit = feePrice * costs.rentPaid;
  bill.refunded = feePrice * costs.rentRefunded;
  return bill;
}

}  // namespace qx
