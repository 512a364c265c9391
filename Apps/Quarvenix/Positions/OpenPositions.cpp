/*
 * Shows the open positions that pass the workspace's filters and focus set, as a list with a
 * header, a top area and an empty state. Changes to the filters, search text, focus set, notes,
 * adopted rules or clock lead to rebuild(), which recomputes calls_ and what is derived from it,
 * then resets the row model, the top, the header and the empty state. Model, delegate, key
 * handling and click handlers all read calls_ by row number, so it must be replaced before the
 * model is reset. The PositionsTable functions hold the decisions about widths, wording and
 * colour; header and delegate share the Columns they yield. A requested scroll waits in
 * scrollTarget_ until a paint finds that row in view.
 */
#include "Positions/OpenPositions.h"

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
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsYou.h"
#include "Positions/BookCard.h"
#include "Positions/PositionCard.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/NetworkKey.h"
#include "Theme/NetworkMark.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/ListFrame.h"
#include "Trades/RowKeys.h"
#include "Trades/RowList.h"
#include "Trades/RowMenus.h"
#include "Trades/TradeRow.h"
#include "Trades/TradesList.h"
#include "Trades/TripNotes.h"

namespace qx::app {

// ---- The table ---------------------------------------------------------------------------------

namespace PositionsTable {

// The widths are functions rather than constants, so a change of text zoom is picked up the next
// time the columns are worked out. Return has no width of its own: it uses age() in columns(), in
// cellsOf() and in the header, and the three must agree.
double Widths::token() { return zoomed(110); }
double Widths::age() { return zoomed(64); }
double Widths::result() { return zoomed(76); }
double Widths::track() { return zoomed(140); }
double Widths::shortTrack() { return zoomed(80); }
double Widths::wideTrack() { return zoomed(236); }
double Widths::status() { return zoomed(104); }

// Decides which columns fit and how wide the gauge is. Unzoomed, the fixed part is 110 + 64 + 140
// + 104 + 48 + 32 = 498, so a width of 800 leaves 302: Result takes 92, Age 80, and of the
// remaining 130 the gauge gets 50 and ends at 190.
Columns columns(double width) {
  using W = Widths;
  // The row insets (16 a side) and the three gaps between Token, Return, gauge and Status do
  // not follow the text zoom.
  double spare = (width - 32) - (W::token() + W::age() + W::track() + W::status() + 48);
  Columns fit;
  fit.track = W::track();
  // Too narrow, the gauge gives way first, down to its short width. At 460 unzoomed, 38 are
  // lacking and the gauge shrinks from 140 to 102; Status stays.
  if (spare < 0) {
    const double cut = std::min(W::track() - W::shortTrack(), -spare);
    fit.track -= cut;
    spare += cut;
  }
  // Status goes only when the shortest gauge was not enough. At 420 unzoomed, 78 are lacking: the
  // gauge gives 60, and dropping Status with its gap returns 120, which leaves 102 to spare,
  // enough for Result (92) but not for Age as well.
  if (spare < 0) {
    fit.status = false;
    spare += W::status() + 16;
  }
  // Result has first call on the spare width and Age is measured against what is left. Each needs
  // its own width plus the 16 of its gap.
  fit.result = spare >= W::result() + 16;
  const double rest = fit.result ? spare - (W::result() + 16) : spare;
  fit.age = rest >= W::age() + 16;
  // The exact comparison works because the track still holds the very value it was given unless it
  // was cut above; a shortened gauge is not widened again.
  if (fit.track == W::track()) {
    const double free = fit.age ? rest - (W::age() + 16) : rest;
    // The first 80 of free width stay with the token column, which takes whatever the others
    // leave; beyond that the gauge grows up to its wide width. Unzoomed, free width of 176 gives
    // 96 and reaches the full 236.
    const double grow = free - 80;
    if (grow >= 0) fit.track += std::min(grow, W::wideTrack() - W::track());
  }
  return fit;
}

// Decides the gauge's heading: true while no followed line lies at zero or above. One followed
// line at zero is enough for false; an empty list, or calls with no followed line, give true.
bool stopOnly(const std::vector<PositionCall>& calls, const RulesModel& rulesModel) {
  for (const auto& call : calls) {
    for (const auto& line : PositionCard::lines(call, rulesModel)) {
      if (line.followed && !(line.value < 0)) return false;
    }
  }
  return true;
}

// Works out the Status cell for paint() and its tooltip. The order of the tests matters: a call
// that needs a decision is "Decide" or "Kept" before anyone asks whether a rule watches it, and
// the note alone tells those two apart.
Status status(const PositionCall& call, const RulesModel& rulesModel, const NotesModel& notesModel) {
  const std::string note = notesModel.note(call.id()).note;
  Status cell;
  if (call.needsDecision() && note.empty()) {
    cell = {L10n("Decide"), "exclamationmark.triangle", PaletteColor::loss, PaletteColor::lossInk, true, {}};
  } else if (call.needsDecision()) {
    cell = {L10n("Kept"), "text.bubble", PaletteColor::muted, PaletteColor::body, false, {}};
  } else if (PositionCard::watched(call, rulesModel)) {
    cell = {L10n("In limits"), "checkmark.circle", PaletteColor::gain, PaletteColor::body, false, {}};
  } else {
    cell = {L10n("No rule"), "minus.circle", PaletteColor::muted, PaletteColor::muted, false, {}};
  }
  // A kept position explains itself with the trader's own note; in the other cases the help is the
  // card's status sentence.
  cell.help = call.needsDecision() && !note.empty() ? L10n("You keep it: ") + note
                                                    : Display::prose(PositionCard::status(call, rulesModel, true));
  return cell;
}

// One sentence per row for screen readers, its parts joined by commas. Result and return are left
// out when they have no value, whereas the painted row shows a dash for a missing result. The last
// part tests decision and note in the same order as status(), so what is heard agrees with what is
// seen.
std::string spoken(const PositionCall& call, const Published& published, const RulesModel& rulesModel,
                   const NotesModel& notesModel) {
  const auto& trip = call.trip;
  std::vector<std::string> parts{trip.symbol, trip.asset.network.name(),
                                 L10n("opened ") + Fmt::day(trip.openedAt, published.calendar())};
  if (const auto pnl = trip.unrealizedPnL()) parts.push_back(Display::usd(*pnl, true));
  if (const auto open = trip.openReturn()) parts.push_back(Display::pct(*open, true));
  const std::string note = notesModel.note(call.id()).note;
  if (call.needsDecision() && note.empty()) {
    parts.push_back(L10n("decision necessary"));
  } else if (call.needsDecision()) {
    parts.push_back(L10n("you keep it: ") + note);
  } else {
    parts.push_back(Display::prose(PositionCard::status(call, rulesModel, true)));
  }
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Values closer to zero than `band` are muted, as are missing ones. With a band of 0.005, a result
// of 0.004 is muted, while 0.005 is already gain and −0.005 already loss, since the comparison is
// strict.
PaletteColor signTint(std::optional<double> value, double band) {
  if (!value || std::abs(*value) < band) return PaletteColor::muted;
  return *value > 0 ? PaletteColor::gain : PaletteColor::loss;
}

// Widens the age's box to the left when its text is too long. For a column from 200 to 264 and a
// text 80.2 wide, 82 are needed, so the box starts at 182 if the marks end at 150. If they end at
// 190, the limit of 206 lies inside the column and the box keeps its start at 200: it is never
// narrower than the column.
QRectF ageCell(const QRectF& age, double marksEnd, double textWidth) {
  const double needed = std::ceil(textWidth) + 1;
  if (needed <= age.width()) return age;
  // The token's symbol and marks keep their room and 16 points after them.
  const double left = std::max(marksEnd + 16, age.right() - needed);
  return QRectF(QPointF(std::min(left, age.left()), age.top()), age.bottomRight());
}

}  // namespace PositionsTable

namespace {

using PositionsTable::Columns;
using PositionsTable::Widths;

/// Where each column of a row goes, left to right, 16 apart.
struct Cells {
  // A column that is not shown keeps a null rectangle, so code that uses its cell asks Columns
  // first.
  QRectF token, age, result, ret, gauge, status;
};

// Lays the cells out for both painting and tooltips, so the two agree on where a column is. The
// token takes what the others leave: with content 768 wide, all columns shown and a gauge of 190,
// the rest needs 578 and the token gets 190. It never falls below its own width, so on very narrow
// content the last cells run past the right edge.
Cells cellsOf(const QRectF& content, const Columns& columns) {
  const double gap = 16;
  double fixed = Widths::age() + gap + columns.track + gap;
  if (columns.age) fixed += Widths::age() + gap;
  if (columns.result) fixed += Widths::result() + gap;
  if (columns.status) fixed += Widths::status() + gap;
  const double tokenWidth = std::max(Widths::token(), content.width() - fixed);
  Cells cells;
  double x = content.left();
  // Each call moves `x` on by the cell and one gap, so the order of the calls below is the order
  // on screen. It has to match the order in which buildHeader() adds its labels.
  const auto take = [&](double width) {
    QRectF box(x, content.top(), width, content.height());
    x += width + gap;
    return box;
  };
  cells.token = take(tokenWidth);
  if (columns.age) cells.age = take(Widths::age());
  if (columns.result) cells.result = take(Widths::result());
  cells.ret = take(Widths::age());
  cells.gauge = take(columns.track);
  if (columns.status) cells.status = take(Widths::status());
  return cells;
}

// Draws one line, centred vertically and elided to its box. It leaves its font and pen set on the
// painter, so code that draws by other means sets its own first.
void drawText(QPainter& painter, const QRectF& box, const std::string& text, const QFont& font, PaletteColor color,
              int align, const char* who) {
  painter.setFont(font);
  painter.setPen(Theme::color(color));
  TextFit::drawElided(painter, box, align | Qt::AlignVCenter, qtext(text), who);
}

}  // namespace

/// The listed calls as rows of a list view.
class OpenPositions::Rows : public QAbstractListModel {
 public:
  // Stores just the reference, which lets the page create its model while it is itself still being
  // constructed.
  explicit Rows(const OpenPositions& page) : page_(page) {}
  // Announces a whole new list rather than single insertions and removals. The view loses its
  // current index with it, which is why rebuild() calls followCursor() afterwards.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A list has no children: a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : static_cast<int>(page_.calls().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // The delegate paints from the page's calls and does not read this text; it is for whoever
    // asks the model, such as a screen reader.
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
      return qtext(PositionsTable::spoken(page_.calls().at(static_cast<std::size_t>(index.row())), page_.published(),
                                          page_.rulesModel(), page_.notesModel()));
    return {};
  }

