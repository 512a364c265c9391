// The review run's market regimes and market context.
//
// Stand-in until the regime tape and the market context exist: no regime is read, no trip
// is stamped, no coin price is asked for the context notes and no note is made.

#include "Review/ReviewRun.h"

namespace qx {

void ReviewRun::readRegimes() {}

std::vector<std::pair<AssetID, Date>> ReviewRun::marketContextWants() const { return {}; }

std::vector<Insight> ReviewRun::marketContextInsights(bool) const { return {}; }

std::map<MarketFamily, Regime> ReviewRun::currentRegimes() const { return {}; }

}  // namespace qx
