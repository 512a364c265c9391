// The main window's states, each drawn as a "ws-" surface: the same window content, prepared
// through the navigation model the way a trader's clicks would.
#include <QWidget>

#include <algorithm>

#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Shell/RootView.h"
#include "Theme/TextZoom.h"

namespace qx::app {

namespace {

/// The window content as the main window shows it, with or without its sidebar.
std::unique_ptr<QWidget> snapshot(AppModel& model, bool sidebar) {
  auto root = std::make_unique<RootView>(model);
  root->setSidebarShown(sidebar);
  return root;
}

/// A full window is 1,440 points wide, a small one 960, and neither narrower than the
/// window's zoomed minimum.
double stateWidth(bool full) { return std::max(zoomed(960), full ? 1440.0 : 960.0); }

}  // namespace

std::vector<SurfaceRender::Surface> workspaceStates(AppModel& model) {
  std::vector<SurfaceRender::Surface> states;
  const auto review = *model.review;
  const auto book = *model.book;
  if (!review || !book) return states;

  // The picks, copied once.
  std::optional<std::string> pickTrip;
  for (const auto& trip : book->closed) {
    if (trip.isScored() && book->broken(trip).size() >= 2) pickTrip = trip.id();
  }
  if (!pickTrip && !book->closed.empty()) pickTrip = book->closed.back().id();
  std::optional<std::string> pickPosition;
  const auto calls = model.positionCalls();
  for (const auto& call : calls) {
    if (call.needsDecision()) {
      pickPosition = call.id();
      break;
    }
  }
  if (!pickPosition && !calls.empty()) pickPosition = calls.front().id();
  std::optional<std::string> pickRule;
  for (const auto& rule : book->rules) {
    if (rule.keeps && rule.trust && rule.trust->grade == Trust::Grade::solid) {
      pickRule = rule.id();
      break;
    }
  }
  if (!pickRule && !book->rules.empty()) pickRule = book->rules.front().id();
  std::optional<std::string> offRule;
  for (const auto& rule : book->rules) {
    if (model.state(rule) == RuleState::off) {
      offRule = rule.id();
      break;
    }
  }
  std::optional<std::string> deepTrip;
  {
    auto closed = book->closed;
    std::stable_sort(closed.begin(), closed.end(),
                     [](const RoundTrip& a, const RoundTrip& b) { return a.closedAt.value_or(0) > b.closedAt.value_or(0); });
    if (closed.size() > 40) deepTrip = closed[40].id();
  }

  // The rules as the review left them: a state that follows a rule puts them back for the next.
  const auto choices = *model.ruleChoices;
  const auto adopted = *model.adopted;

  Workspace& w = model.workspace;
  const auto state = [&](std::string name, bool full, double height, bool sidebar, std::function<void()> own) {
    SurfaceRender::Surface surface;
    surface.name = std::move(name);
    surface.size = QSizeF(stateWidth(full), height);
    surface.prepare = [&model, own = std::move(own), choices, adopted] {
      if (*model.ruleChoices != choices) model.ruleChoices = choices;
      if (*model.adopted != adopted) model.adopted = adopted;
      Workspace& w = model.workspace;
      w.reset(std::nullopt, {});
      model.toast = std::nullopt;
      w.page = Workspace::Page::overview();
      w.filters = std::vector<TradeFilter>{};
      w.text = std::string();
      w.period = std::nullopt;
      w.days = std::nullopt;
      w.sort = ColumnSort<Workspace::SortKey>{Workspace::SortKey::closed, false};
      w.commanding = false;
      if (own) own();
    };
    surface.view = [&model, sidebar] { return snapshot(model, sidebar); };
    states.push_back(std::move(surface));
  };
  const auto openTrip = [&w, pickTrip] {
    if (!pickTrip) return;
    w.go(Workspace::Page::trades());
    w.open(*pickTrip);
  };
  const auto openRule = [&w](const std::optional<std::string>& id) {
    return [&w, id] {
      if (id) w.openRule(*id);
    };
  };

  state("ws-overview", true, 900, true, {});
  state("ws-overview-small", false, 640, true, {});
  state("ws-overview-tall", true, 1700, true, {});
  state("ws-trades", true, 900, true, [&w] { w.go(Workspace::Page::trades()); });
  state("ws-trade", true, 900, true, openTrip);
  state("ws-open", true, 900, true, [&w, pickPosition] {
    w.go(Workspace::Page::positions());
    if (pickPosition) w.open(*pickPosition);
  });
  state("ws-open-list", true, 900, true, [&w] { w.go(Workspace::Page::positions()); });
  state("ws-rules", true, 1300, true, [&w] { w.go(Workspace::Page::rules()); });
  state("ws-rule", true, 900, true, openRule(pickRule));
  state("ws-rules-off", true, 900, true, openRule(offRule));
  // A followed rule's pane, with the card of how it has been kept since.
  state("ws-rule-followed", true, 1300, true, [&model, book, pickRule] {
    if (!pickRule) return;
    for (const auto& rule : book->rules) {
      if (rule.id() == *pickRule) model.set(rule, RuleState::following);
    }
    model.toast = std::nullopt;
    model.workspace.openRule(*pickRule);
  });
  state("ws-rules-small", false, 640, true, openRule(pickRule));
  state("ws-filtered", true, 900, true, [&w] {
    w.go(Workspace::Page::trades());
    w.filters = std::vector<TradeFilter>{TradeFilter::lost()};
    w.period = TradePeriod::last30Days;
  });
  state("ws-empty-trades", true, 900, true, [&w] {
    w.go(Workspace::Page::trades());
    w.text = std::string("no token has this name");
  });
  state("ws-empty-open", true, 900, true, [&w] {
    w.go(Workspace::Page::positions());
    w.text = std::string("no token has this name");
  });
  state("ws-small", false, 640, false, openTrip);
  state("ws-small-list", false, 640, true, [&w] { w.go(Workspace::Page::trades()); });
  state("ws-days", true, 900, true, [&w] { w.show(BandTab::of(BandTab::Case::days)); });
  state("ws-habits", true, 1300, true, [&w] { w.show(BandTab::of(BandTab::Case::habits)); });
  state("ws-days-picked", true, 900, true, [&model, book, &w] {
    w.show(BandTab::of(BandTab::Case::days));
    // The last three trading days of the book, as a drag across them picks them.
    if (book->closed.size() < 3 || !book->closed.back().closedAt) return;
    const Date last = *book->closed.back().closedAt;
    w.days = DayRange::make(last - 2 * 86'400, last, model.setup().calendar);
  });
  state("ws-outlook", true, 900, true, [&w] { w.show(BandTab::of(BandTab::Case::outlook)); });
  state("ws-high-low", true, 1000, true, [&w] { w.show(BandTab::of(Lens::inside)); });
  state("ws-more-charts", true, 900, true, [&w] { w.page = Workspace::Page::moreCharts(); });
  state("ws-sort-keeps", true, 1300, true, [&w] {
    w.go(Workspace::Page::trades());
    w.sort = ColumnSort<Workspace::SortKey>{Workspace::SortKey::keeps, false};
  });
  state("ws-focus-rules", true, 1300, true, [&model, book] {
    model.workspace.apply(TradeFocus::replaying(model.rulesOn(), *book));
  });
  state("ws-trade-deep", true, 900, true, [&w, deepTrip] {
    w.go(Workspace::Page::trades());
    if (deepTrip) w.open(*deepTrip);
  });
  // The overview under the open command bar.
  state("ws-command", true, 900, true, [&w] { w.commanding = true; });
  // Every chart page: the replay, the stamps, shadow books, money, wallets like yours, the
  // pass book and each lens; a tab the sample has no data for shows the page's empty state.
  {
    std::vector<BandTab> pages{BandTab::of(BandTab::Case::rules), BandTab::of(BandTab::Case::shadows),
                               BandTab::of(BandTab::Case::thesis), BandTab::of(BandTab::Case::money),
                               BandTab::of(BandTab::Case::people), BandTab::of(BandTab::Case::passBook)};
    for (const auto lens : allLenses())
      if (lens != Lens::inside) pages.push_back(BandTab::of(lens));
    for (const auto& tab : pages)
      state("ws-chart-" + tab.id(), true, 1000, true, [&w, tab] { w.show(tab); });
  }
  // The states a scrollable list, a toast or a chart adds come with those views.
  return states;
}

}  // namespace qx::app