 private:
  const OpenPositions& page_;
};

// ---- The page -----------------------------------------------------------------------------------

std::vector<PositionCall> OpenPositions::listed(const Published& published, Workspace& workspace,
                                                const PositionsModel& positionsModel, const NotesModel& notesModel,
                                                const std::vector<RoundTrip>& trips, const RuleBook& book) {
  // Runs the workspace's query over the trips and keeps the calls whose id is both among the rows
  // and in the set it returns. The result follows the order of positionCalls(), not that of the
  // query's rows, and a trip without a call is not listed.
  const auto note = [&notesModel](const std::string& id) { return notesModel.note(id); };
  const auto result = workspace.query().run(trips, book, note, published.now(), published.calendar());
  std::set<std::string> rows;
  std::set<std::string> set;
  for (const auto& trip : result.rows) rows.insert(trip.id());
  for (const auto& trip : result.set) set.insert(trip.id());
  std::vector<PositionCall> calls;
  for (auto& call : positionsModel.positionCalls()) {
    const auto id = call.id();
    if (rows.contains(id) && set.contains(id)) calls.push_back(std::move(call));
  }
  return calls;
}

// Picks out the filters that make sense for open positions. withOpenFilters() is its counterpart
// and puts a changed choice back among the others.
std::vector<TradeFilter> OpenPositions::openFilters(const std::vector<TradeFilter>& all) {
  std::vector<TradeFilter> open;
  std::copy_if(all.begin(), all.end(), std::back_inserter(open),
               [](const TradeFilter& filter) { return filter.appliesToOpen(); });
  return open;
}

// Replaces the filters that apply to open positions and leaves the rest alone: from [A, B], where
// only A applies to open positions, and the choice [C] comes [B, C]. The chosen ones go last and
// are taken as given.
std::vector<TradeFilter> OpenPositions::withOpenFilters(const std::vector<TradeFilter>& all,
                                                        const std::vector<TradeFilter>& chosen) {
  std::vector<TradeFilter> kept;
  std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
               [](const TradeFilter& filter) { return !filter.appliesToOpen(); });
  kept.insert(kept.end(), chosen.begin(), chosen.end());
  return kept;
}

