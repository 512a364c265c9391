// The positions views on their own: the position card for a position past its stop, one
// inside its limits and one that only a rule from the trader's trades speaks for. The book
// card is the catalogue's ("book-panel", CatalogueChecks.cpp).
#include <QWidget>

#include <memory>

#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Positions/BookCard.h"
#include "Positions/PositionCard.h"

namespace qx::app {

void addPositionsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const auto card = [&model](PositionCall call) {
    const auto scale = PositionCard::scale({call}, rulesOf(model));
    const auto usual = PositionCard::usualHold(call.trip.asset.network, publishedOf(model));
    auto* view = new PositionCard(std::move(call), publishedOf(model), workspaceOf(model), rulesOf(model),
                                  notesOf(model), scale, usual, {}, {});
    return backdrop({view}, {.colour = PaletteColor::surface, .width = 340});
  };

  const auto calls = positionsOf(model).positionCalls();
  std::optional<PositionCall> decide, watched, unwatched;
  for (const auto& call : calls) {
    if (call.needsDecision()) {
      if (!decide) decide = call;
    } else if (PositionCard::watched(call, rulesOf(model))) {
      if (!watched) watched = call;
    } else if (!unwatched) {
      unwatched = call;
    }
  }
  if (decide) add("position-card-decide", [card, call = *decide] { return card(call); });
  if (watched) add("position-card-limits", [card, call = *watched] { return card(call); });
  if (unwatched) {
    // A made-up lead, so the rule from the trader's trades shows with a shaky trust.
    PositionCall led = *unwatched;
    RuleBook::Rule rule;
    rule.insight.id = "timestop";
    rule.insight.spec = RuleSpec{RuleSpec::TimeStop{4 * 3600}};
    rule.name = "Time stop";
    rule.home = led.trip.asset.network;
    Trust trust;
    trust.grade = Trust::Grade::shaky;
    trust.checks = {{Trust::Mark::shaky, "Only 6 trades back it."}};
    rule.trust = trust;
    // Held as long as the open positions list says: from its buy to the run's moment.
    const double held = publishedOf(model).now() - led.trip.openedAt;
    led.lead = PositionCall::Lead{rule, Gauge{held, 4 * 3600, Gauge::Unit::seconds, held >= 4 * 3600}};
    add("position-card-lead", [card, led] { return card(led); });
  }
}

}  // namespace qx::app
