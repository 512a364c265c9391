/*
 * Turns a lens value into the one view that draws it, through a single switch, and derives the
 * small tables some views need from the review. Several lenses depend on an optional report and
 * give null when it is absent, so a caller must test the result before using it. The chains,
 * network, types and fees lenses still get their view without their optional report, over an empty
 * list or an empty optional.
 */
#include "Workspace/LensContent.h"

#include "Charts/ExcursionsPanel.h"
#include "Charts/ScatterPanel.h"
#include "Charts/TapePanel.h"
#include "LensViews/AttemptsLens.h"
#include "LensViews/ChainsLens.h"
#include "LensViews/EVLens.h"
#include "LensViews/FeesLens.h"
#include "LensViews/HoldsLens.h"
#include "LensViews/HourLens.h"
#include "LensViews/MarketCapLens.h"
#include "LensViews/NetworkPanel.h"
#include "LensViews/PlaceInLineLens.h"
#include "LensViews/SealedLens.h"
#include "LensViews/SeismographLens.h"
#include "LensViews/SellersLens.h"
#include "LensViews/SourcesLens.h"
#include "LensViews/SplitLens.h"
#include "LensViews/TokenAgeLens.h"
#include "LensViews/TypesLens.h"
#include "Trades/TagPanel.h"

namespace qx::app::LensContent {

std::map<std::string, RoundTrip> tripTable(const Review& review) {
  std::map<std::string, RoundTrip> table;
  // try_emplace leaves an existing entry alone, whereas assigning through the index operator would
  // let the last trip with an id win.
  for (const auto& trip : review.trips) table.try_emplace(trip.id(), trip);
  return table;
}

std::map<Network, std::int64_t> closedByNetwork(const Review& review) {
  // A network without a closed trip gets no entry, so a reader of the map must take a missing key
  // as zero. Two closed trips and one open one on a network give 2.
  std::map<Network, std::int64_t> counts;
  for (const auto& trip : review.trips)
    if (trip.isClosed()) ++counts[trip.asset.network];
  return counts;
}

QWidget* make(Lens lens, const Slices& slices, const Review& review, std::shared_ptr<const RuleBook> book, Show show,
              Open open, const Calendar& calendar, QWidget* parent) {
  switch (lens) {
    case Lens::hour: return new HourLens(slices, *book, show, parent);
    case Lens::tokenAge: return new TokenAgeLens(slices, *book, show, parent);
    case Lens::marketCap: return new MarketCapLens(slices, *book, show, parent);
    case Lens::line: return new PlaceInLineLens(slices, *book, show, parent);
    case Lens::attempts:
      if (!review.attempts) return nullptr;
      return new AttemptsLens(*review.attempts, show, parent);
    case Lens::sources:
      if (!review.sources) return nullptr;
      return new SourcesLens(*review.sources, show, parent);
    case Lens::sellers:
      if (!review.knownSellers) return nullptr;
      return new SellersLens(*review.knownSellers, review.sellersPending, show, parent);
    case Lens::chains: {
      // Static, so the empty list is still there after this call should the view hold on to the
      // reference.
      static const std::vector<Chain> none;
      return new ChainsLens(review.chains ? *review.chains : none, tripTable(review), show, calendar, parent);
    }
    case Lens::state:
      if (!review.state) return nullptr;
      return new SeismographLens(*review.state, show, parent);
    case Lens::sealed:
      // This report comes from the slices, not from the review as the other optional ones do.
      if (!slices.sealed) return nullptr;
      return new SealedLens(*slices.sealed, show, parent);
    case Lens::network: {
      static const std::vector<CoinBenchmark> none;
      return new NetworkPanel(review.byNetwork, review.benchmarks ? *review.benchmarks : none,
                              closedByNetwork(review), parent);
    }
    case Lens::tags: return new TagPanel(slices.tags, static_cast<long long>(slices.scored.size()), show, parent);
    case Lens::hold: {
      std::vector<Network> networks;
      for (const auto& stats : review.byNetwork) networks.push_back(stats.network);
      return new ScatterPanel(*book, std::move(networks), parent);
    }
    // This view is handed the shared pointer itself and can keep the book alive; the other views
    // that read the book get a reference to it or to its closed trips.
    case Lens::inside: return new ExcursionsPanel(review.excursions, book, parent);
    case Lens::fees:
      return new FeesLens(slices.fees, review.toll ? std::optional<TollReport>(*review.toll) : std::nullopt, show,
                          parent);
    case Lens::split:
      if (!review.split) return nullptr;
      return new SplitLens(*review.split, show, parent);
    case Lens::types: {
      static const std::vector<TypeStats> none;
      return new TypesLens(review.byType ? *review.byType : none, slices.field, show, parent);
    }
    case Lens::tape: return new TapePanel(book->closed, parent);
    case Lens::holds:
      if (!review.holds) return nullptr;
      // Moving the callback here is fine because one call takes only one branch. The table lets
      // the view look up trips by id, open ones included.
      return new HoldsLens(*review.holds, tripTable(review), show, std::move(open), parent);
    case Lens::ev:
      if (!review.ev) return nullptr;
      return new EVLens(*review.ev, tripTable(review), show, parent);
  }
  // Reached only by a value outside the cases above.
  return nullptr;
}

}  // namespace qx::app::LensContent
