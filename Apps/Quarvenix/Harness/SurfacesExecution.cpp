// The check panel over a made-up check: a no with its measure, an ok and a size limit. The
// execution card's states are the catalogue's (CatalogueDetails.cpp).
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Shell/CheckPanelView.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {

// Measured before text zoom; the surface below passes it through zoomed.
constexpr int kCheckWidth = 340;

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for panels built from it.
const AssetID& cardToken() {
  static const AssetID token = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  return token;
}

// The rules made here share one fixed adoption time and an empty Advice, so they differ just in
// id, spec and name.
AdoptedRule madeRule(std::string id, RuleSpec spec, std::string name) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), Advice{}, 1'780'000'000);
}

PreTradeCheck cardCheck() {
  using State = PreTradeCheck::State;
  PreTradeCheck check;
  check.token = "POPCAT";
  check.verdict = PreTradeCheck::Verdict::no();
  check.headline = "Your token-age rule says no to POPCAT: it is 2 hours old.";
  // The sentences are literals that nothing derives from the specs, so a changed number has to be
  // changed in both: 7'200 seconds is the 2 hours, 86'400 the 1 day and 250 the $250.
  check.lines = {
      {madeRule("age", RuleSpec::TokenAge{86'400}, "Token age"), State::of(State::Case::no),
       "POPCAT is 2 hours old. Your minimum is 1 day.", PreTradeMeasure{7'200, 86'400}},
      {madeRule("cool", RuleSpec::Cooldown{1'800}, "Cooldown after a loss"), State::of(State::Case::ok),
       "Your last loss was 3 hours ago."},
      {madeRule("size", RuleSpec::SizeCap{500, 250}, "Size cap"), State::of(State::Case::limit),
       "Put in at most $250 on this token."},
  };
  return check;
}

}  // namespace

void addExecutionSurfaces(AppModel&, std::vector<SurfaceRender::Surface>& surfaces) {
  // zoomed runs inside the builder, so the width follows the zoom in force when the view is built,
  // not when it is registered.
  surfaces.push_back({"check-panel", std::nullopt, [] {}, [] {
                        auto* panel = new CheckPanelView(cardCheck(), cardToken(), [] {}, [](const TradePlan&) {});
                        return backdrop({panel}, {.colour = PaletteColor::ground,
                                                  .side = 16,
                                                  .width = static_cast<int>(zoomed(kCheckWidth))});
                      }});
}

}  // namespace qx::app
