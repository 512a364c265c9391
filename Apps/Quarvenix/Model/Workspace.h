#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Defaults.h"
#include "Model/Async.h"
#include "Model/Band.h"
#include "Model/ColumnSort.h"
#include "Model/Shortcut.h"
#include "Records/HoldReport.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradeFocus.h"
#include "Trades/TradePeriod.h"
#include "Trades/TradeQuery.h"

namespace qx::app {

class AppModel;

/// The main window's navigation model: the page shown, the pane open at the right, how the
/// trade and position lists are narrowed and sorted, the selected rows, a back and forward
/// history of places and the recently opened things. One lives as long as the process, in
/// the central model. GUI thread only; nothing of it is saved but the list period.
///
/// Every stored property notifies its subscribers only when an assignment changes it; the
/// properties `page`, `pane`, `set` and `period` run their observers on every assignment.
class Workspace {
 public:
  /// A page of the main window; a chart page carries its tab.
  struct Page {
    enum class Kind { overview, trades, positions, rules, chart, moreCharts };
    Kind kind{Kind::overview};
    /// The tab of a chart page.
    BandTab tab{};

    static Page overview() { return {Kind::overview, {}}; }
    static Page trades() { return {Kind::trades, {}}; }
    static Page positions() { return {Kind::positions, {}}; }
    static Page rules() { return {Kind::rules, {}}; }
    static Page chart(BandTab tab) { return {Kind::chart, tab}; }
    static Page moreCharts() { return {Kind::moreCharts, {}}; }

    /// "Overview", "Trades", "Open positions", "Rules", the tab's title, "More Charts".
    std::string title() const;
    /// The page keys: overview, trades, positions, rules and the habits chart page.
    std::optional<Shortcut> shortcut() const;
    /// The pages that have a key, in key order.
    static const std::vector<Page>& keyed();

    friend bool operator==(const Page& a, const Page& b) {
      return a.kind == b.kind && (a.kind != Kind::chart || a.tab == b.tab);
    }
  };

  /// The pane at the right of the page.
  struct Pane {
    enum class Kind { trade, position, rule, skipped, opinion };
    Kind kind{Kind::trade};
    /// The trip id of a trade or position, the rule id of a rule.
    std::string id{};

    static Pane trade(std::string id) { return {Kind::trade, std::move(id)}; }
    static Pane position(std::string id) { return {Kind::position, std::move(id)}; }
    static Pane rule(std::string id) { return {Kind::rule, std::move(id)}; }
    static Pane skipped() { return {Kind::skipped, {}}; }
    static Pane opinion() { return {Kind::opinion, {}}; }

    /// A trade or position pane: the pane of a list row.
    bool isRow() const { return kind == Kind::trade || kind == Kind::position; }
    /// Whether the pane may stay open on a page: trade and skipped on the trades page,
    /// position on the positions page, rule on the rules page, the second opinion anywhere.
    bool belongs(const Page& page) const;

    bool operator==(const Pane&) const = default;
  };

  /// A row of the sidebar.
  struct SidebarItem {
    enum class Kind { page, followed };
    Kind kind{Kind::page};
    Page page{};
    /// The followed rule's id.
    std::string rule{};

    static SidebarItem of(Page page) { return {Kind::page, page, {}}; }
    static SidebarItem followed(std::string rule) { return {Kind::followed, {}, std::move(rule)}; }

    friend bool operator==(const SidebarItem& a, const SidebarItem& b) {
      return a.kind == b.kind && (a.kind == Kind::page ? a.page == b.page : a.rule == b.rule);
    }
  };

  /// The sortable columns of the trade list.
  enum class SortKey { closed, token, held, size, pnl, keeps };

  /// One place of the back and forward history.
  struct Place {
    Page page{};
    std::optional<Pane> pane{};
    std::optional<TradeFocus> set{};
    std::vector<TradeFilter> filters{};
    std::string text{};
    std::optional<TradePeriod> period{};
    std::optional<DayRange> days{};
    std::set<std::string> selection{};
    std::optional<std::string> anchor{};
    std::optional<std::string> lead{};
    bool operator==(const Place&) const = default;
  };

  /// A recently opened thing.
  struct Recent {
    enum class Kind { rule, trade, position, token };
    Kind kind{Kind::rule};
    std::string id{};

    static Recent rule(std::string id) { return {Kind::rule, std::move(id)}; }
    static Recent trade(std::string id) { return {Kind::trade, std::move(id)}; }
    static Recent position(std::string id) { return {Kind::position, std::move(id)}; }
    static Recent token(std::string text) { return {Kind::token, std::move(text)}; }
    bool operator==(const Recent&) const = default;
  };

  static constexpr std::size_t backLimit = 50;
  static constexpr std::size_t recentLimit = 8;
  /// The settings key of the list period.
  static constexpr std::string_view periodKey = "tradesPeriod";

