/*
 * Carries out navigation by assigning observed properties, whose observers then tidy the state
 * that depends on them. Operations that change the page or the narrowing wrap their assignments in
 * `move`, which compares the place before and after and hands at most one entry to `keep`.
 * Meanwhile `moving_` tells the page and set observers to record nothing; a direct assignment from
 * outside is recorded by the observer itself. A page change clears the selection and may close the
 * pane, so code that sets these together must assign the page first.
 */
#include "Model/Workspace.h"

#include <algorithm>
#include <utility>

#include "Foundation/L10n.h"
#include "Foundation/RowStep.h"

namespace qx::app {

// ---- Pages and panes ------------------------------------------------------------------------

std::string Workspace::Page::title() const {
  switch (kind) {
    case Kind::overview: return L10n("Overview");  // The page with the summary of the report
    case Kind::trades: return L10n("Trades");      // The page with the closed trades
    case Kind::positions: return L10n("Open positions");  // The page with the positions still open
    case Kind::rules: return L10n("Rules");  // The page with every rule from the trader's trades
    case Kind::chart: return tab.title();
    case Kind::moreCharts: return L10n("More Charts");  // The page of the charts without a sidebar row
  }
  return {};
}

// The pages that get a value here are the ones `keyed` lists, so a new key needs both places
// changed. Of the chart pages, just the habits tab has a key.
std::optional<Shortcut> Workspace::Page::shortcut() const {
  switch (kind) {
    case Kind::overview: return Shortcut::overview;
    case Kind::trades: return Shortcut::trades;
    case Kind::positions: return Shortcut::positions;
    case Kind::rules: return Shortcut::rules;
    case Kind::chart:
      if (tab == BandTab::of(BandTab::Case::habits)) return Shortcut::habits;
      return std::nullopt;
    case Kind::moreCharts: return std::nullopt;
  }
  return std::nullopt;
}

const std::vector<Workspace::Page>& Workspace::Page::keyed() {
  static const std::vector<Page> pages = {overview(), trades(), positions(), rules(),
                                          chart(BandTab::of(BandTab::Case::habits))};
  return pages;
}

// The page observer closes an open pane when this returns false: moving from rules to trades
// closes a rule pane, while an opinion pane stays open.
bool Workspace::Pane::belongs(const Page& page) const {
  switch (kind) {
    case Kind::trade:
    case Kind::skipped: return page.kind == Page::Kind::trades;
    case Kind::position: return page.kind == Page::Kind::positions;
    case Kind::rule: return page.kind == Page::Kind::rules;
    case Kind::opinion: return true;
  }
  return true;
}

// ---- Building -------------------------------------------------------------------------------

Workspace::Workspace(std::shared_ptr<Defaults> settings) : settings_(std::move(settings)) {
  sort.initialise({SortKey::closed, false});
  if (settings_) {
    // No observer is wired yet, so loading the saved period can't write it straight back to the
    // settings.
    if (const auto saved = settings_->text(periodKey)) period.initialise(tradePeriodFromRawValue(*saved));
  }
  wireObservers();
}

// The earlier value is put back instead of false, so a call nested in a running `move` or
// `restore` doesn't end the outer one's protection early.
void Workspace::whileMoving(const std::function<void()>& work) {
  const bool was = std::exchange(moving_, true);
  work();
  moving_ = was;
}

void Workspace::wireObservers() {
  page.didSet([this](const Page& old) {
    // Assigning the page already shown stops here, which keeps the selection, the pane and the
    // history as they are.
    if (old == *page) return;
    if (!moving_) {
      // The observer runs after the assignment, so `place()` already has the new page and the old
      // one is put back in. This must come before the clearing below, or the recorded place would
      // lose its selection and pane.
      auto left = place();
      left.page = old;
      keep(std::move(left));
    }
    // Dropping the focus set below would otherwise make the set observer record a second place for
    // the same step.
    whileMoving([&] {
      selection = std::set<std::string>{};
      anchor = std::nullopt;
      lead = std::nullopt;
      if (*pane && !(*pane)->belongs(*page)) pane = std::nullopt;
      if (*set) {
        const auto list = (*set)->list;
        // A focus set goes only when the other list is shown. On a page such as rules it stays,
        // and still applies on return to its own list.
        if ((page->kind == Page::Kind::trades && list == TradeFocus::List::positions) ||
            (page->kind == Page::Kind::positions && list == TradeFocus::List::trades)) {
          set = std::nullopt;
        }
      }
    });
  });
  pane.didSet([this](const std::optional<Pane>& old) {
    if (old == *pane) return;
    // The moment belongs to one trade's pane, so it goes when that pane closes or another opens.
    // The test stands before the early return for an empty pane, so closing the pane clears it
    // too.
    if (*moment && !(*pane && (*pane)->kind == Pane::Kind::trade && (*pane)->id == (*moment)->trip)) {
      moment = std::nullopt;
    }
    if (!*pane) return;
    switch ((*pane)->kind) {
      case Pane::Kind::trade: remember(Recent::trade((*pane)->id)); break;
      case Pane::Kind::position: remember(Recent::position((*pane)->id)); break;
      case Pane::Kind::rule: remember(Recent::rule((*pane)->id)); break;
      case Pane::Kind::skipped:
      case Pane::Kind::opinion: break;
    }
  });
  set.didSet([this](const std::optional<TradeFocus>& old) {
    // During a move the set isn't recorded here, because `move` compares the whole place once at
    // its end.
    if (old == *set || moving_) return;
    auto left = place();
    left.set = old;
    keep(std::move(left));
  });
  // This runs even when the same value is assigned, so the callers in this class test `period`
  // first and spare the settings a needless write.
  period.didSet([this](const auto&) {
    if (!settings_) return;
    if (*period) {
      settings_->set(periodKey, std::string(rawValue(**period)));
    } else {
      settings_->remove(periodKey);
    }
  });
}

// ---- Pages ----------------------------------------------------------------------------------

void Workspace::go(const Page& to) {
  // When another operation calls this inside its own `move`, the change joins that step and adds
  // no history entry of its own.
  move(false, [&] { page = to; });
  if (page->kind == Page::Kind::trades || page->kind == Page::Kind::positions) focusList = true;
}

void Workspace::openRule(const std::string& id) {
  move(false, [&] {
    page = Page::rules();
    pane = Pane::rule(id);
  });
}

void Workspace::open(const std::string& id) {
  selection = std::set<std::string>{id};
  anchor = id;
  lead = std::nullopt;
  // The kind of pane follows the page shown at this moment, so a caller that also changes the page
  // must do that first.
  pane = page->kind == Page::Kind::positions ? Pane::position(id) : Pane::trade(id);
}

void Workspace::show(const BandTab& tab) {
  move(false, [&] { page = tab.which == BandTab::Case::rules ? Page::overview() : Page::chart(tab); });
}

void Workspace::select(const SidebarItem& item) {
  move(false, [&] {
    if (item.kind == SidebarItem::Kind::followed) {
      // `openRule` calls `move` again, which just runs its change because one is already under
      // way.
      openRule(item.rule);
      return;
    }
    // If the rules page is already shown, the page observer returns early and leaves a rule's pane
    // open, so the step below has to close it.
    page = item.page;
    // The rules row shows the list of all rules, without an inspector.
    if (item.page.kind == Page::Kind::rules && *pane && (*pane)->kind == Pane::Kind::rule) pane = std::nullopt;
  });
}

Workspace::SidebarItem Workspace::sidebarItem(const std::set<std::string>& followed) const {
  if (page->kind == Page::Kind::rules && *pane && (*pane)->kind == Pane::Kind::rule && followed.contains((*pane)->id)) {
    return SidebarItem::followed((*pane)->id);
  }
  if (page->kind == Page::Kind::chart) {
    const auto& own = BandTab::sidebar();
    // A chart whose tab has no sidebar row of its own is represented by the More Charts row.
    if (std::find(own.begin(), own.end(), page->tab) == own.end()) return SidebarItem::of(Page::moreCharts());
  }
  return SidebarItem::of(*page);
}

// ---- History --------------------------------------------------------------------------------

Workspace::Place Workspace::place() const {
  return Place{*page, *pane, *set, *filters, *text, *period, *days, *selection, *anchor, *lead};
}

void Workspace::keep(Place left) {
  if (!back_.empty() && back_.back() == left) return;
  back_.push_back(std::move(left));
  // At most one entry was added, so removing the oldest one is enough to return to the limit.
  if (back_.size() > backLimit) back_.erase(back_.begin());
  forward_.clear();
}

// Only the outermost call records. `apply` calls `go` inside its own move, so a change of page,
// filters and set together makes one entry, and one step back undoes it all.
void Workspace::move(bool narrowing, const std::function<void()>& change) {
  if (moving_) {
    change();
    return;
  }
  auto before = place();
  moving_ = true;
  change();
  moving_ = false;
  const auto after = place();
  // A new pane or selection alone leaves no entry. With `narrowing`, a search text going from
  // empty to "ABC" on the same page does, while without it the text isn't compared.
  const bool record = before.page != after.page || before.set != after.set ||
                      (narrowing && (before.filters != after.filters || before.text != after.text ||
                                     before.period != after.period || before.days != after.days));
  if (record) keep(std::move(before));
}

void Workspace::goBack() {
  if (back_.empty()) return;
  auto to = std::move(back_.back());
  back_.pop_back();
  forward_.push_back(place());
  restore(to);
}

void Workspace::goForward() {
  if (forward_.empty()) return;
  auto to = std::move(forward_.back());
  forward_.pop_back();
  // No limit is needed here: going back or forward takes one entry from one list and adds one to
  // the other, so their total doesn't grow.
  back_.push_back(place());
  restore(to);
}

void Workspace::restore(const Place& to) {
  moving_ = true;
  // The page comes first because its observer clears the selection, anchor and lead and may drop
  // the pane and the set. The assignments after it put the recorded values back.
  page = to.page;
  pane = to.pane;
  set = to.set;
  filters = to.filters;
  text = to.text;
  if (*period != to.period) period = to.period;
  days = to.days;
  selection = to.selection;
  anchor = to.anchor;
  lead = to.lead;
  if (page->kind == Page::Kind::trades || page->kind == Page::Kind::positions) focusList = true;
  moving_ = false;
}

void Workspace::remember(const Recent& entry) {
  // Erasing an equal entry first moves a reopened thing to the front instead of listing it twice.
  std::erase(recent_, entry);
  recent_.insert(recent_.begin(), entry);
  if (recent_.size() > recentLimit) recent_.pop_back();
}

namespace {

/// The parts of a place that name trips or rules, pruned to the ones that still exist.
struct Named {
  std::optional<TradeFocus> set;
  std::set<std::string> selection;
  std::optional<std::string> anchor;
  std::optional<std::string> lead;
  std::optional<Workspace::Pane> pane;

