// The tray item and its panel: the label in each state of the day, the panel's badge, the stop
// control's two faces, and the panel in four states of a made-up trader's day. The states are
// set on a stage model of their own, since the run's sample trader keeps no stop and may not
// be stopped or waiting.
#include <QWidget>

#include <stdexcept>

#include "Harness/StageModel.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Shell/MenuBar.h"
#include "Shell/StandingPanel.h"
#include "Shell/StopControl.h"

namespace qx::app {

namespace {

/// The stage's model with the trader's one wallet.
std::unique_ptr<StageModel> standingStage() {
  auto stage = std::make_unique<StageModel>();
  auto wallet = Wallet::create("0x51a0c3e7b9d2f4a6810c5e3d7b9a2f4c6e8de2f1", "Main wallet", {Network::base()});
  if (!wallet) throw std::runtime_error("The tray states' wallet is not a wallet.");
  publishedOf(stage->model()).wallets = std::vector<Wallet>{*wallet};
  return stage;
}

AdoptedRule madeUpRule(std::string id, RuleSpec spec, std::string name, Date now) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), {}, now - 20 * 86'400);
}

RoundTrip madeUpTrip(std::string address, std::string symbol, Date opened) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), std::move(address));
  trip.symbol = std::move(symbol);
  trip.openedAt = opened;
  trip.held = 10;
  trip.peak = 10;
  trip.invested = 100;
  return trip;
}

enum class Day { unread, stopped, waiting, deciding };

/// Sets the stage's model to one state of the day at its present clock.
void stageDay(AppModel& model, Day day) {
  const Date now = *publishedOf(model).clock;
  dayOf(model).manualStop = std::nullopt;
  if (day == Day::unread) {
    publishedOf(model).review = nullptr;
    rulesOf(model).adopted = std::vector<AdoptedRule>{};
    return;
  }
  Review review;
  // Each state a review of its own (the model keeps the position calls of one review), each
  // read at the run's moment, as the run's own review was: a quarter second apart.
  review.generatedAt = now + 0.25 * static_cast<int>(day);
  std::vector<AdoptedRule> adopted{madeUpRule("cool", RuleSpec{RuleSpec::Cooldown{1'800}}, "Cooldown after a loss", now),
                                   madeUpRule("stop", RuleSpec{RuleSpec::PriceStop{0.2}}, "Price stop", now)};
  if (day == Day::waiting || day == Day::stopped) {
    RoundTrip lost = madeUpTrip("0x4ed4e862860bed51a9570b96d89af5e1b0efefed", "DEGEN", now - 3'000);
    lost.closedAt = now - 1'020;
    lost.costOfSold = 100;
    lost.proceeds = 81;
    lost.held = 0;
    review.trips.push_back(lost);
  }
  if (day == Day::deciding) {
    RoundTrip open = madeUpTrip("0x532f27101965dd16442e59d40670faf5ebb142e4", "BRETT", now - 5 * 3'600 - 600);
    open.lots.edit().push_back({10, 10});
    open.markPrice = 7.2;
    review.trips.push_back(open);
  }
  // The waiting trader drifts from their usual state: the drift line shows under the header.
  if (day == Day::waiting) {
    TraderState drifting;
    drifting.drift = 1.2;
    dayOf(model).stateNow = DayModel::StateNow{drifting, now};
  } else {
    dayOf(model).stateNow = std::nullopt;
  }
  publishedOf(model).review = std::make_shared<const Review>(std::move(review));
  // Read then and not checked since: a check the stage's own start made would date the read
  // by the machine's clock.
  reviewOf(model).checkedAt = std::nullopt;
  rulesOf(model).adopted = adopted;
  if (day == Day::stopped)
    dayOf(model).manualStop = ManualStop{now - 1'500, publishedOf(model).calendar().startOfDay(now) + 86'400};
}

Overall madeUpLook(StandingSummary::Overall overall, Date now, bool summary = true) {
  if (!summary) return Overall(std::nullopt, now);
  StandingSummary made;
  made.overall = overall;
  return Overall(made, now);
}

}  // namespace

void addStandingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const Date now = 1'780'000'000;
  surfaces.push_back({"tray-label", std::nullopt, [] {}, [now] {
                        std::vector<QWidget*> labels;
                        labels.push_back(new StandingLabelView(madeUpLook(StandingSummary::Clear{}, now, false)));
                        labels.push_back(new StandingLabelView(madeUpLook(StandingSummary::Wait{now + 1'260}, now)));
                        labels.push_back(new StandingLabelView(madeUpLook(StandingSummary::Stop{now + 3'600}, now)));
                        labels.push_back(new StandingLabelView(madeUpLook(StandingSummary::Act{2}, now)));
                        labels.push_back(new StandingLabelView(madeUpLook(StandingSummary::Clear{}, now)));
                        return backdrop(labels, {.colour = PaletteColor::surface, .spacing = 10, .natural = true});
                      }});
  surfaces.push_back({"tray-badge", std::nullopt, [] {}, [now] {
                        const Overall wait = madeUpLook(StandingSummary::Wait{now + 90}, now);
                        return backdrop({new StandingPanel::Badge(madeUpLook(StandingSummary::Clear{}, now), std::nullopt),
                                         new StandingPanel::Badge(madeUpLook(StandingSummary::Act{1}, now), std::nullopt),
                                         new StandingPanel::Badge(wait, 0.0), new StandingPanel::Badge(wait, 0.75),
                                         new StandingPanel::Badge(wait, 1.0)},
                                        {.colour = PaletteColor::surface, .spacing = 12, .row = true, .natural = true});
                      }});
  surfaces.push_back({"tray-stop", std::nullopt, [] {}, [&model, now] {
                        // The holding row from a made-up stop (the sample keeps none).
                        const auto width = static_cast<int>(zoomed(340 - 2 * 16));
                        return backdrop({new StopControl(publishedOf(model), dayOf(model), settingsOf(model),
                                                         ManualStop{now - 1'500, now + 12'000})},
                                        {.colour = PaletteColor::surface, .width = width});
                      }});
  // Shared by the panel's states and gone with them.
  auto stage = std::make_shared<std::unique_ptr<StageModel>>();
  const auto state = [&surfaces, stage](std::string name, Day day) {
    SurfaceRender::Surface surface;
    surface.name = std::move(name);
    surface.prepare = [stage, day] {
      if (!*stage) *stage = standingStage();
      stageDay((*stage)->model(), day);
    };
    surface.view = [stage]() -> std::unique_ptr<QWidget> { return standingPanelOf((*stage)->model()); };
    surfaces.push_back(std::move(surface));
  };
  state("tray-panel-unread", Day::unread);
  state("tray-panel-stopped", Day::stopped);
  state("tray-panel-waiting", Day::waiting);
  state("tray-panel-deciding", Day::deciding);
}

}  // namespace qx::app
