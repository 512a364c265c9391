#pragma once

#include "PreTrade/PassBook.h"

namespace qx::app {

/// The made-up record of the looks the pass-book card is drawn over: few looks and no verdict,
/// or, with `verdict`, enough of them and a verdict of `edge` (pass return less pick return),
/// whose matched averages the card's bars show.
PassBook madeUpPassBook(bool verdict, double edge);

}  // namespace qx::app