  void prune(const std::set<std::string>& keeping, const std::set<std::string>& rules) {
    // A focus set is dropped whole when one of its trips is gone: trips a and b with only a kept
    // leave no set. The selection below is trimmed row by row instead.
    if (set && !std::all_of(set->trips.begin(), set->trips.end(),
                            [&](const std::string& id) { return keeping.contains(id); })) {
      set.reset();
    }
    std::erase_if(selection, [&](const std::string& id) { return !keeping.contains(id); });
    if (anchor && !keeping.contains(*anchor)) anchor.reset();
    if (lead && !keeping.contains(*lead)) lead.reset();
    if (pane) {
      if (pane->isRow() && !keeping.contains(pane->id)) pane.reset();
      if (pane && pane->kind == Workspace::Pane::Kind::rule && !rules.contains(pane->id)) pane.reset();
    }
  }
};

}  // namespace

void Workspace::reset(const std::optional<std::set<std::string>>& keeping, const std::set<std::string>& rules) {
  // The flag keeps the set observer from recording these assignments as navigation.
  whileMoving([&] {
    if (!keeping) {
      set = std::nullopt;
      selection = std::set<std::string>{};
      anchor = std::nullopt;
      lead = std::nullopt;
      pane = std::nullopt;
      back_.clear();
      forward_.clear();
      recent_.clear();
      return;
    }
    Named now{*set, *selection, *anchor, *lead, *pane};
    now.prune(*keeping, rules);
    set = now.set;
    selection = now.selection;
    anchor = now.anchor;
    lead = now.lead;
    pane = now.pane;
    // History entries are pruned as well, or going back would restore rows, panes and sets for
    // trips and rules that no longer exist.
    for (auto* list : {&back_, &forward_}) {
      for (auto& kept : *list) {
        Named was{kept.set, kept.selection, kept.anchor, kept.lead, kept.pane};
        was.prune(*keeping, rules);
        kept.set = std::move(was.set);
        kept.selection = std::move(was.selection);
        kept.anchor = std::move(was.anchor);
        kept.lead = std::move(was.lead);
        kept.pane = std::move(was.pane);
      }
    }
    std::erase_if(recent_, [&](const Recent& entry) {
      switch (entry.kind) {
        case Recent::Kind::trade:
        case Recent::Kind::position: return !keeping->contains(entry.id);
        case Recent::Kind::rule: return !rules.contains(entry.id);
        // A token entry holds search text, not the id of a trip or rule, so there is nothing to
        // check it against.
        case Recent::Kind::token: return false;
      }
      return false;
    });
  });
}

// ---- Selection ------------------------------------------------------------------------------

void Workspace::click(const std::string& id, const std::vector<std::string>& ids, bool command, bool shift) {
  // Shift is tested first, so Shift with Ctrl extends the range. An existing anchor stays, and
  // later Shift clicks measure from the same row.
  if (shift) {
    const auto range = RowStep::range(*anchor, id, ids);
    selection = std::set<std::string>(range.begin(), range.end());
    if (!*anchor) anchor = id;
    lead = id;
    closeRowPane();
    return;
  }
  if (command) {
    toggle(id);
    return;
  }
  // A second plain click on the row whose pane is open closes it and clears the selection.
  if (*pane && pane->value().isRow() && (*pane)->id == id) {
    pane = std::nullopt;
    selection = std::set<std::string>{};
    return;
  }
  open(id);
}

void Workspace::toggle(const std::string& id) {
  auto picked = *selection;
  // `erase` returns how many rows it removed, so zero means the row wasn't picked and has to be
  // added.
  if (!picked.erase(id)) picked.insert(id);
  selection = std::move(picked);
  anchor = id;
  lead = std::nullopt;
  closeRowPane();
}

void Workspace::extend(const std::string& to, const std::vector<std::string>& ids) {
  // `cursor` reads `lead`, so it must be asked before `lead` is overwritten. With no anchor, the
  // range starts at the open pane's row, then the old lead, then `to` itself.
  if (!*anchor) anchor = cursor().value_or(to);
  lead = to;
  const auto range = RowStep::range(*anchor, to, ids);
  selection = std::set<std::string>(range.begin(), range.end());
  closeRowPane();
}

void Workspace::pickAll(const std::vector<std::string>& ids) {
  selection = std::set<std::string>(ids.begin(), ids.end());
  anchor = ids.empty() ? std::nullopt : std::optional(ids.front());
  lead = ids.empty() ? std::nullopt : std::optional(ids.back());
  closeRowPane();
}

void Workspace::closeRowPane() {
  // An empty selection closes the pane too, as when `toggle` removes the last picked row.
  if (selection->size() == 1) return;
  if (*pane && (*pane)->isRow()) pane = std::nullopt;
}

std::optional<std::string> Workspace::cursor() const {
  if (*pane && (*pane)->isRow()) return (*pane)->id;
  if (*lead) return *lead;
  return *anchor;
}

// ---- Narrowing and the query ------------------------------------------------------------------

std::optional<TradeSpan> Workspace::span() const {
  if (*days) return TradeSpan(**days);
  if (*period) return TradeSpan(**period);
  return std::nullopt;
}

TradeQuery Workspace::query() const {
  TradeQuery query;
  query.text = *text;
  query.set = *set;
  // The positions list takes only the filters that apply to open positions, and no span. The text
  // and the focus set apply to both lists.
  if (page->kind == Page::Kind::positions) {
    for (const auto& filter : *filters) {
      if (filter.appliesToOpen()) query.filters.push_back(filter);
    }
  } else {
    query.filters = *filters;
    query.span = span();
  }
  return query;
}

bool Workspace::narrowed() const { return !text->empty() || !filters->empty() || *period || *days || *set; }

void Workspace::apply(const TradeFocus& focus) {
  move(true, [&] {
    go(focus.list == TradeFocus::List::positions ? Page::positions() : Page::trades());
    text = std::string();
    filters = std::vector<TradeFilter>{};
    days = std::nullopt;
    if (*period) period = std::nullopt;
    selection = std::set<std::string>{};
    anchor = std::nullopt;
    lead = std::nullopt;
    set = focus;
    // `open` comes last because it picks the pane by the page shown, and the clearing above would
    // undo its selection.
    if (focus.selected) open(*focus.selected);
  });
}

void Workspace::openToken(const std::string& token, bool trades) {
  move(true, [&] {
    // With `trades` false, the positions page stays and is searched itself; from elsewhere the
    // trades page opens.
    if (trades || page->kind != Page::Kind::positions) go(Page::trades());
    filters = std::vector<TradeFilter>{};
    days = std::nullopt;
    set = std::nullopt;
    if (*period) period = std::nullopt;
    text = token;
  });
  // `go` may have been skipped above, so the focus request is made here for the positions page
  // too.
  focusList = true;
  remember(Recent::token(token));
}

void Workspace::openTag(const std::string& tag) {
  move(true, [&] {
    if (page->kind != Page::Kind::positions) go(Page::trades());
    text = std::string();
    days = std::nullopt;
    set = std::nullopt;
    if (*period) period = std::nullopt;
    filters = std::vector<TradeFilter>{TradeFilter::tagged(tag)};
  });
  focusList = true;
}

void Workspace::showAll() {
  move(true, [&] {
    text = std::string();
    filters = std::vector<TradeFilter>{};
    if (*period) period = std::nullopt;
    days = std::nullopt;
    set = std::nullopt;
  });
}

void Workspace::loosen(const TradeQuery::Loosening& part) {
  move(true, [&] {
    switch (part.part) {
      case TradeQuery::Loosening::Part::filter: {
        // Without a named filter nothing changes, and `move` then records nothing.
        if (!part.filter) break;
        auto kept = *filters;
        std::erase(kept, *part.filter);
        filters = std::move(kept);
        break;
      }
      case TradeQuery::Loosening::Part::text: text = std::string(); break;
      case TradeQuery::Loosening::Part::span:
        days = std::nullopt;
        if (*period) period = std::nullopt;
        break;
      case TradeQuery::Loosening::Part::set: set = std::nullopt; break;
    }
  });
}

}  // namespace qx::app
