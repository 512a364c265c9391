#include "Trades/TradesView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "Foundation/RowStep.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/TokenSearch.h"
#include "Model/Workspace.h"
#include "Records/DayLog.h"
#include "Reports/HoldMap.h"
#include "Theme/Figures.h"
#include "Theme/NetworkKey.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"
#include "Trades/FilterField.h"
#include "Trades/ListFrame.h"
#include "Trades/ReplaySummary.h"
#include "Trades/RowKeys.h"
#include "Trades/RowList.h"
#include "Trades/RowMenus.h"

namespace qx::app {

// ---- The items ----------------------------------------------------------------------------------

void TradesListModel::reset(std::vector<Item> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

int TradesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant TradesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if ((role == Qt::AccessibleTextRole || role == Qt::DisplayRole) && speak) return speak(item(index.row()));
  return {};
}

int TradesListModel::rowOf(std::size_t trip) const {
  // Items are in trip order: a binary search over the rows.
  const auto found = std::lower_bound(items_.begin(), items_.end(), trip, [](const Item& item, std::size_t wanted) {
    return item.trip < wanted || (item.trip == wanted && item.heading);
  });
  if (found == items_.end() || found->heading || found->trip != trip) return -1;
  return static_cast<int>(found - items_.begin());
}

// ---- The delegate -----------------------------------------------------------------------------------

void TradesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& item = view_.items().item(index.row());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  if (item.heading) {
    const auto found = view_.dayTotals().find(item.day);
    if (found != view_.dayTotals().end()) {
      DayHeading::paint(*painter, option.rect, item.day, found->second, view_.columns(), view_.calendar());
    }
  } else {
    const auto& trip = view_.shown().at(item.trip);
    const bool active = option.state.testFlag(QStyle::State_Active);
    RowChrome::paint(*painter, option.rect, view_.selected(trip), view_.hovered() == index.row(), active);
    const QRect content = RowChrome::content(QRectF(option.rect)).toAlignedRect();
    painter->setFont(RowChrome::font());
    TradeRow::paint(*painter, content, trip, view_.columns(), view_.keepOf(trip), view_.changeOf(trip),
                    view_.context(item.trip));
  }
  painter->restore();
}

QSize TradesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& item = view_.items().item(index.row());
  const int height = item.heading ? static_cast<int>(std::ceil(DayHeading::height())) : RowChrome::height();
  return {option.rect.width(), height};
}

bool TradesDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip || !index.isValid()) return false;
  const auto& item = view_.items().item(index.row());
  if (item.heading) return false;
  const auto& trip = view_.shown().at(item.trip);
  const QRect content = RowChrome::content(QRectF(option.rect)).toAlignedRect();
  const auto help = TradeRow::toolTip(QPointF(event->pos()), content, trip, view_.columns(), view_.keepOf(trip),
                                      view_.context(item.trip));
  if (!help) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), plainToolTip(*help), view);
  return true;
}

// ---- The page -----------------------------------------------------------------------------------------

