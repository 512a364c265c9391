#pragma once

// A transaction's bill: its fee and costs in USD, the payments sorted by the fee accounts
// they went to.

#include "Records/Bill.h"

namespace qx {

struct TxActivity;

namespace FeeBill {

/// The bill of one transaction at the USD price of one unit of its fee asset (0 when
/// the price is missing).
Bill of(const TxActivity& activity, double feePrice);

}  // namespace FeeBill
}  // namespace qx
