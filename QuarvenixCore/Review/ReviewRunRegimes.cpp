// The review run's market regimes and market context.

#include "DataSources/DataSources.h"
#include "Foundation/Calendar.h"
#include "Ledger/Enrichment.h"
#include "Prices/PriceBook.h"
#include "Regimes/MarketContext.h"
#include "Regimes/RegimeStamps.h"
#include "Regimes/RegimeTape.h"
#include "Review/MadeUpReadings.h"
#include "Review/ReviewRun.h"
#include "Review/ReviewRunHelpers.h"

namespace qx {

// Made-up markets take precedence over loaded ones. With neither a sample nor a regime source, the
// map stays empty and the trips are still stamped from it.
void ReviewRun::readRegimes() {
  regimes.clear();
  if (const auto* sample = this->sample()) {
    regimes = madeUpMarkets(*sample);
  } else if (reviewer.regimes_) {
    regimes = reviewer.regimes_->load(*reviewer.prices_, reviewer.sources_->solana, budget(RegimeTape::budget),
                                      request.now, cancel);
  }
  stampTrips(ledger.trips, regimes);
}

// loadContextPrices loads these points beside the trips' own wants, so the later snapshot can
// answer marketContextInsights.
std::vector<std::pair<AssetID, Date>> ReviewRun::marketContextWants() const {
  return MarketContext::wants(ledger.trips, Calendar::current());
}

std::vector<Insight> ReviewRun::marketContextInsights(bool scoped) const {
  const Calendar calendar = Calendar::current();
  std::vector<Insight> insights;
  for (const auto& network : ReviewRunHelpers::marketContextNetworks(ledger.trips)) {
    const AssetID coin = AssetID::native(network);
    // The granularity must match the one loadContextPrices loaded and stored these prices under.
    const auto price = [&](Date at) { return snapshot.price(coin, at, Ledger::contextGranularity); };
    // A network whose context cannot be made adds no insight; the rest keep their network id
    // order.
    if (auto context = MarketContext::make(ledger.trips, network, price, calendar)) {
      insights.push_back(context->insight(scoped));
    }
  }
  return insights;
}

// Reads the ledger's trips, so finish calls it before moving them into the review.
std::map<MarketFamily, Regime> ReviewRun::currentRegimes() const { return regimesAt(regimes, ledger.trips, request.now); }

}  // namespace qx