TradesView::TradesView(const Published& published, Workspace& workspace, ReviewModel& reviewModel,
                       RulesModel& rulesModel, NotesModel& notesModel, TripMenu::HooksSource menus,
                       std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                       std::vector<Network> networks, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      reviewModel_(reviewModel),
      rulesModel_(rulesModel),
      notesModel_(notesModel),
      menus_(std::move(menus)),
      review_(std::move(review)),
      book_(std::move(book)),
      networks_(std::move(networks)),
      calendar_(published.calendar()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  strip_ = new GapStrip(published_, rulesModel_, book_, {}, 0, this);
  column->addWidget(strip_);

  RowListView* rows = RowList::make(&items_, new TradesDelegate(*this));
  list_ = rows;
  // A screen reader names the list as the sidebar names its page, and opens a trade's row as
  // a click on it does; a day's heading opens nothing.
  list_->setAccessibleName(qtext(L10n("Trades")));
  rows->opens = [this](const QModelIndex& index) { return index.isValid() && !items_.item(index.row()).heading; };
  rows->open = [this](const QModelIndex& index) {
    workspace_.open(shown_.at(items_.item(index.row()).trip).id());
    list_->setFocus(Qt::OtherFocusReason);
  };
  rows->selected = [this](const QModelIndex& index) {
    const auto& item = items_.item(index.row());
    return !item.heading && selected(shown_.at(item.trip));
  };
  list_->setUniformItemSizes(false);
  list_->viewport()->installEventFilter(this);
  // The scroll range is set once the list has handled its size: a row still waiting to be
  // shown is brought into view then, before anything draws the list.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scrollToTarget(); });
  items_.speak = [this](const TradesListModel::Item& item) -> QString {
    if (item.heading) {
      const auto found = days_.find(item.day);
      if (found == days_.end()) return {};
      return qtext(DayHeading::spoken(DayHeading::dayHead(item.day, found->second, columns_, calendar_, {})));
    }
    const auto& trip = shown_.at(item.trip);
    return qtext(TradeRow::spoken(trip, keepOf(trip), changeOf(trip), context(item.trip)));
  };
  connect(list_, &QListView::pressed, this, &TradesView::clicked);
  connect(list_, &QListView::entered, this, [this](const QModelIndex& index) {
    hovered_ = index.isValid() ? std::optional(index.row()) : std::nullopt;
    list_->viewport()->update();
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto index = list_->indexAt(at);
    if (!index.isValid() || items_.item(index.row()).heading) return;
    TripMenu menu(shown_.at(items_.item(index.row()).trip), published_, workspace_,
                  menus_ ? menus_() : TripMenu::Hooks{}, this);
    menu.exec(list_->viewport()->mapToGlobal(at));
  });

  header_ = new QWidget;
  panel_ = new ListPanel(header_, list_, this);
  // The filter bar and the list, 10 points apart; what the bar pops up covers the rows.
  auto* listColumn = new QVBoxLayout;
  listColumn->setSpacing(10);
  filterBar_ =
      new FilterBar(published_, workspace_, book_, review_ ? static_cast<long long>(review_->skipped.size()) : 0, this);
  listColumn->addWidget(filterBar_);
  listColumn->addWidget(panel_, 1);
  // The key to the network marks beside the tokens, under the list.
  if (book_) {
    std::vector<Network> networks;
    for (const auto& trip : book_->closed) networks.push_back(trip.asset.network);
    if (!networks.empty()) {
      networkKey_ = new NetworkKey(networks, this);
      networkKey_->setContentsMargins(16, 0, 16, 0);
      listColumn->addWidget(networkKey_);
    }
  }
  column->addLayout(listColumn, 1);

  RowKeys::Hooks keys;
  keys.rows = [this] { return ids(); };
  keys.search = [this] { filterBar_->field()->focusEntry(); };
  keys.tag = [this](int key) { return tagKey(key, ids()); };
  keys.jump = [this](bool forward) { return jump(forward); };
  keys.scroll = [this](const std::optional<std::string>& id) { scrollRow(id); };
  rowKeys_ = new RowKeys(list_, panel_, workspace_, std::move(keys), this);

  const auto watch = [this](auto& field) { watches_.push_back(field.subscribe([this] { rebuild(); })); };
  auto& w = workspace_;
  watch(w.filters);
  watch(w.text);
  watch(w.period);
  watch(w.days);
  watch(w.set);
  watch(w.sort);
  watch(notesModel_.notes);
  watch(rulesModel_.ruleChoices);
  watch(rulesModel_.adopted);
  watch(reviewModel_.progress);
  watches_.push_back(w.selection.subscribe([this] {
    followCursor();
    list_->viewport()->update();
  }));
  // The cursor is the open pane's row, else the lead's, else the anchor's.
  for (auto* field : {&w.lead, &w.anchor}) watches_.push_back(field->subscribe([this] { followCursor(); }));
  watches_.push_back(w.pane.subscribe([this] { followCursor(); }));
  connect(&Theme::shared(), &Theme::changed, this, &TradesView::relayout);
  rebuild();
}

void TradesView::followCursor() {
  // The list's current row is the workspace's cursor, so that a screen reader's focus is where
  // the keys move it; the list keeps no selection of its own.
  int row = -1;
  if (const auto cursor = workspace_.cursor()) {
    const auto found =
        std::find_if(shown_.begin(), shown_.end(), [&](const RoundTrip& trip) { return trip.id() == *cursor; });
    if (found != shown_.end()) row = items_.rowOf(static_cast<std::size_t>(found - shown_.begin()));
  }
  const QModelIndex index = row >= 0 ? items_.index(row) : QModelIndex();
  if (list_->selectionModel() && list_->currentIndex() != index)
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

TradesView::~TradesView() { TokenSearch::shared().withdraw(this); }

void TradesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window's menu holds the key: one binding, so Qt never finds Ctrl+F ambiguous.
  TokenSearch::shared().publish(this, [this] { filterBar_->field()->focusEntry(); });
}

void TradesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  TokenSearch::shared().withdraw(this);
}