// Offers networks first, then tags. A single network gets no filter, as it would not narrow
// anything; tags are gathered from the notes of the trips in `set`, so a tag used solely on other
// trips is not offered.
std::vector<TradeFilter> OpenPositions::offered(const std::vector<Network>& networks, const std::vector<RoundTrip>& set,
                                                const NotesModel& notesModel) {
  std::vector<TradeFilter> offers;
  if (networks.size() >= 2) {
    for (const auto& network : networks) offers.push_back(TradeFilter::on(network));
  }
  TripNotes noted;
  for (const auto& trip : set) {
    if (const auto found = notesModel.notes->find(trip.id()); found != notesModel.notes->end()) noted.insert(*found);
  }
  for (const auto& use : tagsInUse(noted)) offers.push_back(TradeFilter::tagged(use.tag));
  return offers;
}

// Joins the title and the count, with the noun following the number: "1 position", "3 positions".
std::string OpenPositions::chipText(const std::string& title, long long positions) {
  return Display::inflected("%@ · ^[%lld position](inflect: true)", {title, positions});
}

OpenPositions::OpenPositions(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                             PositionsModel& positionsModel, NotesModel& notesModel, TripMenu::HooksSource menus,
                             std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                             std::vector<RoundTrip> trips, std::vector<Network> networks, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      positionsModel_(positionsModel),
      notesModel_(notesModel),
      menus_(std::move(menus)),
      review_(std::move(review)),
      book_(std::move(book)),
      trips_(std::move(trips)),
      networks_(std::move(networks)),
      rows_(std::make_unique<Rows>(*this)) {
  setObjectName("openPositions");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* topHolder = new QWidget(this);
  top_ = new QVBoxLayout(topHolder);
  top_->setContentsMargins(0, 0, 0, 0);
  top_->setSpacing(14);
  column->addWidget(topHolder);

  RowListView* rows = RowList::make(rows_.get(), new PositionsDelegate(*this));
  list_ = rows;
  list_->setObjectName("positionsList");
  // A screen reader names the list as the sidebar names its page, and opens a position's row
  // as a click on it does.
  list_->setAccessibleName(qtext(L10n("Open positions")));
  // Answers whether a row can be opened. The check against calls_ guards the lookup in `open`
  // below, where at() throws on a row that is no longer there.
  rows->opens = [this](const QModelIndex& index) {
    return index.isValid() && static_cast<std::size_t>(index.row()) < calls_.size();
  };
  rows->open = [this](const QModelIndex& index) {
    workspace_.open(calls_.at(static_cast<std::size_t>(index.row())).id());
    list_->setFocus(Qt::OtherFocusReason);
  };
  rows->selected = [this](const QModelIndex& index) {
    return static_cast<std::size_t>(index.row()) < calls_.size() && selected(calls_[static_cast<std::size_t>(index.row())]);
  };
  // Lets the view take one row's size for all of them, which holds because sizeHint() gives every
  // row the same height. When that height changes, relayout() has to ask for a new layout.
  list_->setUniformItemSizes(true);
  list_->viewport()->installEventFilter(this);
  // The scroll range is set once the list has handled its size: a row still waiting to be
  // shown is brought into view then, before anything draws the list.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (scrollTarget_) scrollTo(*scrollTarget_);
  });
  // Reacts to the press rather than the completed click, so the selection changes as the button
  // goes down.
  connect(list_, &QListView::pressed, this, &OpenPositions::clicked);
  // Qt sends this signal on entering an item, not on leaving the list; eventFilter() clears the
  // hover when the pointer goes.
  connect(list_, &QListView::entered, this, [this](const QModelIndex& index) {
    hovered_ = index.isValid() ? std::optional(index.row()) : std::nullopt;
    list_->viewport()->update();
  });
  // For a scroll area the point arrives in the viewport's coordinates, so it fits indexAt() as it
  // is and is mapped to the screen from the viewport, not from the list.
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto index = list_->indexAt(at);
    if (!index.isValid()) return;
    TripMenu menu(calls_.at(static_cast<std::size_t>(index.row())).trip, published_, workspace_,
                  menus_ ? menus_() : TripMenu::Hooks{}, this);
    menu.exec(list_->viewport()->mapToGlobal(at));
  });
  header_ = new QWidget;
  panel_ = new ListPanel(header_, list_, this);
  panel_->setMinimumHeight(240);
  column->addWidget(panel_, 1);
  // The key to the network marks beside the tokens, under the list.
  {
    // Made once from all the trips the page was given, one entry per trip with repeats. Filtering
    // the list does not change the key.
    std::vector<Network> marked;
    for (const auto& trip : trips_) marked.push_back(trip.asset.network);
    if (!marked.empty()) {
      auto* key = new NetworkKey(marked, this);
      key->setContentsMargins(16, 0, 16, 0);
      column->addWidget(key);
    }
  }

  // The list's keys, as the trades list has them: no jumps, and no search field on this page.
  RowKeys::Hooks keys;
  // The hooks call ids() when a key is handled instead of holding a copy, so they follow the rows
  // through each rebuild.
  keys.rows = [this] { return ids(); };
  keys.tag = [this](int key) { return notesModel_.tagKey(key, ids()); };
  keys.scroll = [this](const std::optional<std::string>& id) {
    if (id) scrollTo(*id);
  };
  rowKeys_ = new RowKeys(list_, panel_, workspace_, std::move(keys), this);

  // Any of these fields can change which rows are listed or what they say, so each one triggers a
  // full rebuild. The clock belongs here because the query is run with the current time.
  const auto watch = [this](auto& field) { watches_.push_back(field.subscribe([this] { rebuild(); })); };
  auto& w = workspace_;
  watch(w.filters);
  watch(w.text);
  watch(w.set);
  watch(notesModel_.notes);
  watch(rulesModel_.adopted);
  watch(published_.clock);
  // A selection changes no row's content or place. Moving the cursor and repainting is enough, and
  // unlike a rebuild it keeps the hover and the widgets at the top.
  watches_.push_back(w.selection.subscribe([this] {
    followCursor();
    list_->viewport()->update();
  }));
  // The cursor is the open pane's row, else the lead's, else the anchor's.
  for (auto* field : {&w.lead, &w.anchor}) watches_.push_back(field->subscribe([this] { followCursor(); }));
  watches_.push_back(w.pane.subscribe([this] { followCursor(); }));
  connect(&Theme::shared(), &Theme::changed, this, &OpenPositions::relayout);
  // Comes last, since it uses the list, the header, the panel and the top layout made above.
  rebuild();
}