  /// A workspace in its first state. With settings, the list period is read from them once
  /// here and written to them on every assignment.
  explicit Workspace(std::shared_ptr<Defaults> settings = nullptr);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // ---- State ----------------------------------------------------------------------------
  Observed<Page> page;
  /// A one-shot request that the list take keyboard focus; the list sets it back.
  Observed<bool> focusList;
  Observed<std::vector<TradeFilter>> filters;
  Observed<std::string> text;
  Observed<std::optional<TradePeriod>> period;
  Observed<std::optional<DayRange>> days;
  /// The focus set that narrows a list to named trades.
  Observed<std::optional<TradeFocus>> set;
  Observed<ColumnSort<SortKey>> sort;
  Observed<std::set<std::string>> selection;
  /// The row a range selection starts from, and the row it was last extended to.
  Observed<std::optional<std::string>> anchor;
  Observed<std::optional<std::string>> lead;
  Observed<std::optional<Pane>> pane;
  /// The highlighted moment of a held trade.
  Observed<std::optional<HoldReport::Moment::ID>> moment;
  /// The command bar is open (the window shows it while a review and its rule book exist).
  Observed<bool> commanding;
  /// A focus set asked for from outside the lists (a notification the trader opened, a
  /// needs-you item): the window opens it on its list (`apply`) as soon as it shows the
  /// workspace, and clears it. New wallets drop it.
  Observed<std::optional<TradeFocus>> askedFocus;

  /// Places to go back to, oldest first; places to go forward to, the next one last;
  /// recently opened things, newest first.
  const std::vector<Place>& back() const { return back_; }
  const std::vector<Place>& forward() const { return forward_; }
  const std::vector<Recent>& recent() const { return recent_; }

  // ---- Pages ----------------------------------------------------------------------------
  /// Shows a page; the trades and positions lists then take keyboard focus.
  void go(const Page& to);
  /// Shows the rules page with one rule's inspector.
  void openRule(const std::string& id);
  /// Selects one row and opens its pane on the current page.
  void open(const std::string& id);
  /// Shows a chart page; the rules replay lives on the overview.
  void show(const BandTab& tab);
  /// A click on a sidebar row.
  void select(const SidebarItem& item);
  /// The sidebar row that stands for the current place.
  SidebarItem sidebarItem(const std::set<std::string>& followed) const;

  // ---- History --------------------------------------------------------------------------
  void goBack();
  void goForward();
  /// Prunes the state to the trips in `keeping` and the rules in `rules` (a new review), or
  /// with no `keeping` clears the selection, the pane, the focus set and every history (new
  /// wallets); the page and the list narrowing stay.
  void reset(const std::optional<std::set<std::string>>& keeping, const std::set<std::string>& rules);

  // ---- Selection, narrowing and the query -------------------------------------------------
  /// A click on a list row, with Ctrl (`command`) or Shift held.
  void click(const std::string& id, const std::vector<std::string>& ids, bool command, bool shift);
  /// Adds or removes one row.
  void toggle(const std::string& id);
  /// Extends a range selection to a row.
  void extend(const std::string& to, const std::vector<std::string>& ids);
  /// Selects every row of the list.
  void pickAll(const std::vector<std::string>& ids);
  /// The row keyboard actions apply to: the open row pane's, else the lead, else the anchor.
  std::optional<std::string> cursor() const;
  /// The query of the list of the page shown.
  TradeQuery query() const;
  /// Whether anything narrows the list.
  bool narrowed() const;
  /// A picked span of days, else the preset period, else none.
  std::optional<TradeSpan> span() const;
  /// Opens a focus set on its list.
  void apply(const TradeFocus& focus);
  /// Lists the trades, or the open positions, of one token by search text.
  void openToken(const std::string& token, bool trades);
  /// Lists the trades, or the open positions, that carry one tag.
  void openTag(const std::string& tag);
  /// Removes every narrowing value.
  void showAll();
  /// Removes the one part of the query a way out of an empty list names.
  void loosen(const TradeQuery::Loosening& part);

 private:
  void wireObservers();
  Place place() const;
  void keep(Place place);
  /// Runs one navigation change and records the place it leaves when the page or the focus
  /// set changed, or (narrowing) the filters, the text or the span.
  void move(bool narrowing, const std::function<void()>& change);
  void restore(const Place& to);
  void remember(const Recent& entry);
  /// Closes a row pane unless exactly one row is selected.
  void closeRowPane();
  /// Sets the flag for the extent of `work`, then puts back what it was.
  void whileMoving(const std::function<void()>& work);

  std::shared_ptr<Defaults> settings_;
  std::vector<Place> back_{};
  std::vector<Place> forward_{};
  std::vector<Recent> recent_{};
  bool moving_{};
};

/// The navigation model of `model`, for code that holds the model without seeing it whole.
Workspace& workspaceOf(AppModel& model);
const Workspace& workspaceOf(const AppModel& model);

}  // namespace qx::app