TradeQuery::Picks TradesView::pick(const TradeQuery& query) const {
  // The book is read in place: a conditional between it and a fresh book copied it whole.
  static const RuleBook none;
  const RuleBook& book = book_ ? *book_ : none;
  const auto note = [this](const std::string& id) { return notesModel_.note(id); };
  return query.pick(book.closed, book, note, published_.clock.get(), calendar_);
}

void TradesView::rebuild() {
  // 1. The query's rows over the book's closed trips.
  // Read in place: only the focus set and the rows shown are kept as copies.
  const auto picked = pick(workspace_.query());
  TradeQuery::Result result;
  const auto copied = [](const std::vector<const RoundTrip*>& trips, std::vector<RoundTrip>& into) {
    into.reserve(trips.size());
    for (const RoundTrip* trip : trips) into.push_back(*trip);
  };
  copied(picked.set, result.set);
  copied(picked.rows, result.rows);
  all_ = static_cast<std::int64_t>(result.set.size());
  // 2. What the rules keep and change, and the order (the rows are moved, not copied).
  keeps_ = book_ ? ReplaySummary::keeps(result.rows, *book_, workspace_, rulesModel_) : std::map<std::string, double>{};
  changes_ = book_ ? ReplaySummary::changes(*book_, workspace_, rulesModel_) : std::map<std::string, Replay::Change>{};
  shown_ = TradesList::shown(std::move(result.rows), keeps_, *workspace_.sort);
  contexts_.assign(shown_.size(), std::nullopt);
  // 3.–6. Grouping by day, the day totals, whether the focus set has rules, the followed rules.
  const bool byDay = workspace_.sort->key == Workspace::SortKey::closed;
  days_ = byDay ? TradesList::days(shown_, keeps_, calendar_) : std::map<Date, DayTotals>{};
  // The days' headings count the trades sold on each day; the film room counts those bought.
  // A narrowed list shows no day's whole count: what the list showed before goes.
  Figures::forget(this);
  Figures::forget(strip_);
  if (Figures::recording() && !workspace_.narrowed()) {
    for (const auto& [day, totals] : days_) {
      const std::string key = DayLog::key(day, calendar_);
      Figures::count(this, Figures::Key::dayClosed(key), totals.count);
      Figures::usd(this, Figures::Key::dayClosedResult(key), totals.pnl);
    }
  }
  focusRules_ = *workspace_.set && !(*workspace_.set)->rules.empty();
  followed_.clear();
  if (*published_.book) {
    for (const auto& rule : (*published_.book)->rules) {
      if ((*published_.book)->state(rule, *rulesModel_.ruleChoices, *rulesModel_.adopted) == RuleState::following) {
        followed_.insert(rule.id());
      }
    }
  }
  strip_->setRows(book_, shown_, all_);
  // The list unnarrowed: the bar's count and results are every closed trade's, as the page's
  // line and the overview give them.
  if (Figures::recording() && !workspace_.narrowed() && book_) {
    Figures::count(strip_, Figures::Key::closedTrades(), static_cast<long long>(shown_.size()));
    Figures::usd(strip_, Figures::Key::closedResult(), strip_->figures().traded);
    if (strip_->figures().replaying) Figures::usd(strip_, Figures::Key::rulesKeep(), strip_->figures().kept);
  }
  set_ = std::move(result.set);
  refreshBar();

  // The items: a day heading above the first row of each day.
  std::vector<TradesListModel::Item> items;
  items.reserve(shown_.size() + days_.size());
  std::optional<Date> previous;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    const auto& trip = shown_[i];
    if (byDay && trip.closedAt) {
      const Date day = calendar_.startOfDay(*trip.closedAt);
      if ((!previous || *previous != day) && days_.contains(day)) items.push_back({true, i, day});
      previous = day;
    } else {
      previous.reset();
    }
    items.push_back({false, i, 0});
  }
  hovered_.reset();
  items_.reset(std::move(items));
  followCursor();
  relayout();
  showEmpty();
  // The rows came again: the row still waiting to be shown is looked for among them.
  scrollToTarget();
}

