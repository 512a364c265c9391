#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Ledger/SplitReport.h"
#include "Market/KnownSellers.h"
#include "Records/AttemptReport.h"
#include "Records/Bill.h"
#include "Records/Insight.h"
#include "Records/Seal.h"
#include "Records/Split.h"
#include "Records/TradeType.h"
#include "Reports/EVReport.h"

// The texts the lenses and the views beside them show for core values. Names, symbols and
// tags in them are plain data: they are placed as text, never read as markup or a format.
namespace qx::app {

/// "Fake volume. Cost: $45.50." or "Fake volume on Solana. Cost: $45.50.": a leak with
/// what it cost (the negated impact, zero without one).
std::string leakLine(const Insight& insight);

/// "No tries", "1 try", "2 tries", "3 or more tries".
std::string rowTitle(const AttemptReport::Row& row);

/// The first 4 characters, "…", the last 4.
std::string shortAddress(std::string_view address);
/// The wallet's roles in the order creator, funder, sold near, left early, joined by ", ".
std::string rolesText(const KnownSellers::Wallet& wallet);

/// Where a seal's proof stands: "on this computer only", "not in Bitcoin yet", "calendar
/// reports block 840,000" (the block a calendar's answer names; nothing checks it against the
/// chain).
std::string sealWhere(const Seal& seal);

/// One kind of cost of a bill.
struct CostPart {
  std::string name{};
  double value{};
  std::string note{};
  bool operator==(const CostPart&) const = default;
};

// `FeesLens::parts`, the cost kinds of a bill, lives with the fees lens (LensViews/FeesLens.h).

/// "Tokens", "Entry prices", "Exit times", "Position sizes", "Swaps".
std::string partTitle(qx::Split::Part part);
/// One sentence on how the part is measured.
std::string partNote(qx::Split::Part part);

/// "Type A", or "Type A · Solana" for the stats of one network.
std::string typeTitle(const TypeStats& stats);

/// How far the result lies from its EV in standard deviations: "+1.4σ", "−0.3σ", or "more
/// than +3σ" when no random buyer got that far.
std::string sigma(const EVReport& report);

}  // namespace qx::app
