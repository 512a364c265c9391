// The named surfaces' last stretch. Its sample values are worked out once, while the list is
// built, and each surface keeps copies of what it shows; the model is shared, so the fees
// lens, the position card and the execution card's suggestions show its state when drawn.
//
// The trip picks search the closed trips of the book built afresh from the review; the checks,
// the autopsy, the position calls and the seal report read all of the review's trips.
#include "Harness/CatalogueDetails.h"

#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

#include "Harness/CatalogueValues.h"
#include "Harness/Delight.h"
#include "Harness/FirewallStandIn.h"
#include "Harness/SamplePicks.h"
#include "Inspector/TripInspector.h"
#include "LensViews/FeesLens.h"
#include "LensViews/MarketCapLens.h"
#include "LensViews/PlaceInLineLens.h"
#include "LensViews/SealedLens.h"
#include "LensViews/SeismographLens.h"
#include "LensViews/SellersLens.h"
#include "LensViews/StateLine.h"
#include "LensViews/TypesLens.h"
#include "Model/AppSetup.h"
#include "Model/CardState.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Vault/FirewallModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "PositionCalls/PositionCall.h"
#include "Positions/AutopsyCard.h"
#include "Positions/ExecutionCard.h"
#include "Positions/PositionCard.h"
#include "Positions/ThesisTab.h"
#include "PreTrade/Autopsy.h"
#include "PreTrade/CardLines.h"
#include "PreTrade/Check.h"
#include "PreTrade/TrackRecord.h"
#include "Records/SourceReport.h"
#include "RulesPage/RuleInspector.h"
#include "Seals/SealReports.h"
#include "Shell/CheckPanelView.h"
#include "Standings/StateReport.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"
#include "Workspace/BandContent.h"

namespace qx::app {

namespace {
namespace catalogue_details {

using Surface = SurfaceRender::Surface;
using View = std::function<std::unique_ptr<QWidget>()>;

int zoomedSize(double points) { return static_cast<int>(std::lround(zoomed(points))); }

/// `views` stacked in a frame `width` points wide (zoomed), `padding` points on every edge,
/// on `colour` (none: no ground of its own). Each view takes the frame's whole width, so that
/// wrapped lines get the height they need; views whose content sits at the leading edge keep it.
std::unique_ptr<QWidget> framed(const std::vector<QWidget*>& views, double width, int padding,
                                std::optional<PaletteColor> colour, int spacing = 0) {
  auto holder = std::make_unique<QWidget>();
  if (colour) {
    holder->setAutoFillBackground(true);
    QPalette palette = holder->palette();
    palette.setColor(QPalette::Window, Theme::color(*colour));
    holder->setPalette(palette);
  }
  auto* column = new QVBoxLayout(holder.get());
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);
  for (QWidget* view : views) {
    view->setParent(holder.get());
    column->addWidget(view);
  }
  holder->setFixedWidth(zoomedSize(width) + 2 * padding);
  return holder;
}

/// A pane at its own width and height (zoomed), as the window's side column holds it.
std::unique_ptr<QWidget> pane(QWidget* view, double width, double height) {
  view->setFixedSize(zoomedSize(width), zoomedSize(height));
  return std::unique_ptr<QWidget>(view);
}

/// `lines` as the card shows them once the check has answered: matched again as a linked buy,
/// with the exit impact and the bets a quote gives.
CardLines checkedLines(const CardLines& lines, const std::vector<RoundTrip>& trips, const std::optional<Origin>& origin) {
  CardLines checked = lines;
  checked.record = TrackRecord::match(trips, lines.stampsByTrip, origin, std::nullopt, true, Regime::riskOff, 1.8);
  checked.linked = 2;
  checked.exitImpact = 0.048;
  checked.betsNow = 3.2;
  checked.betsAfter = 2.6;
  return checked;
}

/// The rule inspector of `rule` in `state`; it only shows.
RuleInspector* ruleInspector(const RuleBook::Rule& rule, RuleState state, const std::vector<RoundTrip>& closed,
                             const Calendar& calendar) {
  RuleInspector::Inputs inputs;
  inputs.rule = rule;
  inputs.state = state;
  inputs.closed = closed;
  inputs.close = [] {};
  inputs.set = [](RuleState) {};
  inputs.show = [](const TradeFocus&) {};
  inputs.calendar = calendar;
  return new RuleInspector(std::move(inputs));
}

}  // namespace catalogue_details
}  // namespace