void TradesView::refreshBar() {
  static const RuleBook none;
  const auto offered = TradesList::offered(set_, networks_, *notesModel_.notes, book_ ? *book_ : none);
  filterBar_->update(set_, shown_, offered, width_);
}

void TradesView::setSkippedLink(QWidget* link) {
  filterBar_->setSkippedLink(link);
  refreshBar();
}

void TradesView::scrollRow(const std::optional<std::string>& id) {
  if (!id) {
    list_->verticalScrollBar()->setValue(0);
    return;
  }
  const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const RoundTrip& trip) { return trip.id() == *id; });
  if (found == shown_.end()) return;
  const int row = items_.rowOf(static_cast<std::size_t>(found - shown_.begin()));
  if (row >= 0) list_->scrollTo(items_.index(row), QAbstractItemView::EnsureVisible);
}

void TradesView::relayout() {
  columns_ = TradeColumns::fitting(width_, workspace_.sort->key == Workspace::SortKey::closed);
  buildHeader();
  list_->doItemsLayout();
  list_->viewport()->update();
}

void TradesView::buildHeader() {
  // The headers stand over the row's columns: the same widths, 16 points apart, inside the
  // row's 16-point padding.
  // The panel insets the header as a row insets its columns.
  auto* row = RowList::freshHeader(header_, list_, 0);
  // The rows share their spare room out between the columns after the token; the headers
  // stand over them with the same token width and gaps.
  const double content = width_ - 2 * RowChrome::kPadding - list_->verticalScrollBar()->sizeHint().width();
  const TradeRow::Spread shared = TradeRow::spread(content, columns_);
  using Key = Workspace::SortKey;
  auto& sort = workspace_.sort;
  bool first = true;
  bool afterToken = false;
  const auto add = [&](const std::string& title, Key key, bool trailing, PaletteColor tint, std::optional<double> width) {
    auto* button = SortButton::over(qtext(title), key, sort, trailing, tint, header_);
    // A header rebuilt while the list is on screen (a pane narrowing the page) shows its
    // buttons at once, not only at the event loop's next turn: a picture taken before then
    // had a blank header.
    button->show();
    if (!first) row->addSpacing(static_cast<int>(std::lround(afterToken ? shared.gap : RowChrome::kSpacing)));
    first = false;
    if (width) {
      button->setFixedWidth(static_cast<int>(std::lround(*width)));
      row->addWidget(button);
    } else {
      // The token's header takes the token column's width; a row narrower than the
      // columns' least widths still gives it its least.
      button->setMinimumWidth(static_cast<int>(std::lround(TradeWidths::token())));
      row->addWidget(button, 1);
      afterToken = true;
    }
    return button;
  };
  if (columns_.closed > 0) add(L10n("Closed"), Key::closed, false, PaletteColor::muted, columns_.closed);  // Column header: when the trade closed
  add(L10n("Token"), Key::token, false, PaletteColor::muted, std::nullopt);  // Column header
  if (columns_.held) add(L10n("Held"), Key::held, true, PaletteColor::muted, TradeWidths::held());  // Column header: how long the trade was held
  if (columns_.size) add(L10n("Size"), Key::size, true, PaletteColor::muted, TradeWidths::day());  // Column header: the money put into the trade
  add(L10n("Result"), Key::pnl, true, PaletteColor::muted, columns_.result);  // Column header: the profit or loss of the trade
  std::string replay;
  if (!columns_.word) {
    replay = L10n("Keeps");  // Column header, where there is little room: what the rules keep on each trade
  } else if (focusRules_) {
    replay = L10n("With these rules");  // Column header: what the rules of the set do to each trade
  } else {
    replay = L10n("In the replay");  // Column header: what the rules in the replay do to each trade
  }
  auto* keeps = add(replay, Key::keeps, true, PaletteColor::accentInk,
                    columns_.word ? TradeWidths::replay() : TradeWidths::amount());
  keeps->setToolTip(plainToolTip(L10n("How your rules affect each trade and what they save: replay result minus your "
                                      "actual result. Estimate only.")));
}