void OpenPositions::followCursor() {
  // The list's current row is the workspace's cursor, so that a screen reader's focus is where
  // the keys move it; the list keeps no selection of its own.
  int row = -1;
  // Without a cursor, or with one whose position is filtered out, the row stays −1 and the invalid
  // index below clears the list's current row.
  if (const auto cursor = workspace_.cursor()) {
    const auto found =
        std::find_if(calls_.begin(), calls_.end(), [&](const PositionCall& call) { return call.id() == *cursor; });
    if (found != calls_.end()) row = static_cast<int>(found - calls_.begin());
  }
  const QModelIndex index = row >= 0 ? rows_->index(row) : QModelIndex();
  // NoUpdate moves the current index without touching the view's own selection; the highlight is
  // painted from the workspace's selection. An unchanged index is left alone.
  if (list_->selectionModel() && list_->currentIndex() != index)
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

OpenPositions::~OpenPositions() {
  // The view reads the rows and tells this page of its events while it goes: it goes first,
  // told no more.
  list_->viewport()->removeEventFilter(this);
  // Must happen in the destructor's body: rows_ is a member and is destroyed after it, so the
  // model is still there while the view goes.
  delete panel_;
  // resizeEvent() and eventFilter() test panel_ before they touch the list.
  panel_ = nullptr;
}

std::vector<std::string> OpenPositions::ids() const {
  std::vector<std::string> out;
  for (const auto& call : calls_) out.push_back(call.id());
  return out;
}

bool OpenPositions::selected(const PositionCall& call) const { return workspace_.selection->contains(call.id()); }

void OpenPositions::rebuild() {
  static const RuleBook none;
  // First, because everything below reads calls_. The scale and stopOnly_ must also be ready
  // before relayout(), which writes the gauge's heading.
  calls_ = listed(published_, workspace_, positionsModel_, notesModel_, trips_, book_ ? *book_ : none);
  scale_ = PositionCard::scale(calls_, rulesModel_);
  stopOnly_ = PositionsTable::stopOnly(calls_, rulesModel_);
  // The hover is a row number, which may mean another position in the new list.
  hovered_.reset();
  rows_->reset();
  followCursor();
  buildTop();
  relayout();
  showEmpty();
  // A row asked for earlier may have entered the list just now, for example after a filter was
  // removed.
  if (scrollTarget_) scrollTo(*scrollTarget_);
}

void OpenPositions::buildTop() {
  // Empties the layout for a fresh start; takeAt() hands over the item, so it is deleted here. The
  // widgets wait for deleteLater() because the chip's close button leads here from within its own
  // click, and deleting it at once would destroy the sender of a running signal. Hiding them first
  // keeps them off the screen until then.
  while (auto* item = top_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old widgets are on their way out, so the pointers are cleared before the conditions below
  // decide whether new ones are made.
  bookCard_ = nullptr;
  chip_ = nullptr;
  const auto& set = *workspace_.set;
  // The book card and the focus chip exclude each other: the card needs there to be no focus set,
  // as well as a review whose book has positions.
  if (!set && review_ && review_->book && !review_->book->positions.empty()) {
    bookCard_ = new BookCard(*review_->book, [this](const TradeFocus& focus) { workspace_.apply(focus); });
    top_->addWidget(bookCard_);
  }
  // The filter row: the focus chip while a focus set is open. The filter field, menu and
  // chips join it with the trades list's own filter controls.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  if (set) {
    static const RuleBook none;
    const auto note = [this](const std::string& id) { return notesModel_.note(id); };
    // The chip counts the set the query returns, not the rows listed, so its number can be higher
    // than the number of rows.
    const auto inSet =
        workspace_.query().run(trips_, book_ ? *book_ : none, note, published_.now(), published_.calendar());
    chip_ = new QWidget(row);
    chip_->setObjectName("focusChip");
    auto* chipLine = new QHBoxLayout(chip_);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(4);
    chipLine->addWidget(
        new Tag(qtext(chipText(set->title, static_cast<long long>(inSet.set.size()))), PaletteColor::accentInk,
                PaletteColor::accentSoft, chip_));
    auto* clear = new CloseButton(qtext(L10n("Show all positions")), chip_);
    clear->setObjectName("clearFocus");
    // Clearing the field is all it does: the page watches it and rebuilds.
    connect(clear, &QAbstractButton::clicked, this, [this] { workspace_.set = std::nullopt; });
    chipLine->addWidget(clear);
    line->addWidget(chip_);
  }
  line->addStretch(1);
  row->setMinimumHeight(set ? 0 : 0);
  top_->addWidget(row);
  // Set after the row has joined the layout and so has a parent; a widget shown without one would
  // open as a window. Hidden, it takes no room in the layout.
  row->setVisible(set.has_value());
}

// For changes of width, theme or row content. Header and rows are redone together, as both read
// columns_ and would otherwise stand out of line. The explicit layout makes the view ask for row
// heights again.
void OpenPositions::relayout() {
  columns_ = PositionsTable::columns(width_);
  buildHeader();
  list_->doItemsLayout();
  list_->viewport()->update();
}

void OpenPositions::buildHeader() {
  auto* row = RowList::freshHeader(header_, list_, static_cast<int>(RowChrome::kSpacing));
  // Adds one heading. Without a width it stretches, as the token cell does in cellsOf(); the
  // others are fixed to the same widths as their cells, rounded because widgets have whole-number
  // sizes.
  const auto add = [&](const std::string& title, std::optional<double> width, bool trailing, bool gauge = false) {
    auto* label = new ThemedLabel(qtext(title), 12, gauge ? QFont::DemiBold : QFont::Medium,
                                  gauge ? PaletteColor::accentInk : PaletteColor::muted, header_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->show();  // at once when the header is rebuilt on screen, as the trades list's
    if (width) {
      label->setFixedWidth(static_cast<int>(std::lround(*width)));
      row->addWidget(label);
    } else {
      label->setMinimumWidth(static_cast<int>(std::lround(Widths::token())));
      row->addWidget(label, 1);
    }
  };
  add(L10n("Token"), std::nullopt, false);  // Column header
  if (columns_.age) add(L10n("Age"), Widths::age(), true);  // Column header: how long a position has been open
  if (columns_.result) add(L10n("Result"), Widths::result(), true);  // Column header: the unrealised result
  add(L10n("Return"), Widths::age(), true);  // Column header: the open return
  // The heading names the stop alone when no followed line of any listed call is at zero or above.
  add(stopOnly_ ? L10n("Against your stop") : L10n("Against your lines"), columns_.track, false, true);
  if (columns_.status) add(L10n("Status"), Widths::status(), false);  // Column header
}

void OpenPositions::showEmpty() {
  // The former message is always removed first, even if a new one follows, since its wording and
  // actions depend on the current filters. Its own buttons can cause the rebuild that leads here,
  // hence the deferred deletion.
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
    empty_ = nullptr;
  }
  if (!calls_.empty()) return;
  // Two different reasons for an empty list: there are no open trips at all, or there are some and
  // none is listed. Only the second offers ways to show more.
  if (trips_.empty()) {
    empty_ = new EmptyList(qtext(L10n("No open positions")), "checkmark.circle",
                           qtext(L10n("You've sold all the tokens bought in these wallets.")), std::nullopt, {},
                           list_->viewport());
  } else {
    static const RuleBook none;
    const RuleBook& book = book_ ? *book_ : none;
    std::vector<RoundTrip> called;
    const auto& all = positionsModel_.positionCalls();
    // Only trips that have a call are handed on: listed() shows no others, so loosening a filter
    // for them would bring up no row.
    for (const auto& trip : trips_) {
      const auto id = trip.id();
      if (std::any_of(all.begin(), all.end(), [&](const PositionCall& call) { return call.id() == id; }))
        called.push_back(trip);
    }
    EmptyList::PartNames names;
    names.filter = [&book](const TradeFilter& filter) { return TradesList::title(filter, book); };
    names.days = [](const DayRange&) { return std::string(); };
    auto ways = EmptyList::ways(workspace_.query(), called, published_, workspace_, notesModel_, book, true, names);
    empty_ = new EmptyList(qtext(L10n("No positions")), "line.3.horizontal.decrease.circle",
                           qtext(L10n("No positions match the filter.")),
                           EmptyList::Action{L10n("Show All Positions"), [this] { workspace_.showAll(); }},
                           std::move(ways), list_->viewport());
  }
  empty_->setObjectName("positionsEmpty");
  // The message lies over the viewport outside any layout, so resizeEvent() and eventFilter() set
  // its geometry again when the size changes.
  empty_->setGeometry(list_->viewport()->rect());
  empty_->show();
}

void OpenPositions::clicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The press signal carries no modifiers, so they are read from the application. The ids go along
  // in list order, which is what a Shift click needs to select a range. On macOS, Qt reports the
  // Command key as ControlModifier.
  const auto modifiers = QApplication::keyboardModifiers();
  workspace_.click(calls_.at(static_cast<std::size_t>(index.row())).id(), ids(),
                   modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier));
  list_->setFocus();
}