std::vector<SurfaceRender::Surface> catalogueDetails(AppModel& model) {
  using namespace catalogue_details;
  std::vector<Surface> surfaces;
  const auto review = *publishedOf(model).review;
  if (!review) return surfaces;
  const auto add = [&surfaces](std::string name, View view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  const Calendar calendar = publishedOf(model).calendar();
  const Date now = *publishedOf(model).clock;
  const std::vector<RoundTrip> trips = review->trips;
  const auto reviewBook = std::make_shared<const RuleBook>(*review, calendar);
  const std::vector<RoundTrip>& closed = reviewBook->closed;
  auto slices = std::make_shared<Slices>(lensesOf(model).slices(*review, *reviewBook));
  slices->field = lensesOf(model).field(*review);
  const std::vector<AdoptedRule> adopted = *rulesOf(model).adopted;
  const std::vector<TradePlan> stampPlans = positionsOf(model).stampPlans();
  const std::optional<RoundTrip> solanaTrip = SamplePicks::solanaTokenTrip(trips);
  std::optional<Origin> cardOrigin;
  if (review->sources && !review->sources->rows.empty()) cardOrigin = review->sources->rows.front().origin;

  // 1. The execution card, from a first look to a vault sale waiting out its veto.
  if (solanaTrip) {
    const AssetID asset = solanaTrip->asset;
    const std::string symbol = solanaTrip->symbol;
    const CardLines localLines = CardLines::local(asset, symbol, cardOrigin, adopted, trips, stampPlans, Regime::riskOff,
                                                  1.8, calendar, now);
    const CardLines cardLines = checkedLines(localLines, trips, cardOrigin);
    const PreTradeCheck cardCheck = CatalogueValues::capCheck(*solanaTrip, adopted, trips, calendar, now);
    const TradePlan cardPlan = TradePlan::make(UUID::random(), asset, symbol, now, std::nullopt, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, ThesisClass::scalp,
                                               positionsOf(model).suggestAnchor(ThesisClass::scalp));
    const auto state = [&](std::optional<PreTradeCheck> check, std::optional<TradePlan> stamp, bool held,
                           const CardLines& lines) {
      CardState shown;
      shown.asset = asset;
      shown.symbol = symbol;
      shown.origin = cardOrigin;
      shown.check = std::move(check);
      shown.stamp = std::move(stamp);
      shown.held = held;
      shown.lines = lines;
      return shown;
    };
    const auto card = [&model](CardState shown, bool buy, std::optional<UnwindCountdowns::Countdown> countdown,
                               bool veto) -> View {
      return [&model, shown, buy, countdown, veto] {
        ExecutionCard::Actions actions;
        actions.suggest = [&model](ThesisClass thesis) { return positionsOf(model).suggestAnchor(thesis); };
        actions.stamp = [](ThesisClass) {};
        actions.close = [] {};
        actions.keep = [](const TradePlan&) {};
        if (buy) actions.buy = [] {};
        actions.countdown = countdown;
        actions.clock = groundOf(model).setup().clock;
        if (veto) actions.veto = [] {};
        actions.hotKeys = true;
        return framed({new ExecutionCard(shown, std::move(actions))}, 380, 16, PaletteColor::ground);
      };
    };
    add("execution-card-first", card(state(std::nullopt, std::nullopt, false, localLines), false, std::nullopt, false));
    add("execution-card", card(state(cardCheck, std::nullopt, false, cardLines), false, std::nullopt, false));
    add("execution-card-held", card(state(std::nullopt, cardPlan, true, cardLines), false, std::nullopt, false));
    CardState vaultCard = state(cardCheck, cardPlan, false, cardLines);
    vaultCard.vaultBuy = 30;
    CardState refusedCard = vaultCard;
    refusedCard.vaultLine = CatalogueValues::refusedLine();
    add("execution-card-vault", card(vaultCard, true, std::nullopt, false));
    add("execution-card-vault-refused", card(refusedCard, true, std::nullopt, false));
    // Only the countdown is kept: the stand-in firewall is made for it and let go.
    const auto unwindFirewall = firewallStandIn(now);
    addStandInTrip(*unwindFirewall, now);
    std::optional<UnwindCountdowns::Countdown> unwindCountdown;
    if (!unwindFirewall->armed->empty()) unwindCountdown = (*unwindFirewall->countdowns)[unwindFirewall->armed->front().id];
    if (unwindCountdown) {
      add("execution-card-unwind", card(vaultCard, true, unwindCountdown, true));
      add("execution-card-unwind-locked", card(vaultCard, true, unwindCountdown, false));
    }
  }

  // 2. The last trading session, read a month on so that it is over.
  const std::vector<Chain> chains = review->chains ? *review->chains : std::vector<Chain>{};
  if (const auto lastAutopsy = Autopsy::last(trips, stampPlans, chains, nullptr, 7'200, now + 2'592'000)) {
    add("autopsy-card", [autopsy = *lastAutopsy, calendar] {
      return framed({new AutopsyCard(autopsy, [] {}, calendar)}, 340, 16, PaletteColor::ground);
    });
  }

  const auto tripInspector = [&model, review, reviewBook](const RoundTrip& trip, double height) -> View {
    return [&model, review, reviewBook, trip, height] {
      return pane(new TripInspector(trip, publishedOf(model), workspaceOf(model), rulesOf(model), sealsOf(model),
                                    notesOf(model), TripMenu::Hooks::live(walletsOf(model), navigatorOf(model)), review,
                                    reviewBook, {}, [] {}),
                  420, height);
    };
  };

  // 3. The thesis tab, and the last trade whose stamp crept.
  if (const auto thesisReport = BandContent::thesis(positionsOf(model), *review)) {
    add("thesis-tab", [report = *thesisReport] {
      return framed({new ThesisTab(report, [](const TradeFocus&) {})}, 1000, 24, PaletteColor::surface);
    });
    const auto crept = SamplePicks::last(thesisReport->grades, [](const ThesisGrade& grade) { return grade.creep; });
    if (crept) {
      if (const auto stampTrip = SamplePicks::stampedTrip(closed, crept->tripID))
        add("trip-inspector-stamp", tripInspector(*stampTrip, 2000));
    }
  }

  // 4. The drift lens and the drift line at three drifts, below, inside and above the band.
  if (review->state) {
    const StateReport report = *review->state;
    add("seismograph-lens", [report] {
      return framed({new SeismographLens(report, [](const TradeFocus&) {})}, 1000, 24, PaletteColor::surface);
    });
    add("state-line", [report, trips] {
      std::vector<QWidget*> lines;
      for (const double drift : {0.3, 1.1, 1.8}) {
        TraderState state;
        state.drift = drift;
        lines.push_back(new StateLine(state, report, trips));
      }
      return framed(lines, 340, 18, PaletteColor::surface, 14);
    });
  }

  // 5. The trades with the trader adrift and far down a rotation chain.
  if (const auto driftTrip = SamplePicks::driftingTrip(closed)) add("trip-inspector-drift", tripInspector(*driftTrip, 2000));
  if (const auto chainTrip = SamplePicks::chainedTrip(closed)) add("trip-inspector-chain", tripInspector(*chainTrip, 2000));

  // 6. The place-in-line, market-cap and fees lenses.
  add("line-lens", [slices, reviewBook] {
    return framed({new PlaceInLineLens(*slices, *reviewBook, [](const TradeFocus&) {})}, 900, 24, PaletteColor::surface);
  });
  add("market-cap-lens", [slices, reviewBook] {
    return framed({new MarketCapLens(*slices, *reviewBook, [](const TradeFocus&) {})}, 900, 24, PaletteColor::surface);
  });
  add("fees-lens", [&model, fees = FeeReport(closed)] {
    const auto current = *publishedOf(model).review;
    std::optional<TollReport> toll;
    if (current && current->toll) toll = *current->toll;
    return framed({new FeesLens(fees, toll, [](const TradeFocus&) {})}, 900, 24, PaletteColor::surface);
  });

  // 7. A sandwiched trade, the costliest scored one on Solana and the most tried of the linked.
  if (const auto tollTrip = SamplePicks::sandwichedTrip(closed)) add("trip-inspector-toll", tripInspector(*tollTrip, 1900));
  const auto costly = SamplePicks::costliestTrip(SamplePicks::only(closed, [](const RoundTrip& trip) {
    return trip.isScored() && trip.asset.network.id() == Network::solana().id();
  }));
  if (costly) add("trip-inspector", tripInspector(*costly, 1100));
  const auto tried = SamplePicks::mostTriedTrip(SamplePicks::only(closed, [](const RoundTrip& trip) {
    return trip.isScored() && trip.tries.value_or(0) > 0 && trip.links.value_or(0) > 0;
  }));
  if (tried) add("trip-inspector-new", tripInspector(*tried, 2200));

  // 8. The check of the token under rules against known sellers and the trader's muted source.
  if (solanaTrip && cardOrigin) {
    TokenFacts sellersFacts;
    sellersFacts.asset = solanaTrip->asset;
    sellersFacts.symbol = solanaTrip->symbol;
    sellersFacts.origin = cardOrigin;
    sellersFacts.links = 3;
    const PreTradeCheck sellersCheck = PreTrade::check(sellersFacts, CatalogueValues::sellersRules(*cardOrigin, now),
                                                       trips, calendar, now, std::nullopt);
    add("check-panel-sellers", [sellersCheck, asset = solanaTrip->asset] {
      return framed({new CheckPanelView(sellersCheck, asset, [] {}, [](const TradePlan&) {})}, 340, 16, std::nullopt);
    });
  }

  // 9. A position the trader's market-cap rule, adopted yesterday, says not to buy again.
  std::vector<AdoptedRule> againRules = adopted;
  againRules.push_back(CatalogueValues::capRule(now - 86'400));
  const auto openFacts = review->openFacts ? *review->openFacts : std::map<std::string, TokenFacts>{};
  const auto againCall = SamplePicks::boughtAgain(
      PositionCalls::make(trips, againRules, reviewBook.get(), now, openFacts, calendar));
  if (againCall) {
    add("position-card-again", [&model, call = *againCall] {
      const auto scale = PositionCard::scale({call}, rulesOf(model));
      const auto usual = PositionCard::usualHold(call.trip.asset.network, publishedOf(model));
      const std::string draft = notesOf(model).note(call.trip.id()).note;
      return framed({new PositionCard(
                        call, publishedOf(model), workspaceOf(model), rulesOf(model), notesOf(model), scale, usual,
                        [](const RuleBook::Rule&) {}, draft)},
                    420, 20, PaletteColor::surface);
    });
  }

  // 10.–11. The sellers lens while sellers are still being read, and the field card before and
  //         after a pull that found nothing.
  if (review->knownSellers) {
    add("sellers-pending", [sellers = KnownSellers(*review->knownSellers)] {
      return framed({new SellersLens(sellers, 66, [](const TradeFocus&) {})}, 900, 24, PaletteColor::surface);
    });
  }
  add("field-card-empty", [] {
    return framed({new FieldCard({{}, false}), new FieldCard({{}, true})}, 900, 24, PaletteColor::surface, 16);
  });

  // 12. The sealed lens over test plans of the last scored trades, two of their seals sent out.
  const std::vector<RoundTrip> scored = SamplePicks::only(closed, [](const RoundTrip& trip) { return trip.isScored(); });
  const std::vector<TradePlan> sealPlans =
      SamplePicks::testPlans({scored.end() - std::min<std::ptrdiff_t>(12, std::ssize(scored)), scored.end()});
  const std::vector<Seal> sampleSeals = CatalogueValues::sentSeals(
      SamplePicks::planSeals({sealPlans.begin(), sealPlans.begin() + std::min<std::ptrdiff_t>(9, std::ssize(sealPlans))}));
  if (const auto sealedReport = SealReports::make(trips, sealPlans, sampleSeals, calendar, now)) {
    add("sealed-lens", [report = *sealedReport] {
      return framed({new SealedLens(report, [](const TradeFocus&) {})}, 900, 24, PaletteColor::surface);
    });
  }

  // 13. The rule inspector over the review as the model now holds it, then the screens of
  //     particular histories.
  const auto latest = *publishedOf(model).review;
  if (!latest) return surfaces;
  const RuleBook detailBook(*latest, calendar);
  const auto inspector = [&add, closed = detailBook.closed, calendar](std::string name, const RuleBook::Rule& rule,
                                                                       RuleState state, double width, double height) {
    add(std::move(name), [rule, state, closed, calendar, width, height] {
      return pane(ruleInspector(rule, state, closed, calendar), width, height);
    });
  };
  if (const auto rangeRule = SamplePicks::first(detailBook.rules, [](const RuleBook::Rule& rule) { return rule.range.has_value(); })) {
    inspector("rule-detail", *rangeRule, RuleState::trying, 340, 900);
    inspector("rule-detail-narrow", *rangeRule, RuleState::following, 300, 900);
  }
  if (const auto newTokenRule = SamplePicks::first(detailBook.rules, [](const RuleBook::Rule& rule) {
        return rule.id().find("newtoken") != std::string::npos;
      })) {
    inspector("rule-detail-age", *newTokenRule, RuleState::trying, 442, 1100);
  }
  if (const auto untrustedRule = SamplePicks::first(detailBook.rules, [](const RuleBook::Rule& rule) { return !rule.trust; }))
    inspector("rule-detail-reminder", *untrustedRule, RuleState::off, 340, 600);

  for (auto& surface : delightSurfaces(model, *latest, detailBook)) surfaces.push_back(std::move(surface));
  return surfaces;
}

}  // namespace qx::app
