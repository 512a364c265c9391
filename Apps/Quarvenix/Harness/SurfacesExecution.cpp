// The execution card and the check panel, from the sample trader's review and made-up checks: a
// held card with its verdict, rule rows, record, maker, exit and size rows, the armed line, the
// stamp chooser with its keys and a vault offer; a stamped card with the vault's countdown and
// a status line; a fresh card before its check; and the check panel.
#include <QWidget>

#include <algorithm>

#include "Harness/CatalogueValues.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Positions/ExecutionCard.h"
#include "PreTrade/CardLines.h"
#include "Sample/Sample.h"
#include "Shell/CheckPanelView.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {

/// A vault sale of the card's token waiting `left` seconds: its stop tripped 18 % under the
/// entry.
UnwindCountdowns::Countdown sellingCountdown(double left) {
  const Date now = Clock::system().now();
  const UnwindGuard stop{UnwindGuard::Kind::stop, 0.15, 0, std::string("stop")};
  UnwindCountdowns::Countdown shown;
  shown.position = ArmedPosition::make(UUID::random(), "0xvault", "token", std::string("POPCAT"), std::nullopt,
                                       Attestation::Venue::pumpSwap, now - 600, UnwindReading{now - 600, 1.0, 100},
                                       {stop});
  shown.tripped = stop;
  shown.reading = UnwindReading{now, 0.82, 100};
  shown.ends = now + left;
  return shown;
}

}  // namespace


namespace {

constexpr int kCardWidth = 380;
constexpr int kCheckWidth = 340;

const AssetID& cardToken() {
  static const AssetID token = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  return token;
}

AdoptedRule madeRule(std::string id, RuleSpec spec, std::string name) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), Advice{}, 1'780'000'000);
}

PreTradeCheck cardCheck() {
  using State = PreTradeCheck::State;
  PreTradeCheck check;
  check.token = "POPCAT";
  check.verdict = PreTradeCheck::Verdict::no();
  check.headline = "Your token-age rule says no to POPCAT: it is 2 hours old.";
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

std::unique_ptr<QWidget> cardOn(ExecutionCard* card) {
  return backdrop({card}, {.colour = PaletteColor::ground, .width = static_cast<int>(zoomed(kCardWidth))});
}

}  // namespace

void addExecutionSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto review = *model.review;
  const std::vector<AdoptedRule> rules = *model.adopted;
  const std::vector<RoundTrip> trips = review ? review->trips : std::vector<RoundTrip>{};
  const std::vector<TradePlan> plans = Sample::stamps(trips);
  const auto lines = [trips, plans, rules] {
    return CardLines::local(cardToken(), "POPCAT", std::nullopt, rules, trips, plans, std::nullopt, std::nullopt,
                            Calendar::current(), lastClose(trips));
  };
  const auto actions = [](bool hotKeys) {
    ExecutionCard::Actions actions;
    actions.suggest = [](ThesisClass thesis) { return defaultAnchor(thesis); };
    actions.stamp = [](ThesisClass) {};
    actions.close = [] {};
    actions.keep = [](const TradePlan&) {};
    actions.buy = [] {};
    actions.hotKeys = hotKeys;
    return actions;
  };

  surfaces.push_back({"execution-card-held", std::nullopt, [] {}, [lines, actions] {
                        CardState state;
                        state.asset = cardToken();
                        state.symbol = "POPCAT";
                        state.held = true;
                        state.lines = lines();
                        state.lines.linked = 2;
                        state.lines.exitImpact = 0.043;
                        state.lines.allowed = 250;
                        state.lines.guards = {"stop at \u221215%", "sell by 2 hours"};
                        state.lines.betsNow = 3.2;
                        state.lines.betsAfter = 2.6;
                        state.check = cardCheck();
                        state.vaultBuy = 250;
                        return cardOn(new ExecutionCard(state, actions(true)));
                      }});
  // A vault buy of $30 that the vault refused while it was paused.
  surfaces.push_back({"execution-card-vault-refused", std::nullopt, [] {}, [lines, actions] {
                        CardState state;
                        state.asset = cardToken();
                        state.symbol = "POPCAT";
                        state.lines = lines();
                        state.check = cardCheck();
                        state.vaultBuy = 30;
                        state.vaultLine = CatalogueValues::refusedLine();
                        return cardOn(new ExecutionCard(state, actions(true)));
                      }});
  surfaces.push_back({"execution-card-stamped", std::nullopt, [] {}, [lines, actions] {
                        CardState state;
                        state.asset = cardToken();
                        state.symbol = "POPCAT";
                        state.lines = lines();
                        state.lines.betsNow = 3.2;
                        PreTradeCheck check = cardCheck();
                        check.verdict = PreTradeCheck::Verdict::allowed();
                        check.lines.clear();
                        check.headline = "Your rules allow POPCAT.";
                        state.check = check;
                        TradePlan plan;
                        plan.asset = cardToken();
                        plan.thesis = ThesisClass::scalp;
                        plan.why = "Momentum after the listing.";
                        state.stamp = plan;
                        state.vaultLine = "The vault bought $250 of POPCAT at 10:42.";
                        auto acts = actions(true);
                        acts.countdown = sellingCountdown(14.2);
                        acts.veto = [] {};
                        return cardOn(new ExecutionCard(state, std::move(acts)));
                      }});
  surfaces.push_back({"execution-card-fresh", std::nullopt, [] {}, [actions] {
                        CardState state;
                        state.asset = cardToken();
                        auto acts = actions(false);
                        acts.countdown = sellingCountdown(9);
                        return cardOn(new ExecutionCard(state, std::move(acts)));
                      }});
  surfaces.push_back({"check-panel", std::nullopt, [] {}, [] {
                        auto* panel = new CheckPanelView(cardCheck(), cardToken(), [] {}, [](const TradePlan&) {});
                        return backdrop({panel}, {.colour = PaletteColor::ground,
                                                  .side = 16,
                                                  .width = static_cast<int>(zoomed(kCheckWidth))});
                      }});
}

}  // namespace qx::app
