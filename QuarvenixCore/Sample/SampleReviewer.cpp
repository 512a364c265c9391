/*
 * Joins the sample's parts to a reviewer that shares their stores and market, and hands both back
 * together.
 */
#include "Sample/SampleReviewer.h"

#include "DataSources/DataSources.h"
#include "Regimes/RegimeTape.h"

namespace qx {

SampleReviewer SampleReviewer::make(std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population,
                                    std::set<std::string, std::less<>> failing, const Clock& clock) {
  SampleReviewer made{.parts = SampleReview::make(std::move(sample), std::move(population), std::move(failing), clock)};
  auto& parts = made.parts;
  ReviewerSettings settings;
  // The same market the parts' readers use, so the reviewer's own session is bound to the same
  // sample.
  settings.session = parts.market;
  // Kept by address, so the caller's clock must outlive the reviewer.
  settings.clock = &clock;
  // The regime tape lives in memory and has no node to ask: the sample's regimes are made up.
  auto regimes = std::make_shared<RegimeTape>(std::nullopt, [](const Network&) { return std::optional<EVMNode>(); });
  // The sources are copied, while the stores are shared with the parts returned beside the
  // reviewer.
  made.reviewer = std::make_unique<Reviewer>(
      std::make_shared<const DataSources>(parts.sources), parts.prices, parts.paths, parts.lines, parts.pools,
      parts.attempts, parts.sellers, parts.book, parts.tokens, parts.evmCosts, nullptr, parts.population, std::move(regimes),
      parts.controls, parts.poolPrices, std::move(settings));
  return made;
}

}  // namespace qx
