// The named surfaces' middle stretch, as far as its views exist: the money card over the
// review's capital, without and with a gap in the record, and the market-regime chips with a
// session panel. Left out until their views take the inputs: "money-card-vault" (the money
// card has no vault top-ups to show yet).
#include "Harness/Catalogue.h"

#include <QWidget>

#include "Charts/MoneyCard.h"
#include "Harness/CatalogueValues.h"
#include "Model/AppModel.h"
#include "Records/Regime.h"
#include "Shell/SessionHUDView.h"
#include "Theme/RegimeChip.h"
#include "Theme/TextZoom.h"

namespace qx::app {

std::vector<SurfaceRender::Surface> catalogueChecks(AppModel& model) {
  std::vector<SurfaceRender::Surface> surfaces;
  const auto review = *model.review;
  if (!review) return surfaces;
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const Date now = *model.clock;
  const int cardWidth = static_cast<int>(zoomed(900)) - 48;

  if (review->capital) {
    const CapitalFlows capital = *review->capital;
    add("money-card", [capital, cardWidth] { return backdrop({new MoneyCard(capital)}, {.side = 24, .width = cardWidth}); });
    // 2.4 SOL that left unseen twelve days ago: one more flow, and the record's only gap.
    CapitalFlows gapped = capital;
    const CashFlow gap = CatalogueValues::gapFlow(now);
    gapped.flows.push_back(gap);
    gapped.gaps = {gap};
    add("money-card-gap", [gapped, cardWidth] { return backdrop({new MoneyCard(gapped)}, {.side = 24, .width = cardWidth}); });
  }

  add("regime-chips", [now] {
    std::vector<QWidget*> column;
    for (const Regime regime : allRegimes())
      column.push_back(new RegimeChip(regime, regime == Regime::chop ? MarketFamily::evm : MarketFamily::solana));
    SessionStatus status;
    status.start = now - 1'500;
    status.trades = 2;
    status.maxTrades = 5;
    status.length = 3'600;
    status.now = now;
    column.push_back(new SessionHUDView(status, 0.4, Regime::riskOff));
    return backdrop(column, {.colour = PaletteColor::surface, .spacing = 10, .natural = true});
  });
  return surfaces;
}

}  // namespace qx::app
