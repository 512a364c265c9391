// The main window's states, each drawn as a "ws-" surface: the same window, prepared through
// the navigation model the way a trader's clicks would. Every preparation starts from one known
// state, so a state draws the same whichever states came before it and however often it runs.
#include "Harness/WorkspaceStates.h"

#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

#include "Foundation/L10n.h"
#include "Foundation/UUID.h"
#include "Harness/SamplePicks.h"
#include "Harness/SampleSeeding.h"
#include "Harness/SurfaceRender.h"
#include "Harness/WorkspaceSnapshot.h"
#include "Model/AppSetup.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Model/Workspace.h"
#include "Shell/ModelCharts.h"

namespace qx::app {

// Builds a list of named surfaces, each with a size, a prepare step that puts the shared model
// into one state and a view step that makes a WorkspaceSnapshot of it. The sample trades, rules
// and moments are picked once while the list is built and copied into the steps; some states are
// added only when their pick exists. All surfaces work on the same model, so a surface's prepare
// has to run before its view, with no other surface's prepare in between. The model must outlive
// the list, as the steps hold references to it.
double workspaceWidth(bool full, const TextZoom& zoom) { return std::max(zoom.zoomed(960), full ? 1440.0 : 960.0); }

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid. It holds a tab for each lens, then the six cases named here. Rules, days and habits are
// not in it; days and habits have states of their own below.
const std::vector<BandTab>& workspaceChartTabs() {
  static const std::vector<BandTab> tabs = [] {
    std::vector<BandTab> list;
    for (const auto lens : allLenses()) list.push_back(BandTab::of(lens));
    for (const auto which : {BandTab::Case::money, BandTab::Case::outlook, BandTab::Case::people, BandTab::Case::passBook,
                             BandTab::Case::shadows, BandTab::Case::thesis})
      list.push_back(BandTab::of(which));
    return list;
  }();
  return tabs;
}

std::vector<SurfaceRender::Surface> workspaceStates(AppModel& model) {
  using namespace SamplePicks;
  std::vector<SurfaceRender::Surface> states;
  // Both pointers are copied here and then into the views, so the images keep drawing this review
  // and book even if the model publishes newer ones during the run.
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  // Without a review or a book there is nothing to draw, and the caller gets an empty list.
  if (!review || !book) return states;

  // The picks, copied once from the review and book of now.
  const auto tripPick = pickTrip(*book);
  const auto positionPick = pickPosition(positionsOf(model).positionCalls());
  const auto rulePick = pickRule(book->rules);
  const auto stateOf = [&model](const RuleBook::Rule& rule) { return rulesOf(model).state(rule); };
  const auto offRule = ruleIn(book->rules, RuleState::off, stateOf);
  std::optional<std::string> deepTrip;
  {
    // A copy is sorted, because the book is shared and ws-picked relies on its own order. A trade
    // without a close time counts as 0 and so goes behind those with later times.
    auto closed = book->closed;
    std::stable_sort(closed.begin(), closed.end(),
                     [](const RoundTrip& a, const RoundTrip& b) { return a.closedAt.value_or(0) > b.closedAt.value_or(0); });
    // Index 40 is the 41st trade from the newest. With 41 closed trades that is the last one in
    // the sorted list; with 40 there is none, and ws-trade-deep then shows the trades page with no
    // trade opened.
    if (closed.size() > 40) deepTrip = closed[40].id();
  }
  std::optional<HoldReport::Moment> heldMoment, earlySaleMoment;
  std::optional<RoundTrip> thin;
  // The hold report may be absent. The three picks then stay empty and their states are left out
  // of the list.
  if (const HoldReport* holds = review->holds.get()) {
    heldMoment = costliestMoment(*holds, HoldReport::Moment::Kind::held, true);
    earlySaleMoment = costliestMoment(*holds, HoldReport::Moment::Kind::earlySale, false);
    thin = thinTrip(*book, *holds);
  }
  // A chart page beyond those the window's own states show.
  const auto pickTab =
      first(bandTabsOf(model, *review, *book),
            [](const BandTab& tab) {
              // A lens tab is judged by its lens alone, any other tab by its case below.
              if (tab.which == BandTab::Case::lens)
                return tab.lens != Lens::marketCap && tab.lens != Lens::chains && tab.lens != Lens::fees;
              return tab.which != BandTab::Case::rules && tab.which != BandTab::Case::days &&
                     tab.which != BandTab::Case::habits;
            });
  const auto latest = latestClose(*book);
  const auto tryingRule = ruleIn(book->rules, RuleState::trying, stateOf);
  const auto followedRule = ruleIn(book->rules, RuleState::following, stateOf);

  // The undo history the toasts' Undo finds an action in. The model holds its undo history
  // weakly (the window owns it), so the harness keeps the one it made for the rest of the run.
  auto undoHolder = std::make_shared<std::shared_ptr<UndoManager>>();
  // Each call makes a fresh manager holding one action that does nothing, so that there is
  // something to undo. Copies of this lambda share the one slot in undoHolder: storing the new
  // manager there keeps it alive after the call and lets go of the one before.
  const auto installUndo = [&model, undoHolder] {
    auto manager = std::make_shared<UndoManager>();
    manager->registerUndo(&model, [] {});
    *undoHolder = manager;
    undoOf(model).undoManager = manager;
  };

  // Five trades with their tags, seeded once before the first state and kept for what comes
  // after: every surface of the run then counts the same tags (the tags chart, the year card,
  // the trade pane's tags).
  const auto tagged = [&model, book] {
    // With fewer than five closed trades the set is simply smaller. With none, all_of over the
    // empty set is true, so nothing is seeded.
    std::set<std::string> five;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, book->closed.size()); ++i) five.insert(book->closed[i].id());
    // A note without tags does not count. One untagged trade among the five is enough to seed
    // again, while a later call that finds them all tagged only returns the ids.
    const bool seeded = std::all_of(five.begin(), five.end(), [&](const std::string& id) {
      const auto note = notesOf(model).notes->find(id);
      return note != notesOf(model).notes->end() && !note->second.tags.empty();
    });
    if (!seeded) {
      SampleSeeding::seedTags(model, *book);
      // Seeding is the harness's doing, not the trader's: its undo toast (with no text) would
      // show in the first appearance only.
      undoOf(model).toast = std::nullopt;
    }
    return five;
  };

  Workspace& w = workspaceOf(model);
  // Adds one surface to the list. The own step holds what sets this state apart and may be empty,
  // as it is for the overview states.
  const auto state = [&](std::string name, bool full, double height, bool sidebar, std::function<void()> own) {
    SurfaceRender::Surface surface;
    surface.name = std::move(name);
    // The width never falls below the zoomed 960. If that comes to 1200, a full window is 1440
    // wide and a small one 1200; if it comes to 1600, both are 1600.
    surface.size = QSizeF(workspaceWidth(full), height);
    surface.prepare = [&model, tagged, own = std::move(own)] {
      // Seeding comes first and own comes last. Anything own sets before the resets below would be
      // wiped by them. A new navigation field that a state changes needs its reset here too, or it
      // would leak into the states drawn afterwards.
      tagged();
      Workspace& w = workspaceOf(model);
      w.reset(std::nullopt, {});
      undoOf(model).toast = std::nullopt;
      w.page = Workspace::Page::overview();
      w.filters = std::vector<TradeFilter>{};
      w.text = std::string();
      w.period = std::nullopt;
      w.days = std::nullopt;
      w.sort = ColumnSort<Workspace::SortKey>{Workspace::SortKey::closed, false};
      w.commanding = false;
      if (own) own();
    };
    // Each call makes a new snapshot, which reads the navigation as prepare left it.
    surface.view = [&model, review, book, sidebar]() -> std::unique_ptr<QWidget> {
      return std::make_unique<WorkspaceSnapshot>(model, review, book, sidebar);
    };
    states.push_back(std::move(surface));
  };
  // Without a picked trade this returns before it changes the page, so the state draws the
  // overview that prepare has set.
  const auto openTrip = [&w, tripPick] {
    if (!tripPick) return;
    w.go(Workspace::Page::trades());
    w.open(tripPick->id());
  };
  // Only the rule's id is kept, so the step does not depend on the local picks after this function
  // returns. With no rule the step does nothing and the overview stays.
  const auto openRule = [&w](const std::optional<RuleBook::Rule>& rule) {
    return [&w, id = rule ? std::optional(rule->id()) : std::nullopt] {
      if (id) w.openRule(*id);
    };
  };
  // The moment's id names its trip as well: the trip is opened first, then the moment is set on
  // it.
  const auto openMoment = [&w](const HoldReport::Moment& moment) {
    return [&w, id = moment.id] {
      if (w.page->kind != Workspace::Page::Kind::trades) w.go(Workspace::Page::trades());
      w.open(id.trip);
      w.moment = id;
    };
  };
  // The toast gets a new random id each time the step runs. The undo history is installed before
  // the toast is published, so whoever watches the toast finds the manager already there.
  const auto toast = [&model, installUndo](std::string text, std::optional<UndoModel::UndoToast::Keeps> keeps) {
    return [&model, installUndo, text = std::move(text), keeps] {
      installUndo();
      undoOf(model).toast = UndoModel::UndoToast{UUID::random(), text, keeps};
    };
  };
  const std::string noMatch = "no token has this name";

  state("ws-overview", true, 900, true, {});
  state("ws-overview-small", false, 640, true, {});
  state("ws-overview-tall", true, 1700, true, {});
  state("ws-trades", true, 900, true, [&w] { w.go(Workspace::Page::trades()); });
  state("ws-trade", true, 900, true, openTrip);
  state("ws-open", true, 900, true, [&w, positionPick] {
    w.go(Workspace::Page::positions());
    if (positionPick) w.open(positionPick->trip.id());
  });
  state("ws-open-list", true, 900, true, [&w] { w.go(Workspace::Page::positions()); });
  state("ws-rules", true, 1300, true, [&w] { w.go(Workspace::Page::rules()); });
  state("ws-rule", true, 900, true, openRule(rulePick));
  state("ws-rules-off", true, 900, true, openRule(offRule));
  state("ws-rules-small", false, 640, true, openRule(rulePick));
  state("ws-filtered", true, 900, true, [&w] {
    w.go(Workspace::Page::trades());
    w.filters = std::vector<TradeFilter>{TradeFilter::lost()};
    w.period = TradePeriod::last30Days;
  });
  state("ws-empty-trades", true, 900, true, [&w, noMatch] {
    w.go(Workspace::Page::trades());
    w.text = noMatch;
  });
  state("ws-empty-open", true, 900, true, [&w, noMatch] {
    w.go(Workspace::Page::positions());
    w.text = noMatch;
  });
  state("ws-small", false, 640, false, openTrip);
  state("ws-small-list", false, 640, true, [&w] { w.go(Workspace::Page::trades()); });
  state("ws-days", true, 900, true, [&w] { w.show(BandTab::of(BandTab::Case::days)); });
  state("ws-habits", true, 1300, true, [&w] { w.show(BandTab::of(BandTab::Case::habits)); });
  state("ws-more-charts", true, 900, true, [&w] { w.page = Workspace::Page::moreCharts(); });
  state("ws-sort-keeps", true, 1300, true, [&w] {
    w.go(Workspace::Page::trades());
    w.sort = ColumnSort<Workspace::SortKey>{Workspace::SortKey::keeps, false};
  });
  // The rules that are on are read when the state is prepared, not when the list is built, while
  // the book is the one copied above.
  state("ws-focus-rules", true, 1300, true,
        [&model, book] { workspaceOf(model).apply(TradeFocus::replaying(rulesOf(model).rulesOn(), *book)); });
  state("ws-trade-deep", true, 900, true, [&w, deepTrip] {
    w.go(Workspace::Page::trades());
    if (deepTrip) w.open(*deepTrip);
  });

  // The states there is something to show for.
  if (heldMoment) state("ws-trade-moment", true, 900, true, openMoment(*heldMoment));
  if (earlySaleMoment) state("ws-trade-early-sale", true, 900, true, openMoment(*earlySaleMoment));
  if (thin)
    state("ws-trade-not-enough", true, 900, true, [&w, id = thin->id()] {
      w.go(Workspace::Page::trades());
      w.open(id);
    });
  if (pickTab) state("ws-more-picked", true, 900, true, [&w, tab = *pickTab] { w.show(tab); });
  if (latest)
    state("ws-days-picked", true, 1300, true, [&model, latest = *latest] {
      // 345'600 seconds are four days of 86'400, so a latest close on the 10th gives a range that
      // starts from the same time on the 6th.
      workspaceOf(model).show(BandTab::of(BandTab::Case::days));
      workspaceOf(model).days = DayRange::make(latest - 345'600, latest, publishedOf(model).calendar());
    });
  if (!review->skipped.empty())
    state("ws-skipped", true, 900, true, [&w] {
      w.go(Workspace::Page::trades());
      w.pane = Workspace::Pane::skipped();
    });
  // The same review as one made offline: what each page leaves for the network, above it.
  {
    // The changes go into a copy of the review, so the published one and the other states keep
    // their values.
    auto offline = std::make_shared<Review>(*review);
    offline->waiting = {Review::Waiting::coinPrices, Review::Waiting::currentPrices, Review::Waiting::marketContext};
    offline->stats.unpricedSkipped = 2;
    const std::shared_ptr<const Review> shown = offline;
    for (const auto& [name, page] : {std::pair{"ws-offline", Workspace::Page::overview()},
                                     std::pair{"ws-offline-trades", Workspace::Page::trades()},
                                     std::pair{"ws-offline-open", Workspace::Page::positions()}}) {
      state(name, true, 900, true, [&w, page = page] { w.go(page); });
      // The state helper has just added a surface whose view draws the original review. Its view
      // is replaced with one that draws the offline copy; its name, size and prepare step stay.
      states.back().view = [&model, shown, book]() -> std::unique_ptr<QWidget> {
        return std::make_unique<WorkspaceSnapshot>(model, shown, book, true);
      };
    }
  }
  state("ws-opinion", true, 900, true, [&w] { w.pane = Workspace::Pane::opinion(); });
  state("ws-command", true, 900, true, [&w] { w.commanding = true; });
  state("ws-picked", true, 900, true, [&w, book] {
    w.go(Workspace::Page::trades());
    const auto& closed = book->closed;
    std::vector<std::string> ids;
    // Takes the last three trades in the book's order: of ten, those at 7, 8 and 9; of two, both.
    // Taking the smaller of 3 and the size keeps the unsigned subtraction from wrapping below
    // zero.
    for (std::size_t i = closed.size() - std::min<std::size_t>(3, closed.size()); i < closed.size(); ++i)
      ids.push_back(closed[i].id());
    w.selection = std::set<std::string>(ids.begin(), ids.end());
    // The first of the picked trades is the anchor and the last the lead. Without trades both are
    // empty, as is the selection.
    w.anchor = ids.empty() ? std::nullopt : std::optional(ids.front());
    w.lead = ids.empty() ? std::nullopt : std::optional(ids.back());
    // A row pane stays only for a single selected row, as the navigation model's own closing does.
    const auto& pane = *w.pane;
    if (ids.size() != 1 && pane &&
        (pane->kind == Workspace::Pane::Kind::trade || pane->kind == Workspace::Pane::Kind::position))
      w.pane = std::nullopt;
  });
  // "Follow" is a rule's state: followed, and compared with each new trade.
  if (tryingRule) state("ws-toast", true, 900, true, toast(L10n("%@: %@", {tryingRule->fullName(), L10n("Follow")}), std::nullopt));
  if (followedRule) {
    state("ws-followed", true, 1500, true,
          [&w, id = followedRule->id()] { w.select(Workspace::SidebarItem::followed(id)); });
    // The focus is worked out once, from the rule and its trades as they are while the list is
    // built.
    state("ws-followed-trades", true, 1100, true,
          [&w, focus = TradeFocus::forRule(*followedRule)] { w.apply(focus); });
  }
  for (const auto& tab : workspaceChartTabs())
    state("ws-chart-" + tab.id(), true, 1100, true, [&w, tab] { w.show(tab); });
  if (rulePick) {
    const std::string text = rulePick->fullName() + ": " + L10n("Follow") + ". " + L10n("Vornacle shows it in the tray");
    state("ws-delight-toast", true, 900, true, [&model, installUndo, book, text, id = rulePick->id()] {
      // The rule followed from Off: what the rules on keep without it, then with it, as the
      // overview shows them.
      auto on = rulesOf(model).rulesOn();
      // This changes a local copy of the set, so the model's rules stay as they are. With A and B
      // on and B picked, the toast goes from the delta of A alone to that of A and B; if B was
      // off, the erase does nothing and the figures are the same.
      on.erase(id);
      const double was = book->delta(on);
      on.insert(id);
      installUndo();
      undoOf(model).toast = UndoModel::UndoToast{UUID::random(), text, UndoModel::UndoToast::Keeps{was, book->delta(on)}};
    });
  }
  state("ws-round3-days-lost", true, 1300, true, [&w] {
    w.show(BandTab::of(BandTab::Case::days));
    w.filters = std::vector<TradeFilter>{TradeFilter::lost()};
  });
  state("ws-round3-untagged", true, 900, true, [&w] {
    w.go(Workspace::Page::trades());
    w.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  });
  // The untagged filter and a search text together; the state relies on no trade matching the
  // text.
  state("ws-round3-all-tagged", true, 900, true, [&w, noMatch] {
    w.go(Workspace::Page::trades());
    w.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
    w.text = noMatch;
  });
  // The five trades with their tags.
  state("ws-round3-each-tagged", true, 900, true, [&model, tagged] {
    // Prepare has already called tagged, so here it serves for the ids it returns. The focus
    // narrows the list to those trades, and the untagged filter then asks for the ones among them
    // without tags.
    const std::set<std::string> five = tagged();
    Workspace& w = workspaceOf(model);
    w.go(Workspace::Page::trades());
    w.apply(TradeFocus{L10n("Five trades"), five, {}, TradeFocus::List::trades, std::nullopt});
    w.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  });
  state("ws-delight-empty-ways", true, 900, true, [&w, noMatch] {
    w.go(Workspace::Page::trades());
    w.filters = std::vector<TradeFilter>{TradeFilter::won()};
    w.text = noMatch;
  });
  return states;
}

}  // namespace qx::app