void TradesView::showEmpty() {
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
    empty_ = nullptr;
  }
  if (!shown_.empty()) return;
  const bool untaggedOn =
      std::count(workspace_.filters->begin(), workspace_.filters->end(), TradeFilter::untagged()) > 0;
  const auto state = TradesList::empty(workspace_, untaggedOn && eachTagged(), review_.get(),
                                       reviewModel_.progress->has_value(), published_.clock.get());
  std::optional<EmptyList::Action> showAll;
  std::vector<EmptyList::Action> ways;
  if (state.widen && book_) {
    showAll = EmptyList::Action{L10n("Show All Trades"), [this] { workspace_.showAll(); }};
    EmptyList::PartNames names;
    names.filter = [book = book_](const TradeFilter& filter) { return TradesList::title(filter, *book); };
    names.days = [this](const DayRange& days) { return TradesList::title(days, calendar_); };
    ways =
        EmptyList::ways(workspace_.query(), book_->closed, published_, workspace_, notesModel_, *book_, false, names);
  }
  empty_ = new EmptyList(qtext(state.title), state.symbol, qtext(state.detail), showAll, ways, list_->viewport());
  empty_->setGeometry(list_->viewport()->rect());
  empty_->show();
}

std::vector<std::string> TradesView::ids() const {
  std::vector<std::string> out;
  out.reserve(shown_.size());
  for (const auto& trip : shown_) out.push_back(trip.id());
  return out;
}

const RowContext& TradesView::context(std::size_t trip) const {
  auto& slot = contexts_.at(trip);
  if (!slot) {
    static const RuleBook none;
    const auto& t = shown_.at(trip);
    slot = RowContext::of(t, book_ ? *book_ : none, followed_, notesModel_.note(t.id()));
    slot->calendar = calendar_;
  }
  return *slot;
}

std::optional<double> TradesView::keepOf(const RoundTrip& trip) const {
  if (!trip.isScored()) return std::nullopt;
  const auto found = keeps_.find(trip.id());
  if (found == keeps_.end()) return std::nullopt;
  return found->second;
}

Replay::Change TradesView::changeOf(const RoundTrip& trip) const {
  const auto found = changes_.find(trip.id());
  return found == changes_.end() ? Replay::Change::none : found->second;
}

bool TradesView::selected(const RoundTrip& trip) const { return workspace_.selection->contains(trip.id()); }

void TradesView::clicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  const auto& item = items_.item(index.row());
  if (item.heading) return;
  const auto modifiers = QApplication::keyboardModifiers();
  workspace_.click(shown_.at(item.trip).id(), ids(), modifiers.testFlag(Qt::ControlModifier),
                   modifiers.testFlag(Qt::ShiftModifier));
  list_->setFocus();
}

bool TradesView::eachTagged() const {
  auto query = workspace_.query();
  std::erase(query.filters, TradeFilter::untagged());
  return !pick(query).rows.empty();
}

