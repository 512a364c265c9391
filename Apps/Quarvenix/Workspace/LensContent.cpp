#include "Workspace/LensContent.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Charts/ExcursionsPanel.h"
#include "Foundation/L10n.h"
#include "Lenses/AttemptsLens.h"
#include "Lenses/HourLens.h"
#include "Lenses/MarketCapLens.h"
#include "Lenses/NetworkPanel.h"
#include "Lenses/PlaceInLineLens.h"
#include "Lenses/SealedLens.h"
#include "Lenses/SeismographLens.h"
#include "Lenses/SellersLens.h"
#include "Lenses/SourcesLens.h"
#include "Lenses/SplitLens.h"
#include "Lenses/TokenAgeLens.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Trades/TagPanel.h"

namespace qx::app::LensContent {

std::unordered_map<std::string, RoundTrip> tripTable(const Review& review) {
  std::unordered_map<std::string, RoundTrip> table;
  for (const auto& trip : review.trips) table.try_emplace(trip.id(), trip);
  return table;
}

std::map<Network, std::int64_t> closedByNetwork(const Review& review) {
  std::map<Network, std::int64_t> counts;
  for (const auto& trip : review.trips)
    if (trip.isClosed()) ++counts[trip.asset.network];
  return counts;
}

bool built(Lens lens) {
  switch (lens) {
    case Lens::chains:
    case Lens::hold:
    case Lens::fees:
    case Lens::types:
    case Lens::tape:
    case Lens::holds:
    case Lens::ev: return false;
    default: return true;
  }
}

namespace {

/// A lens whose view comes with a later update: its title, disabled, saying so.
QWidget* laterLens(Lens lens, QWidget* parent) {
  auto* panel = new Panel(parent);
  panel->setObjectName(QString::fromUtf8("later:") + QString::fromUtf8(rawValue(lens).data()));
  auto* label = new ThemedLabel(qtext(title(lens)), 15, QFont::DemiBold, PaletteColor::muted, panel);
  panel->body()->addWidget(label);
  // A lens tab whose chart is not in this build yet
  const auto later = L10n("This chart comes in a later update.");
  panel->body()->addWidget(new ThemedLabel(qtext(later), 13, QFont::Normal, PaletteColor::muted, panel));
  panel->setEnabled(false);
  panel->setToolTip(plainToolTip(later));
  return panel;
}

}  // namespace

QWidget* make(Lens lens, const Slices& slices, const Review& review, std::shared_ptr<const RuleBook> book, Show show,
              Open open, QWidget* parent) {
  (void)open;  // only the costly-holds lens takes it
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
    case Lens::state:
      if (!review.state) return nullptr;
      return new SeismographLens(*review.state, show, parent);
    case Lens::sealed:
      if (!slices.sealed) return nullptr;
      return new SealedLens(*slices.sealed, show, parent);
    case Lens::network: {
      static const std::vector<CoinBenchmark> none;
      return new NetworkPanel(review.byNetwork, review.benchmarks ? *review.benchmarks : none,
                              closedByNetwork(review), parent);
    }
    case Lens::tags:
      return new TagPanel(slices.tags, static_cast<long long>(slices.scored.size()), show, parent);
    case Lens::inside: return new ExcursionsPanel(review.excursions, book, parent);
    case Lens::split:
      if (!review.split) return nullptr;
      return new SplitLens(*review.split, show, parent);
    case Lens::chains:
    case Lens::hold:
    case Lens::fees:
    case Lens::types:
    case Lens::tape:
    case Lens::holds:
    case Lens::ev: return laterLens(lens, parent);
  }
  return nullptr;
}

}  // namespace qx::app::LensContent
