#include <algorithm>

#include "Foundation/TokenLink.h"
#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Shell/AppLinks.h"

namespace qx::app {

namespace {

void linkShowsWindow(const std::function<void()>& show) {
  if (show) show();
}

}  // namespace

void LinkRouter::openLink(const AppLink& link) {
  AppModel& model = model_;
  const std::shared_ptr<const Review> current = *groundOf(model).review;
  if (!current) return linkShowsWindow(groundOf(model).showMainWindow);
  if (const auto* check = std::get_if<AppLink::Check>(&link.target)) {
    // A check opens the floating card over whatever the trader is doing; the window stays
    // where it is.
    const std::optional<TokenLink> token = TokenLink::parse(check->text, positionsOf(model).defaultTokenNetwork());
    const std::shared_ptr<ReviewActor> actor = *reviewOf(model).reviewer;
    if (!token || !actor) return;
    Task<std::optional<AssetID>>::start([actor, token = *token](std::stop_token) { return actor->resolve(token); },
                                        [&model, alive = alive_](Task<std::optional<AssetID>>::Outcome outcome) {
                                          if (!*alive) return;
                                          auto* asset = std::get_if<std::optional<AssetID>>(&outcome);
                                          if (!asset || !*asset || !*groundOf(model).review) return;
                                          positionsOf(model).showCard(**asset, std::nullopt, false);
                                        });
    return;
  }
  linkShowsWindow(groundOf(model).showMainWindow);
  if (const auto* trade = std::get_if<AppLink::Trade>(&link.target)) {
    const auto& trips = current->trips;
    const auto trip = std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& t) { return t.id() == trade->id; });
    if (trip == trips.end()) return;
    groundOf(model).workspace.go(trip->isClosed() ? Workspace::Page::trades() : Workspace::Page::positions());
    groundOf(model).workspace.open(trade->id);
  } else if (std::holds_alternative<AppLink::Positions>(link.target)) {
    groundOf(model).workspace.go(Workspace::Page::positions());
  } else if (const auto* rule = std::get_if<AppLink::Rule>(&link.target)) {
    const std::shared_ptr<const RuleBook> proposed = *groundOf(model).book;
    const bool inBook = proposed && std::any_of(proposed->rules.begin(), proposed->rules.end(),
                                                [&](const RuleBook::Rule& r) { return r.id() == rule->id; });
    const bool inAdopted = std::any_of(rulesOf(model).adopted->begin(), rulesOf(model).adopted->end(),
                                       [&](const AdoptedRule& r) { return r.id == rule->id; });
    if (inBook || inAdopted) groundOf(model).workspace.openRule(rule->id);
  }
}

void LinkRouter::openAssetCheck(const AssetID& asset) {
  AppModel& model = model_;
  if (!*groundOf(model).review) return linkShowsWindow(groundOf(model).showMainWindow);
  positionsOf(model).showCard(asset, std::nullopt, false);
}

}  // namespace qx::app