bool TradesView::tagKey(int key, const std::vector<std::string>& rows) {
  std::vector<std::string> targets;
  if (workspace_.selection->size() < 2) {
    if (auto cursor = workspace_.cursor()) targets.push_back(*cursor);
  } else {
    for (const auto& id : rows) {
      if (workspace_.selection->contains(id)) targets.push_back(id);
    }
  }
  if (!notesModel_.tagKey(key, rows)) return false;
  const auto& filters = *workspace_.filters;
  if (std::find(filters.begin(), filters.end(), TradeFilter::untagged()) == filters.end()) return true;
  const auto after = pick(workspace_.query());
  const bool stillListed = std::any_of(after.rows.begin(), after.rows.end(), [&](const RoundTrip* trip) {
    return std::find(targets.begin(), targets.end(), trip->id()) != targets.end();
  });
  if (stillListed) return true;
  const std::unordered_set<std::string> removed(targets.begin(), targets.end());
  if (const auto next = RowStep::after(removed, rows)) workspace_.open(*next);
  return true;
}

std::optional<std::string> TradesView::jump(bool forward) {
  if (!review_ || !review_->holds) return std::nullopt;
  const auto moment = HoldMap::step(*review_->holds, *workspace_.moment, workspace_.cursor(), ids(), forward);
  if (!moment) return std::nullopt;
  if (workspace_.page->kind != Workspace::Page::Kind::trades) workspace_.go(Workspace::Page::trades());
  workspace_.open(moment->id.trip);
  workspace_.moment = moment->id;
  return moment->id.trip;
}

void TradesView::scrollTo(const std::string& id) {
  scrollTarget_ = id;
  scrollToTarget();
}

void TradesView::scrollToTarget() {
  if (!scrollTarget_) return;
  const std::string& id = *scrollTarget_;
  const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const RoundTrip& trip) { return trip.id() == id; });
  if (found == shown_.end()) return;
  const int row = items_.rowOf(static_cast<std::size_t>(found - shown_.begin()));
  if (row < 0) return;
  // A list opened with its row (from a focus, a card or a link) tries again after each resize
  // and each new scroll range until it is drawn with the row in view, and then keeps where the
  // trader scrolls it: a row in view at a passing size may be out of view at the size drawn.
  RowList::scrollTo(list_, items_.index(row));
}

bool TradesView::targetInView() const {
  if (!scrollTarget_) return false;
  const auto found =
      std::find_if(shown_.begin(), shown_.end(), [&](const RoundTrip& trip) { return trip.id() == *scrollTarget_; });
  if (found == shown_.end()) return false;
  const int row = items_.rowOf(static_cast<std::size_t>(found - shown_.begin()));
  return row >= 0 && RowList::inView(list_, items_.index(row));
}

void TradesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double measured = panel_->panelRect().width();
  if (measured > 0 && measured != width_) {
    const bool oneRow = FilterBar::oneRow(width_, workspace_.set->has_value());
    width_ = measured;
    relayout();
    if (oneRow != FilterBar::oneRow(width_, workspace_.set->has_value())) refreshBar();
  }
  if (empty_) empty_->setGeometry(list_->viewport()->rect());
}

bool TradesView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    if (event->type() == QEvent::Leave && hovered_) {
      hovered_.reset();
      list_->viewport()->update();
    }
    if (event->type() == QEvent::Resize && empty_) empty_->setGeometry(list_->viewport()->rect());
    // Shown with its size already handled, the list can show the row at once; a resize is
    // handled after this filter, so that try waits for the new scroll range.
    if (event->type() == QEvent::Show && scrollTarget_) scrollToTarget();
    // Drawn with the row in view: from now on the trader's scrolling stands.
    if (event->type() == QEvent::Paint && scrollTarget_ && targetInView()) scrollTarget_.reset();
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && scrollTarget_)
      QMetaObject::invokeMethod(this, [this] { scrollToTarget(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qx::app