void OpenPositions::scrollTo(const std::string& id) {
  // Remembered before the lookup, so an id that is not listed yet is tried again by the next
  // rebuild. Callers may pass *scrollTarget_ itself; assigning the string to itself leaves it as
  // it is.
  scrollTarget_ = id;
  const auto found = std::find_if(calls_.begin(), calls_.end(), [&](const PositionCall& call) { return call.id() == id; });
  if (found == calls_.end()) return;
  // Kept until the list is drawn with the row in view (see the event filter).
  RowList::scrollTo(list_, rows_->index(static_cast<int>(found - calls_.begin())));
}

void OpenPositions::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A size event can come while there is no panel, during construction or after the destructor has
  // deleted it.
  if (!panel_) return;
  const double measured = panel_->panelRect().width();
  // The columns follow the panel's inner width, not the page's. Zero means that it has no size
  // yet, and an unchanged width, as when just the height changes, needs no new columns.
  if (measured > 0 && measured != width_) {
    width_ = measured;
    relayout();
  }
  if (empty_) empty_->setGeometry(list_->viewport()->rect());
  if (scrollTarget_) scrollTo(*scrollTarget_);
}

bool OpenPositions::eventFilter(QObject* watched, QEvent* event) {
  if (panel_ && watched == list_->viewport()) {
    // Leaving the viewport enters no other item, so without this the last row would stay
    // highlighted.
    if (event->type() == QEvent::Leave && hovered_) {
      hovered_.reset();
      list_->viewport()->update();
    }
    if (event->type() == QEvent::Resize && empty_) empty_->setGeometry(list_->viewport()->rect());
    if (event->type() == QEvent::Show && scrollTarget_) scrollTo(*scrollTarget_);
    // Drawn with the row in view: from now on the trader's scrolling stands.
    if (event->type() == QEvent::Paint && scrollTarget_) {
      const auto found = std::find_if(calls_.begin(), calls_.end(),
                                      [&](const PositionCall& call) { return call.id() == *scrollTarget_; });
      if (found != calls_.end() && RowList::inView(list_, rows_->index(static_cast<int>(found - calls_.begin()))))
        scrollTarget_.reset();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The rows -----------------------------------------------------------------------------------

void PositionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& call = page_.calls().at(static_cast<std::size_t>(index.row()));
  const auto& trip = call.trip;
  const auto& columns = page_.columns();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  RowChrome::paint(*painter, option.rect, page_.selected(call), page_.hovered() == index.row(),
                   option.state.testFlag(QStyle::State_Active));
  const Cells cells = cellsOf(RowChrome::content(QRectF(option.rect)), columns);

  // 1. Token: the symbol first to keep its room, its network's mark, the note's tags.
  const QFont symbolFont = Theme::ui(RowChrome::kFontSize, QFont::DemiBold);
  const double markSize = 15;
  const std::string letters = NetworkMark::letters(trip.asset.network);
  const NetworkMark::Metrics mark = NetworkMark::metrics(letters, markSize);
  const QFontMetricsF markFont(Theme::ui(mark.fontSize, QFont::DemiBold));
  const double markWidth = std::max(markSize, markFont.horizontalAdvance(qtext(letters))) + 2 * mark.padding;
  const double markHeight = std::max(markSize, markFont.height());
  const auto tags = page_.notesModel().note(call.id()).tags;
  // The symbol gets its full width, or what the mark and the gap of 7 leave of the cell. In a
  // token cell of 110 with a mark 20 wide it gets at most 83 and is elided beyond that.
  const double symbolWidth =
      std::min(QFontMetricsF(symbolFont).horizontalAdvance(qtext(trip.symbol)) + 1,
               std::max(0.0, cells.token.width() - markWidth - 7));
  drawText(*painter, QRectF(cells.token.left(), cells.token.top(), symbolWidth, cells.token.height()), trip.symbol,
           symbolFont, PaletteColor::ink, Qt::AlignLeft, "OpenPositions symbol");
  double x = cells.token.left() + symbolWidth + 7;
  NetworkMark::paint(*painter, QRectF(x, cells.token.center().y() - markHeight / 2, markWidth, markHeight), letters,
                     markSize);
  x += markWidth + 7;
  const QFont body = Theme::ui(RowChrome::kFontSize);
  // An age longer than its column ("1,841 days") takes the room it needs from the token's
  // free end: the column's right edge, where the ages line up, stays put.
  QRectF ageBox = cells.age;
  std::string age;
  if (columns.age) {
    const Date now = page_.published().now();
    const double open = now - trip.openedAt;
    Figures::held(&page_, trip, now, open);
    age = NeedsYou::roughly(open);
    // `x` already includes the gap after the network mark, so x − 7 is where the mark itself ends.
    ageBox = PositionsTable::ageCell(cells.age, x - 7, QFontMetricsF(body).horizontalAdvance(qtext(age)));
  }
  const double tokenEnd = std::min(cells.token.right(), ageBox.left() - 16);
  if (!tags.empty() && x < tokenEnd) {
    RowTags::paint(*painter, QRectF(x, cells.token.top(), tokenEnd - x, cells.token.height()), tags);
  }

  // 2. Age.
  if (columns.age) drawText(*painter, ageBox, age, body, PaletteColor::body, Qt::AlignRight, "OpenPositions age");
  // 3. Result.
  if (columns.result) {
    // Without a result the cell shows a dash, muted by signTint(), so the column is never blank.
    // The band of 0.005 mutes amounts under half a cent.
    const auto pnl = trip.unrealizedPnL();
    drawText(*painter, cells.result, pnl ? Display::usd(*pnl, true) : std::string("\u2014"),
             Theme::ui(RowChrome::kFontSize, QFont::DemiBold), PositionsTable::signTint(pnl, 0.005), Qt::AlignRight,
             "OpenPositions result");
  }
  // 4. Return.
  const auto open = trip.openReturn();
  drawText(*painter, cells.ret, Display::pct(open, true), body, PositionsTable::signTint(open, 0.0005), Qt::AlignRight,
           "OpenPositions return");
  // 5. The gauge.
  const auto lines = PositionCard::lines(call, page_.rulesModel());
  // Decides between two texts and the gauge. Missing rules are reported before a missing price:
  // with no followed line there would be nothing to measure the return against, even with a price.
  const bool followed = std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.followed; });
  if (!followed) {
    drawText(*painter, cells.gauge, L10n("No rule you follow"), Theme::ui(12), PaletteColor::muted, Qt::AlignLeft,
             "OpenPositions gauge");
  } else if (!open) {
    drawText(*painter, cells.gauge, L10n("No price"), Theme::ui(12), PaletteColor::muted, Qt::AlignLeft,
             "OpenPositions gauge");
  } else {
    const double h = LimitTrack::height(false);
    LimitTrack::paint(*painter, QRectF(cells.gauge.left(), cells.gauge.center().y() - h / 2, cells.gauge.width(), h),
                      *open, lines, page_.scale(), false);
  }
  // 6. Status.
  if (columns.status) {
    const auto status = PositionsTable::status(call, page_.rulesModel(), page_.notesModel());
    const QFont iconFont = Theme::ui(12.5, QFont::Medium);
    // A symbol without a glyph yields an empty string; the icon then takes 1 point and the label
    // moves left instead of the row failing to draw.
    const QString glyph = symbolGlyph(status.symbol).value_or(QString());
    const double iconWidth = QFontMetricsF(iconFont).horizontalAdvance(glyph) + 1;
    painter->setFont(iconFont);
    painter->setPen(Theme::color(status.tint));
    TextFit::draw(*painter, QRectF(cells.status.left(), cells.status.top(), iconWidth, cells.status.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, glyph, "OpenPositions status icon", TextFit::Measure::ink);
    // On a cell too narrow for icon and gap the width is held at 0 rather than going negative.
    const QRectF title(cells.status.left() + iconWidth + 6, cells.status.top(),
                       std::max(0.0, cells.status.width() - iconWidth - 6), cells.status.height());
    drawText(*painter, title, status.label, Theme::ui(12.5, status.semibold ? QFont::DemiBold : QFont::Normal),
             status.title, Qt::AlignLeft, "OpenPositions status");
  }
  painter->restore();
}

// The height is the same for every row, which the list's uniform item sizes rely on.
QSize PositionsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), RowChrome::height()};
}

bool PositionsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip || !index.isValid()) return false;
  const auto& call = page_.calls().at(static_cast<std::size_t>(index.row()));
  // Uses the same cells as paint(), so the pointer is tested against the columns as drawn. Both
  // the event's position and option.rect are in viewport coordinates.
  const Cells cells = cellsOf(RowChrome::content(QRectF(option.rect)), page_.columns());
  const QPointF at = event->pos();
  std::string help;
  if (page_.columns().status && cells.status.contains(at)) {
    help = PositionsTable::status(call, page_.rulesModel(), page_.notesModel()).help;
  } else if (page_.columns().age && cells.age.contains(at)) {
    help = L10n("Opened ") + Fmt::dayTime(call.trip.openedAt, page_.published().calendar());
  }
  // Over a cell without help the former tip is taken away; otherwise the text of the neighbouring
  // cell could linger. The event still counts as handled.
  if (help.empty()) {
    QToolTip::hideText();
    return true;
  }
  // The help can contain the trader's own note, and QToolTip renders text that looks like markup
  // as rich text, so it goes through plainToolTip() first.
  QToolTip::showText(event->globalPos(), plainToolTip(help));
  return true;
}

}  // namespace qx::app
